#pragma once
// The number item: every numeric parameter of an effect. It keeps one stored value per section point
// (in step units: the value times the scale, rounded half away from zero) and a movement that turns
// the stored values into the value at any frame or time.
//
// Text form (project, scene, alias, default and preset files): a no-move item writes its value
// alone ("100.00"); any other writes every value, the movement's name and the flags
// ("0.00,100.00,直線移動,0"), then "|" and the movement parameters when there are any, then "|" and
// the time curve when there is one. Values are unit values; a scale that is a power of ten writes
// exactly its decimals, any other scale the shortest decimal text that reads back to the same step.
// Numbers never depend on the process locale.
//
// Threads: values are read on render workers under the shared edit lock and written on the UI thread
// under the exclusive one; the item has no lock and its read operations change nothing.

#include "core/small_vector.h"
#include "effect/effect_item.h"
#include "effect/section_position.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace Effect {

class MovementBase;
class MovementDefine;
class EffectItemNumberGroup;

// The movement registered under name. The registry installs the lookup while it lives; without one
// the nine built-in movements are found by name through process-wide instances. An unknown name
// throws "not found movement.".
const MovementBase& findMovementByName(const std::wstring& name);
using MovementLookup = std::function<const MovementBase&(const std::wstring& name)>;
MovementLookup& movementLookup();

// The steps of a number item's figures: the scale (steps per unit; a step above 2 keeps whole units)
// and the default and limits as steps, each rounded half away from zero and held within int's range
// (NaN as the lowest). Inline, so an item declared with constant figures (nearly every item of every
// effect class) gets them folded where it is declared instead of working them out per instance.
struct NumberSteps {
    int32_t scale;
    int32_t defaultValue;
    int32_t minValue;
    int32_t maxValue;
};

[[gnu::always_inline]] constexpr int32_t roundToSteps(double value) {
    // Within int's range the whole part and the rest are exact, so this rounds half away from zero as
    // std::round does.
    if (value > -2147483648.0 && value < 2147483648.0) {
        const auto whole = static_cast<int64_t>(value);
        const double rest = value - static_cast<double>(whole);
        const int64_t rounded = whole + (rest >= 0.5) - (rest <= -0.5);
        return rounded > 2147483647 ? 2147483647 : rounded < -2147483647 - 1 ? -2147483647 - 1
                                                                            : static_cast<int32_t>(rounded);
    }
    return value >= 2147483648.0 ? 2147483647 : -2147483647 - 1;
}

[[gnu::always_inline]] constexpr NumberSteps numberSteps(double defaultValue, double min, double max, double step) {
    int32_t scale = 1;
    if (step > 0) {
        const int32_t steps = roundToSteps(1.0 / step);
        scale = steps > 1 ? steps : 1;
    }
    return {scale, roundToSteps(defaultValue * scale), roundToSteps(min * scale), roundToSteps(max * scale)};
}

// What a number item's curve() and params() give when it has no lists.
inline constinit const std::vector<double> noNumberList{};

// What a number item holds beside its values that nearly no item has: the time curve, the movement
// parameters, the offered movements (one item of the movie input) and the zero text (a few items).
// They sit behind one pointer made when one of them is first given.
//
// The offered movements and the zero text belong to the item as declared, not to its value: a copy
// made by the copy constructor (a clone) takes them, an assignment (an item's value copied to
// another) copies only the curve and the parameters and keeps the target's own.
class NumberItemLists {
public:
    using OfferedMovements = void (*)(std::vector<MovementDefine*>& list);

    NumberItemLists() = default;
    NumberItemLists(const NumberItemLists& other) : lists_(other.copied()) {}
    NumberItemLists(NumberItemLists&&) noexcept = default;
    NumberItemLists& operator=(const NumberItemLists& other) {
        if (this == &other)
            return *this;
        if (!other.valued()) {
            clear();
            return *this;
        }
        Lists& mine = made();
        mine.curve = other.lists_->curve;
        mine.params = other.lists_->params;
        return *this;
    }

    const std::vector<double>& curve() const noexcept { return lists_ ? lists_->curve : noNumberList; }
    const std::vector<double>& params() const noexcept { return lists_ ? lists_->params : noNumberList; }
    OfferedMovements offered() const noexcept { return lists_ ? lists_->offered : nullptr; }
    const wchar_t* zeroText() const noexcept { return lists_ ? lists_->zeroText : nullptr; }
    std::vector<double>& editCurve() { return made().curve; }
    std::vector<double>& editParams() { return made().params; }
    void setOffered(OfferedMovements offered) {
        if (offered || lists_)
            made().offered = offered;
    }
    void setZeroText(const wchar_t* text) {
        if (text || lists_)
            made().zeroText = text;
    }
    // Whether nothing is held (no pointer made).
    bool empty() const noexcept { return !lists_; }
    // Empties the curve and the parameters (what the item is declared with stays).
    void clear() noexcept {
        if (declared()) {
            lists_->curve.clear();
            lists_->params.clear();
        } else {
            lists_.reset();
        }
    }

private:
    struct Lists {
        std::vector<double> curve;
        std::vector<double> params;
        OfferedMovements offered = nullptr;
        const wchar_t* zeroText = nullptr;
    };
    bool valued() const noexcept { return lists_ && !(lists_->curve.empty() && lists_->params.empty()); }
    bool declared() const noexcept { return lists_ && (lists_->offered || lists_->zeroText); }
    std::unique_ptr<Lists> copied() const {
        if (!valued() && !declared())
            return nullptr;
        return std::make_unique<Lists>(*lists_);
    }
    Lists& made() {
        if (!lists_)
            lists_ = std::make_unique<Lists>();
        return *lists_;
    }
    std::unique_ptr<Lists> lists_;
};

class EffectItemNumber : public EffectItem {
public:
    static constexpr uint32_t FlagAccelerate = 1;      // 加速
    static constexpr uint32_t FlagDecelerate = 2;      // 減速
    static constexpr uint32_t FlagIgnoreMidPoints = 4; // 中間点無視: the whole object is one section
    // The point index of an anchor that stands for every point.
    static constexpr int32_t AllPoints = 100000000;

    // default, min and max are unit values; step is the editor's step (1, 0.1, 0.01, 0.001 in the
    // built-in effects; any positive step from script headers). Starts with the no-move movement and
    // one value equal to the default.
    [[gnu::always_inline]] EffectItemNumber(std::vector<EffectItem*>& owner, ItemLabel label, double defaultValue,
                                            double min, double max, double step, uint8_t type = 1)
        : EffectItemNumber(owner, std::move(label), numberSteps(defaultValue, min, max, step), type) {}

    void copyValue(const EffectItem& other) override;
    bool equals(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Throws "invalid effect parameter." for a movement name without values, "not found movement."
    // for an unknown movement, and the number readers' errors ("invalid stod argument", ...) for a
    // field that is no number; the item keeps what was read before the error.
    void fromString(const std::string& text) override;
    // With current set, fromString; otherwise the old track text is converted first by the zno
    // import's converter (without one the text is read as it is).
    void fromZnoString(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                       bool current) override;
    // The number editor; null when editable is 0.
    ItemControl createControl(Component::EffectSettingPanel& panel, Component::EffectItemEditContext& context) override;

    // Reading values (unit values).
    double getValue(const Render::ValueContext& context) const;
    double getValueAtFrame(const Render::ValueContext& context, int32_t frame) const;
    // The section is searched with the time truncated toward zero; the time fields use the exact time.
    double getValueAtTime(const Render::ValueContext& context, double time) const;
    // Section index plus the fraction of the section elapsed (whole-object mode: the progress).
    double getSectionPosition(const Render::ValueContext& context, double time) const;
    // v(i): the stored value at clampValueIndex(i) as a unit value.
    double getUnitValue(int index) const { return values[clampValueIndex(index)] / static_cast<double>(scale); }
    // The text of stored value i as written in files.
    std::string getValueText(int index) const;

    // Editing values (indices are point indices; results are clamped to the limits).
    // Out-of-range indices change nothing.
    void setValue(double value, int index);
    // True when the stored value changed.
    bool addValue(double delta, int index);
    // The value of an anchor's point (a section index, the section count for the end point, or
    // AllPoints) of an object with boundaries boundaries; only values the movement uses are touched.
    void setValueAtPoint(int32_t point, int32_t boundaries, double value);
    bool addValueAtPoint(int32_t point, int32_t boundaries, double delta);
    bool addValueAll(double delta);
    // Whether the value for the context's frame is well defined.
    bool canEditAtSection(const Render::ValueContext& context) const;
    // i <= 0: 0; i >= count: count - 1. An empty list throws "item value index out of range.".
    size_t clampValueIndex(int index) const;

    // Movement and sections. points is the object's boundary count + 2.
    // For movements with a fixed value count: the movement and that many default values.
    void setMovement(const MovementBase* movement);
    // The editor's choice of movement: on the item, or on every item of its linked group.
    void changeMovement(const MovementBase* movement, int points);
    // Flag bits from the movement's settings, then its default curve and parameters.
    void updateMovementFlags(int points);
    // The editor's flag toggle: bit set to on for the item (every item of a linked group).
    void setFlag(uint32_t bit, bool on, int points);
    // Removes values before the end point or repeats the last one; returns the new count.
    int resizeValues(int points);
    // The parameters, first reset to the movement's defaults when their count differs.
    const std::vector<double>& getMovementParams();
    // The same without changing the item (render threads).
    std::span<const double> movementParams() const;

    // A stored snapshot of an item's value at a point (the edit model's value maps).
    struct PointValue {
        double value = 0;
        int32_t point = -1;
    };
    // A boundary was added after point k: inserts the default (or the snapshot's value) before
    // point k + 1 (or the snapshot's point + 1). Only for movements with one value per point.
    void insertValue(int k, const PointValue* snapshot);
    // After a split or join: point k gets the default (or the snapshot's value).
    void resetPointValue(int k, const PointValue* snapshot);

    // The linked group's item at (own position + offset) mod size when it has the same movement and
    // flags; otherwise the item itself.
    const EffectItemNumber& getGroupSibling(int offset) const;
    // The time curve applied to x; the identity unless the movement is time-controlled and the
    // curve is valid.
    double evaluateCurve(double x) const;
    // Seed of the random movement and the scripts' random functions, from label, scale and limits.
    int32_t getRandomSeed() const;

    // The zno import's converter of old track texts to the current form; empty: none.
    using TrackConverter = std::function<std::string(const std::string& text)>;
    static TrackConverter& znoTrackConverter();

    // The time curve (time-controlled movements) and the movement parameters; empty lists when the
    // item has none. Giving an empty list to an item without lists makes none.
    const std::vector<double>& curve() const noexcept { return lists.curve(); }
    const std::vector<double>& params() const noexcept { return lists.params(); }
    void setCurve(std::vector<double> list) {
        if (!list.empty() || !lists.empty())
            lists.editCurve() = std::move(list);
    }
    void setParams(std::vector<double> list) {
        if (!list.empty() || !lists.empty())
            lists.editParams() = std::move(list);
    }
    // Both lists at once; two empty lists free the item's (unless it offers movements).
    void setLists(const std::vector<double>& newCurve, const std::vector<double>& newParams);

    // Up to four values (a fixed value, or the points of an object with up to two section points)
    // are kept in the item itself.
    System::SmallVector<int32_t, 4> values;
    // Beside the values: the item's destructor reads only its first 56 bytes. Copied as
    // NumberItemLists copies (copyValue: the curve and the parameters).
    NumberItemLists lists;
    const MovementBase* movement;
    int32_t defaultValue;
    int32_t minValue;
    int32_t maxValue;
    int32_t scale;
    uint32_t flags = 0;
    uint8_t editable = 1; // beside flags: one word for both
    EffectItemNumberGroup* group = nullptr;

    // Adds the movements this item offers beyond the listed ones to the list the setting window's
    // movement menu shows (EffectService::getMovementList); null: the listed ones only. Kept with the
    // lists: one item of the movie input has it.
    NumberItemLists::OfferedMovements offeredMovements() const noexcept { return lists.offered(); }
    void setOfferedMovements(NumberItemLists::OfferedMovements offered) { lists.setOffered(offered); }
    // What the editor shows instead of the number when the value is 0 ("---", "既定値"), translated
    // there as the labels are; null: the number. A text of static storage (a literal), which the
    // item only points to. Part of the item as declared: not written to files, not a value.
    const wchar_t* zeroText() const noexcept { return lists.zeroText(); }
    void setZeroText(const wchar_t* text) { lists.setZeroText(text); }

protected:
    EffectItemNumber(const EffectItemNumber&) = default;

private:
    EffectItemNumber(std::vector<EffectItem*>& owner, ItemLabel label, NumberSteps steps, uint8_t type);
    int32_t toSteps(double value) const;
    int32_t clampSteps(int64_t steps) const;
    // Point index to value index for the anchor operations; -1 when no value is touched.
    int valueIndexOfPoint(int32_t point, int32_t boundaries) const;
    const Render::SectionPosition& positionFor(const Render::ValueContext& context, Render::SectionPosition& local,
                                               int32_t frame, double time) const;
};

// The group forms used by the number editors of an X/Y(/Z) group.
// "[" + the translated labels of the grouped items joined by "," + "]".
std::wstring getNumberGroupLabelList(const EffectItemNumberGroup& group);
// canEditAtSection over the group, using the largest value count among its items.
bool canEditNumberGroupAtSection(const EffectItemNumberGroup& group, const Render::ValueContext& context);

} // namespace Effect
