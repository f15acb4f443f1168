#pragma once
// Movements: how a number item's stored point values become its value at a given time. The registry
// creates one instance of each movement at start-up and number items point to these shared
// instances, so a movement holds no per-item state: it is immutable after registration and any
// number of render threads may call it at once.
//
// In the formulas v(i) is the item's stored value at clampValueIndex(i) divided by its scale, and the
// three axes of the distance-based movements are the item and its linked group siblings (the item
// itself on every axis without a linked group).

#include "effect/section_position.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace Effect {

class EffectItemNumber;

class MovementBase {
public:
    // name must live as long as the movement (the registry key). ignoreMidPoints: -1 or 0 the
    // "whole object" choice is offered and off, 1 offered and on, 2 not offered and always on.
    // accelerate/decelerate: -1 not offered, 0 offered and off, 1 offered and on when chosen.
    MovementBase(const wchar_t* name, int32_t valueCount, std::vector<double> defaultCurve,
                 std::vector<double> defaultParams, int32_t accelerate, int32_t decelerate, int32_t ignoreMidPoints,
                 bool pointsAtSections, bool listed, bool timeControl);
    virtual ~MovementBase() = default;
    MovementBase(const MovementBase&) = delete;
    MovementBase& operator=(const MovementBase&) = delete;

    // The item's value at the record's time. The base throws "not implement.".
    virtual double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                            const Render::ValueContext& context) const;
    // The section to use instead of the record's own index; -1 for none.
    virtual int32_t getSection(const EffectItemNumber& item, const Render::SectionPosition& position) const;
    // Where the inner points fall on the object's 0..1 time axis.
    virtual std::vector<double> getPointPositions(const EffectItemNumber& item, const Render::ObjectSpan& object) const;
    // Whether edits of every point and the section anchors include the value at index.
    virtual bool isValueUsed(const EffectItemNumber& item, int index) const;
    // The movement's own answer whether a motion path may be drawn (false only for RandomMove). The
    // anchor effects decide on the path by the pointsAtSections flag instead; the two are separate.
    virtual bool hasTrajectory() const;

    // Whether the "whole object" choice is offered for this movement.
    bool offersIgnoreMidPoints() const { return ignoreMidPoints < 2 && valueCount < 0; }

    const wchar_t* name;
    int32_t valueCount;
    std::vector<double> defaultCurve;
    std::vector<double> defaultParams;
    int32_t accelerate;
    int32_t decelerate;
    int32_t ignoreMidPoints;
    // The path flag: 1 when the points are reached at the section boundaries, so the motion path may
    // be drawn for an item that uses the movement (the anchor effects test it before drawing it); 0
    // for the time-controlled movements, whose points are reached at times derived from distance
    // (a script's "--timecontrol" clears it).
    uint8_t pointsAtSections;
    uint8_t listed;
    uint8_t timeControl;
};

// The registry's no-move, linear-with-time-control and movie-range movements; set once by the
// registry before any number item is made, read from any thread.
extern const MovementBase* defaultNoMove;
extern const MovementBase* defaultLinearSpeed;
extern const MovementBase* defaultMovieRange;
// defaultNoMove, or when no registry has set it the process-wide instance of NoMove (tests, tools).
const MovementBase* noMoveMovement();
// A process-wide instance of the built-in movement of that name, used where no registry exists; null
// for any other name. The instances live until the process ends.
const MovementBase* findBuiltInMovement(std::wstring_view name);

class NoMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"移動無し";
    NoMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
};

// Two values; the media inputs read the second themselves. Not listed in the menu.
class MovieRange : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"再生範囲";
    MovieRange();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
};

class LinearMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"直線移動";
    LinearMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
};

// The points passed at constant speed over the whole object, paced by the item's time curve.
class LinearSpeed : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"直線移動(時間制御)";
    LinearSpeed();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
    int32_t getSection(const EffectItemNumber& item, const Render::SectionPosition& position) const override;
    std::vector<double> getPointPositions(const EffectItemNumber& item, const Render::ObjectSpan& object) const override;
};

// A spline through the points, one cubic per section.
class InterpolationMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"補間移動";
    InterpolationMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
};

// The spline walked at constant speed, paced by the item's time curve.
class InterpolationSpeed : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"補間移動(時間制御)";
    InterpolationSpeed();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
    int32_t getSection(const EffectItemNumber& item, const Render::SectionPosition& position) const override;
    std::vector<double> getPointPositions(const EffectItemNumber& item, const Render::ObjectSpan& object) const override;
};

// A smoothed random value between the two values, a new target every period frames (params[0]).
class RandomMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"ランダム移動";
    RandomMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
    bool hasTrajectory() const override;

    // The fixed hash behind the random values (unsigned 64-bit wrapping arithmetic).
    static uint64_t hash(int64_t k, int64_t seed);
    // The sample k of a sequence: hash mod 2^32 + 1 scaled to [0, 1] in single precision.
    static double sample(int64_t k, int32_t seed);
};

// The value of the current section's start point; the end point's value is never shown.
class TeleportationMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"瞬間移動";
    TeleportationMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
    bool isValueUsed(const EffectItemNumber& item, int index) const override;
};

// Start value plus speed per frame times the frames elapsed.
class SpeedMove : public MovementBase {
public:
    static constexpr const wchar_t* Name = L"移動量指定";
    SpeedMove();
    double getValue(const EffectItemNumber& item, const Render::SectionPosition& position,
                    const Render::ValueContext& context) const override;
    bool isValueUsed(const EffectItemNumber& item, int index) const override;
};

} // namespace Effect
