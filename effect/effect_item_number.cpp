#include "effect/effect_item_number.h"

#include "core/exception.h"
#include "core/text.h"
#include "effect/effect_host.h"
#include "effect/movement.h"
#include "effect/time_curve.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace Effect {

// Every effect's block holds its number items: their size is its size (144 bytes with the lists and
// the offered movements inline).
static_assert(sizeof(EffectItemNumber) == 96);

MovementLookup& movementLookup() {
    static MovementLookup lookup;
    return lookup;
}

const MovementBase& findMovementByName(const std::wstring& name) {
    if (const auto& lookup = movementLookup())
        return lookup(name);
    if (const MovementBase* movement = findBuiltInMovement(name))
        return *movement;
    throw System::makeException("Effect::EffectService::findMovement", "not found movement.");
}

EffectItemNumber::TrackConverter& EffectItemNumber::znoTrackConverter() {
    static TrackConverter converter;
    return converter;
}

namespace {

std::vector<double> readDoubles(const std::string& text) {
    std::vector<double> values;
    for (const auto& field : System::split(text, ','))
        values.push_back(readFiniteDouble(field));
    return values;
}

int32_t roundToInt32(double value) { return roundToSteps(value); }

// 10^d for the largest d with 10^d <= scale.
int64_t decimalBase(int32_t scale, int& digits) {
    int64_t base = 1;
    digits = 0;
    while (base * 10 <= scale) {
        base *= 10;
        ++digits;
    }
    return base;
}

constexpr int64_t PowersOfTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// k for a scale of 10^k, else -1.
int placesOfScale(int32_t scale) {
    switch (scale) { // the steps of the built-in items, without the search
    case 1:
        return 0;
    case 10:
        return 1;
    case 100:
        return 2;
    case 1000:
        return 3;
    default:
        break;
    }
    int places = 0;
    while (places < 10 && PowersOfTen[places] < scale)
        ++places;
    return places < 10 && PowersOfTen[places] == scale ? places : -1;
}

// A plain decimal field ("-12.50", "3") with no more decimals than a scale of 10^k has places, as
// the steps it names: its digits times 10^(k - decimals), exactly what rounding the field read as a
// double times the scale gives (both roundings together are off by far less than half a step within
// int's range). False for any other text or scale (places is placesOfScale(scale), -1 for none), and
// for steps outside int's range.
bool readPlainSteps(std::string_view field, int places, int64_t& steps) {
    if (places < 0)
        return false;
    // The digits as scanPlainDecimal takes them (up to 15, one point), the whole field: read here, as
    // every number of a project passes.
    const char* p = field.data();
    const char* const end = p + field.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    // A leading point (".5") goes to the double reader, as it always did.
    if (p == end || static_cast<unsigned>(static_cast<unsigned char>(*p) - '0') > 9)
        return false;
    // The whole part, then the decimals: one test per character (more than 15 digits are refused
    // after, their sum wrapped or not).
    const char* const first = p;
    uint64_t scanned = 0;
    unsigned digit;
    while (p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0')) <= 9) {
        scanned = scanned * 10 + digit;
        ++p;
    }
    const char* const point = p < end && *p == '.' ? p++ : nullptr;
    while (p < end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p) - '0')) <= 9) {
        scanned = scanned * 10 + digit;
        ++p;
    }
    if (p != end)
        return false;
    const auto count = static_cast<int>(end - first) - (point != nullptr);
    const int fraction = point ? static_cast<int>(end - point - 1) : 0;
    if (count > 15 || fraction > places)
        return false;
    const auto digits = static_cast<int64_t>(scanned);
    if (digits > std::numeric_limits<int32_t>::max())
        return false;
    const int64_t magnitude = digits * PowersOfTen[places - fraction];
    if (magnitude > std::numeric_limits<int32_t>::max())
        return false;
    steps = negative ? -magnitude : magnitude;
    return true;
}

} // namespace

EffectItemNumber::EffectItemNumber(std::vector<EffectItem*>& owner, ItemLabel label, NumberSteps steps, uint8_t type)
    : EffectItem(owner, type, std::move(label)), movement(noMoveMovement()), defaultValue(steps.defaultValue),
      minValue(steps.minValue), maxValue(steps.maxValue), scale(steps.scale) {
    // setMovement(movement) on the empty list, without the call: every item of every instance passes.
    values.assign(movement->valueCount >= 0 ? static_cast<size_t>(std::max(1, movement->valueCount)) : 1,
                  this->defaultValue);
}

// --- item contract ---

void EffectItemNumber::copyValue(const EffectItem& other) {
    const auto& o = static_cast<const EffectItemNumber&>(other);
    values = o.values;
    defaultValue = o.defaultValue;
    minValue = o.minValue;
    maxValue = o.maxValue;
    scale = o.scale;
    movement = o.movement;
    lists = o.lists;
    flags = o.flags;
}

bool EffectItemNumber::equals(const EffectItem& other) const {
    const auto& o = static_cast<const EffectItemNumber&>(other);
    return values == o.values && defaultValue == o.defaultValue && minValue == o.minValue &&
           maxValue == o.maxValue && scale == o.scale && movement == o.movement && curve() == o.curve() &&
           params() == o.params() && flags == o.flags;
}

std::unique_ptr<EffectItem> EffectItemNumber::clone() const {
    return std::unique_ptr<EffectItem>(new EffectItemNumber(*this));
}

std::string EffectItemNumber::getValueText(int index) const {
    const int32_t stored = values[clampValueIndex(index)];
    int digits;
    if (decimalBase(scale, digits) != scale) {
        // The shortest text of the unit value that reads back to the same double.
        char buffer[64];
        const auto result =
            std::to_chars(buffer, buffer + sizeof buffer, stored / static_cast<double>(scale), std::chars_format::fixed);
        return std::string(buffer, result.ptr);
    }
    std::string text = std::to_string(std::llabs(static_cast<long long>(stored)));
    if (digits > 0) {
        if (static_cast<int>(text.size()) < digits + 1)
            text.insert(0, digits + 1 - text.size(), '0');
        text.insert(text.size() - digits, 1, '.');
    }
    if (stored < 0)
        text.insert(0, 1, '-');
    return text;
}

std::string EffectItemNumber::toString() const {
    if (movement == noMoveMovement() || movement->name == std::wstring_view(NoMove::Name))
        return getValueText(0);
    std::string text;
    for (size_t i = 0; i < values.size(); ++i) {
        text += getValueText(static_cast<int>(i));
        text += ',';
    }
    text += System::toUtf8(movement->name);
    text += ',';
    // Signed, as the reader takes it: flags read from a negative number must write back readable.
    text += std::to_string(static_cast<int32_t>(flags));
    if (!params().empty()) {
        text += '|';
        text += formatCurveValues(params());
    }
    if (!curve().empty()) {
        text += '|';
        text += formatCurveValues(curve());
    }
    return text;
}

void EffectItemNumber::fromString(const std::string& text) {
    // Everything is read before anything changes, so a text that does not read leaves the item as it
    // was. The pieces are read where they stand: a project of many objects loads its numbers without
    // making a text or a list for each.
    const std::string_view whole(text);
    const int places = placesOfScale(scale);
    // Most values of a file are one plain decimal: such a text holds no "," and no "|", so it is the
    // single field below read as steps, without looking for either.
    if (int64_t steps = 0; readPlainSteps(whole, places, steps)) {
        movement = noMoveMovement();
        lists.clear();
        flags = 0;
        // An item read from a file mostly still holds its one default value: stored over it.
        const int32_t value = clampSteps(steps);
        if (values.size() == 1)
            values[0] = value;
        else
            values.assign(1, value);
        return;
    }
    const size_t bar = whole.find('|');
    const std::string_view head = whole.substr(0, bar);
    std::string piece; // one field at a time; numbers fit inline
    const auto read = [&piece](std::string_view field) -> const std::string& {
        piece.assign(field);
        return piece;
    };
    const auto fields = static_cast<size_t>(std::count(head.begin(), head.end(), ',')) + 1;
    if (fields == 1) {
        int64_t steps = 0;
        // (A whole text read as plain was taken above.)
        const bool plain = bar != std::string_view::npos && readPlainSteps(head, places, steps);
        const double value = plain ? 0.0 : readDouble(read(head));
        movement = noMoveMovement();
        lists.clear();
        flags = 0;
        if (plain) {
            values.assign(1, clampSteps(steps));
            return;
        }
        values.assign(1, defaultValue);
        setValue(value, 0);
        return;
    }
    const int n = static_cast<int>(fields) - 2;
    if (n <= 0)
        throw System::makeException("Effect::EffectItemNumber::fromString", "invalid effect parameter.");
    // The movement and the flags are the last two fields, read first as they always were.
    const size_t lastComma = head.rfind(',');
    const size_t movementComma = head.rfind(',', lastComma - 1);
    // The movement's name as wide text, converted again only when it differs from the name read last
    // (the items of a file mostly name one movement).
    thread_local std::string movementText;
    thread_local std::wstring movementName;
    const std::string_view movementField = head.substr(movementComma + 1, lastComma - movementComma - 1);
    if (movementField != movementText || movementName.empty()) {
        movementText.clear(); // (matches nothing should the conversion throw)
        System::toWideIn(movementName, movementField);
        movementText.assign(movementField);
    }
    const MovementBase& newMovement = findMovementByName(movementName);
    const uint32_t newFlags = static_cast<uint32_t>(readInt(read(head.substr(lastComma + 1))));
    // Each value as its steps where it is a plain decimal, else as the double it reads as.
    struct Value {
        double value;
        int64_t steps;
        bool plain;
    };
    thread_local std::vector<Value> newValues;
    newValues.clear();
    const std::string_view valueFields = head.substr(0, movementComma);
    for (size_t at = 0; newValues.size() < static_cast<size_t>(n);) {
        const size_t comma = std::min(valueFields.find(',', at), valueFields.size());
        const std::string_view field = valueFields.substr(at, comma - at);
        Value value{0.0, 0, false};
        value.plain = readPlainSteps(field, places, value.steps);
        if (!value.plain)
            value.value = readDouble(read(field));
        newValues.push_back(value);
        at = comma + 1;
    }
    // The parts after the first "|": movement parameters, then the time curve.
    std::vector<std::string> parts;
    if (bar != std::string_view::npos)
        parts = System::split(std::string(whole.substr(bar + 1)), '|');
    std::vector<double> newParams;
    std::vector<double> newCurve;
    size_t curvePart = 0;
    if (!parts.empty() && !newMovement.defaultParams.empty()) {
        newParams = readDoubles(parts[0]);
        curvePart = 1;
    }
    if (newMovement.timeControl && curvePart < parts.size())
        newCurve = readDoubles(parts[curvePart]);

    movement = &newMovement;
    if (newCurve.empty() && newParams.empty()) {
        lists.clear();
    } else {
        lists.editCurve() = std::move(newCurve);
        lists.editParams() = std::move(newParams);
    }
    flags = newFlags;
    resizeValues(n);
    for (int i = 0; i < n; ++i) {
        if (newValues[i].plain && static_cast<size_t>(i) < values.size())
            values[i] = clampSteps(newValues[i].steps);
        else
            setValue(newValues[i].value, i);
    }
}

void EffectItemNumber::fromZnoString(const std::string& value, const std::wstring&, const wchar_t*, bool current) {
    if (!current && znoTrackConverter())
        fromString(znoTrackConverter()(value));
    else
        fromString(value);
}

ItemControl EffectItemNumber::createControl(Component::EffectSettingPanel& panel,
                                            Component::EffectItemEditContext& context) {
    if (!editable)
        return nullptr;
    return makeControl(ItemControlKind::Number, panel, context);
}

// --- reading values ---

const Render::SectionPosition& EffectItemNumber::positionFor(const Render::ValueContext& context,
                                                             Render::SectionPosition& local, int32_t frame,
                                                             double time) const {
    if (flags & FlagIgnoreMidPoints)
        Render::getWholeObjectPosition(local, context.object, time);
    else
        Render::getSectionPosition(local, context.object, frame, time);
    return local;
}

double EffectItemNumber::getValue(const Render::ValueContext& context) const {
    if (flags & FlagIgnoreMidPoints) {
        Render::SectionPosition whole;
        Render::getWholeObjectPosition(whole, context.object, context.time);
        return movement->getValue(*this, whole, context);
    }
    return movement->getValue(*this, context.sectionPosition, context);
}

double EffectItemNumber::getValueAtFrame(const Render::ValueContext& context, int32_t frame) const {
    Render::SectionPosition local;
    return movement->getValue(*this, positionFor(context, local, frame, frame), context);
}

double EffectItemNumber::getValueAtTime(const Render::ValueContext& context, double time) const {
    Render::SectionPosition local;
    return movement->getValue(*this, positionFor(context, local, static_cast<int32_t>(std::trunc(time)), time),
                              context);
}

double EffectItemNumber::getSectionPosition(const Render::ValueContext& context, double time) const {
    Render::SectionPosition local;
    positionFor(context, local, static_cast<int32_t>(std::trunc(time)), time);
    return local.index + local.time / local.length;
}

size_t EffectItemNumber::clampValueIndex(int index) const {
    if (values.empty())
        throw System::makeException("Effect::EffectItemNumber::clampValueIndex", "item value index out of range.");
    if (index <= 0)
        return 0;
    if (static_cast<size_t>(index) >= values.size())
        return values.size() - 1;
    return static_cast<size_t>(index);
}

// --- editing values ---

int32_t EffectItemNumber::clampSteps(int64_t steps) const {
    return static_cast<int32_t>(std::clamp<int64_t>(steps, minValue, std::max(minValue, maxValue)));
}

int32_t EffectItemNumber::toSteps(double value) const { return clampSteps(roundToInt32(value * scale)); }

void EffectItemNumber::setValue(double value, int index) {
    // A value that is not a number (a drag through a matrix that cannot be inverted) changes nothing.
    if (index < 0 || static_cast<size_t>(index) >= values.size() || !std::isfinite(value))
        return;
    values[index] = toSteps(value);
}

bool EffectItemNumber::addValue(double delta, int index) {
    if (index < 0 || static_cast<size_t>(index) >= values.size() || !std::isfinite(delta))
        return false;
    const int32_t updated = clampSteps(static_cast<int64_t>(values[index]) + roundToInt32(scale * delta));
    const bool changed = updated != values[index];
    values[index] = updated;
    return changed;
}

int EffectItemNumber::valueIndexOfPoint(int32_t point, int32_t boundaries) const {
    const int count = static_cast<int>(values.size());
    if (count < 2 || point <= 0)
        return 0;
    if (point >= boundaries + 1)
        return count - 1;
    return count == boundaries + 2 ? point : -1;
}

void EffectItemNumber::setValueAtPoint(int32_t point, int32_t boundaries, double value) {
    if (point == AllPoints) {
        for (size_t i = 0; i < values.size(); ++i) {
            if (movement->isValueUsed(*this, static_cast<int>(i)))
                setValue(value, static_cast<int>(i));
        }
        return;
    }
    const int index = valueIndexOfPoint(point, boundaries);
    if (index >= 0 && movement->isValueUsed(*this, index))
        setValue(value, index);
}

bool EffectItemNumber::addValueAtPoint(int32_t point, int32_t boundaries, double delta) {
    if (point == AllPoints)
        return addValueAll(delta);
    const int index = valueIndexOfPoint(point, boundaries);
    if (index < 0 || !movement->isValueUsed(*this, index))
        return false;
    return addValue(delta, index);
}

bool EffectItemNumber::addValueAll(double delta) {
    bool changed = false;
    for (size_t i = 0; i < values.size(); ++i) {
        if (movement->isValueUsed(*this, static_cast<int>(i)))
            changed |= addValue(delta, static_cast<int>(i));
    }
    return changed;
}

bool EffectItemNumber::canEditAtSection(const Render::ValueContext& context) const {
    const int count = static_cast<int>(values.size());
    const int boundaries = context.object.boundaryCount();
    const Render::SectionPosition& r = context.sectionPosition;
    int point;
    if (context.frame == context.object.end)
        point = r.count;
    else if (r.time != 0)
        return count < 2;
    else
        point = r.index;
    if (point < 0)
        return count < 2;
    if (point == 0)
        return true;
    if (point <= boundaries)
        return count > 1 ? count == boundaries + 2 : true;
    return true;
}

// --- movement and sections ---

namespace {

// The item, or every item of its group when the group's movement link is on.
std::vector<EffectItemNumber*> linkedItems(EffectItemNumber* item) {
    if (item->group && item->group->linked && !item->group->members.empty())
        return item->group->members;
    return {item};
}

} // namespace

void EffectItemNumber::setMovement(const MovementBase* newMovement) {
    movement = newMovement;
    if (movement->valueCount >= 0)
        values.resize(static_cast<size_t>(std::max(1, movement->valueCount)), defaultValue);
    else if (values.empty())
        values.push_back(defaultValue);
}

void EffectItemNumber::changeMovement(const MovementBase* newMovement, int points) {
    const auto items = linkedItems(this);
    for (EffectItemNumber* item : items) {
        item->movement = newMovement;
        item->resizeValues(points);
    }
    for (EffectItemNumber* item : items)
        item->updateMovementFlags(points);
}

void EffectItemNumber::setLists(const std::vector<double>& newCurve, const std::vector<double>& newParams) {
    if (newCurve.empty() && newParams.empty()) {
        lists.clear();
        return;
    }
    // Copied before either is stored: the new lists may be this item's own.
    std::vector<double> curveCopy = newCurve;
    std::vector<double> paramsCopy = newParams;
    lists.editCurve() = std::move(curveCopy);
    lists.editParams() = std::move(paramsCopy);
}

void EffectItemNumber::updateMovementFlags(int points) {
    const std::pair<uint32_t, bool> wanted[] = {
        {FlagAccelerate, movement->accelerate == 1},
        {FlagDecelerate, movement->decelerate == 1},
        {FlagIgnoreMidPoints, movement->ignoreMidPoints >= 1},
    };
    for (const auto& [bit, on] : wanted) {
        if (((flags & bit) != 0) != on) {
            flags ^= bit;
            resizeValues(points);
        }
    }
    setLists(movement->defaultCurve, movement->defaultParams);
}

void EffectItemNumber::setFlag(uint32_t bit, bool on, int points) {
    for (EffectItemNumber* item : linkedItems(this)) {
        if (((item->flags & bit) != 0) != on) {
            item->flags ^= bit;
            item->resizeValues(points);
        }
    }
}

int EffectItemNumber::resizeValues(int points) {
    int target = movement->valueCount >= 0 ? movement->valueCount : (flags & FlagIgnoreMidPoints) ? 2 : points;
    target = std::max(1, target);
    if (values.empty())
        values.push_back(defaultValue);
    values.reserve(static_cast<size_t>(target));
    // The last value is the end point: remove before it, repeat it to grow.
    while (static_cast<int>(values.size()) > target)
        values.erase(values.end() - 2);
    while (static_cast<int>(values.size()) < target)
        values.push_back(values.back());
    return static_cast<int>(values.size());
}

const std::vector<double>& EffectItemNumber::getMovementParams() {
    if (params().size() != movement->defaultParams.size())
        setParams(movement->defaultParams);
    return params();
}

std::span<const double> EffectItemNumber::movementParams() const {
    if (params().size() != movement->defaultParams.size())
        return movement->defaultParams;
    return params();
}

void EffectItemNumber::insertValue(int k, const PointValue* snapshot) {
    if (movement->valueCount >= 0 || (flags & FlagIgnoreMidPoints))
        return;
    const int count = static_cast<int>(values.size());
    auto clampPosition = [count](int position) { return position <= 0 ? 0 : position >= count ? count - 1 : position; };
    int32_t value = defaultValue;
    int position = clampPosition(k + 1);
    if (snapshot) {
        value = toSteps(snapshot->value);
        if (snapshot->point != -1)
            position = clampPosition(snapshot->point + 1);
    }
    values.insert(values.begin() + position, value);
}

void EffectItemNumber::resetPointValue(int k, const PointValue* snapshot) {
    if (movement->valueCount >= 0 || (flags & FlagIgnoreMidPoints))
        return;
    values[clampValueIndex(k)] = snapshot ? toSteps(snapshot->value) : defaultValue;
}

const EffectItemNumber& EffectItemNumber::getGroupSibling(int offset) const {
    if (!group || !group->linked || group->members.empty())
        return *this;
    const auto& members = group->members;
    const auto it = std::find(members.begin(), members.end(), this);
    if (it == members.end())
        return *this;
    // Offsets may be negative: wrap in signed arithmetic, not through size_t.
    const int64_t size = static_cast<int64_t>(members.size());
    const int64_t position = (it - members.begin()) + static_cast<int64_t>(offset) % size;
    const EffectItemNumber* sibling = members[static_cast<size_t>((position % size + size) % size)];
    if (sibling->movement != movement || sibling->flags != flags)
        return *this;
    return *sibling;
}

double EffectItemNumber::evaluateCurve(double x) const {
    if (!movement->timeControl)
        return x;
    return applyCurve(curve(), x);
}

int32_t EffectItemNumber::getRandomSeed() const {
    // FNV-1a over the label's UTF-16LE code units.
    uint64_t h = 0xcbf29ce484222325ull;
    auto addByte = [&h](uint8_t byte) {
        h ^= byte;
        h *= 0x100000001b3ull;
    };
    auto addUnit = [&](uint16_t unit) {
        addByte(static_cast<uint8_t>(unit & 0xff));
        addByte(static_cast<uint8_t>(unit >> 8));
    };
    for (wchar_t c : label) {
        const uint32_t code = static_cast<uint32_t>(c);
        if (code >= 0x10000) {
            addUnit(static_cast<uint16_t>(0xd800 + ((code - 0x10000) >> 10)));
            addUnit(static_cast<uint16_t>(0xdc00 + ((code - 0x10000) & 0x3ff)));
        } else {
            addUnit(static_cast<uint16_t>(code));
        }
    }
    const uint32_t seed = ((((static_cast<uint32_t>(scale) << 8) ^ static_cast<uint32_t>(maxValue)) << 8) ^
                           static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(minValue) ^
                           static_cast<uint32_t>(h));
    return static_cast<int32_t>(seed);
}

// --- groups ---

std::wstring getNumberGroupLabelList(const EffectItemNumberGroup& group) {
    std::wstring text = L"[";
    for (size_t i = 0; i < group.members.size(); ++i) {
        if (i)
            text += L',';
        text += translateEffect(group.members[i]->label);
    }
    text += L']';
    return text;
}

bool canEditNumberGroupAtSection(const EffectItemNumberGroup& group, const Render::ValueContext& context) {
    if (group.members.empty())
        return true;
    int largest = 0;
    for (const EffectItemNumber* item : group.members)
        largest = std::max(largest, static_cast<int>(item->values.size()));
    const int boundaries = context.object.boundaryCount();
    const Render::SectionPosition& r = context.sectionPosition;
    int point;
    if (context.frame == context.object.end)
        point = r.count;
    else if (r.time != 0)
        return largest < 2;
    else
        point = r.index;
    if (point <= 0 || point > boundaries)
        return true;
    return largest <= 1 || largest == boundaries + 2;
}

} // namespace Effect
