#pragma once
// One object of a timeline and the groups objects share.
//
// An object is always held by std::shared_ptr. Its effect chain holds the top effect first: a media
// object has its input, its output at index 1 and then its filters; a filter-effect object holds
// filters only; a control object holds its control effect followed by filters. The chain is changed
// only through Edit::EffectManager.
//
// Sections: with n boundary offsets o[0..n-1] (relative to start, strictly ascending, each > 0 and
// < end - start) the points are P(0) = start, P(k) = start + o[k-1], P(n+1) = end; section k runs
// from P(k) to P(k+1).
//
// Threads: changed on the UI thread inside an Edit::UpdateSection; read by render workers inside an
// Edit::ReadSection.

#include "core/ini_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Effect {
class EffectBase;
class EffectItemInteger;
class EffectItemNumber;
class EffectService;
} // namespace Effect

namespace Edit {

class Group;
class Scene;

class Object : public std::enable_shared_from_this<Object> {
public:
    // Takes the next object id. layer may be -1 (an object held outside the timeline).
    Object(Effect::EffectService* registry, int32_t layer, int32_t start, int32_t end);
    // Leaves its group first, so a destroyed object never stays in a group's set.
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    Effect::EffectService* effectService; // not owned; the registry the chain is made from
    bool layerRange = false;              // the control effect acts on layers below
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;
    std::shared_ptr<Group> group;
    const uint64_t id;
    int32_t start;
    int32_t end; // inclusive
    std::vector<int32_t> boundaries;
    int32_t layer;
    bool clipping = false;
    bool camera = true;
    std::wstring name;
    bool selected = false;

    // The number of offsets o with o <= frame - start: the section that holds frame (a frame on a
    // boundary belongs to the section that begins there).
    int getSectionIndex(int frame) const;
    int getBoundaryCount() const { return static_cast<int>(boundaries.size()); }
    // P(k), clamped to the points 0 .. n+1.
    int getSectionPoint(int k) const;
    // S(k): start for k <= 0, start + o[k-1] inside, end + 1 past the last section.
    int getSectionStart(int k) const;
    // L(k) = P(k+1) - P(k); the lengths add up to end - start.
    int getSectionLength(int k) const;

    // Some section from the section of frame on is at least two frames long.
    bool canCreateSection(int frame) const;
    // frame lies strictly inside its section (not on a point, not on the last frame).
    bool canCreateSectionAt(int frame) const;
    // Adds a boundary at or after frame in the first section from there that is at least two frames
    // long and returns its offset index k (the new point is k + 1), or -1 when there is none. Only the
    // geometry: the values of number items follow through Edit::EffectManager.
    int insertBoundary(int frame);
    // Removes the boundary that starts section k (1 <= k <= n); false for any other k.
    bool eraseBoundary(int k);

    // The last object id handed out in this process (0 before the first object).
    static uint64_t lastId();

    // The layer-range item of the top effect as an integer item, or null.
    Effect::EffectItemInteger* getLayerRangeItem() const;
    // Calls visit(effect index, item index, item) for every number item of the chain, in chain order
    // and item order.
    void forEachNumberItem(const std::function<void(size_t, size_t, Effect::EffectItemNumber&)>& visit) const;

    // File keys shared by project, scene and alias files (edit/object_file.cpp).
    // camera (default 1), clipping (default 0), name (default empty).
    void loadFlagParameter(const System::IniFile::SectionRef& section);
    void saveFlagParameter(System::IniFile::Save& writer) const;
    // "frame": the section points joined by ",".
    void saveFrameParameter(System::IniFile::Save& writer) const;
    // The effect sections <section>.0, <section>.1, ... Loading places each
    // effect by its name and reads its keys; "no effect defined." when <section>.0 is missing.
    void loadEffectIniFile(System::IniFile& file, const std::string& section);
    void saveEffectIniFile(System::IniFile::Save& writer, const std::string& section) const;
    // Adds the effects of sections Effect.0, Effect.1, ... of an effect alias, each moved before before
    // when given; "no effect defined." without Effect.0 (edit/object_alias_file.cpp).
    void loadEffectAliasFile(System::IniFile& file, Effect::EffectBase* before);
    // The camera flag and the effects of zno object section (sections <section>.0, <section>.1, ...,
    // older names and older item texts converted): "no effect defined." without <section>.0, "filter
    // object not support" when the first effect is a filter other than a camera effect and the
    // section's "overlay" is 0 (edit/object_zno_file.cpp).
    void loadEffectZnoFile(System::IniFile& file, const std::string& section);
    // Joins this object, which starts on the frame after previous on the same layer, to previous as a
    // further section: previous takes its end and its end values and keeps its own effects. False, with
    // nothing changed, for an object anywhere else.
    bool appendChainedObject(Object& previous);
};

// The group numbering of one file being written or read: numbers from 1, valid in that file only.
class GroupIdTable {
public:
    // The number of group for writing; the first group asked gets 1.
    int getNumber(const std::shared_ptr<Group>& group);
    // The group of number for reading, made on first use.
    std::shared_ptr<Group> getGroup(int number);

private:
    std::unordered_map<const Group*, int> numbers_;
    std::unordered_map<int, std::shared_ptr<Group>> groups_;
    int next_ = 1;
};

// The set of objects grouped together. Every member shares the group, so it lives while any object
// (or undo item) refers to it; the set keeps raw pointers and owns nothing.
class Group {
public:
    std::unordered_set<Object*> objects;

    // Takes object out of its group (when it has one) and clears its group pointer.
    static void removeObject(Object& object);
    // Puts object into group (leaving any other group first); an empty group only removes it.
    static void setGroup(Object& object, const std::shared_ptr<Group>& group);
    // The members of group that are on the timeline of scene, found through their layers (members on
    // no layer are skipped). Set order; empty for an empty pointer.
    static std::vector<std::shared_ptr<Object>> getObjectList(const std::shared_ptr<Group>& group, Scene& scene);
};

} // namespace Edit
