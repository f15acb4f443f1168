/*
 * Keeps one DropTarget per window in a process-wide map and turns the platform's drag callbacks
 * into messages sent to that window. Enter, over and drop store the point, clear data.accept and
 * pass data's address, so the receiver's answer comes back in data.accept. Drop then runs
 * dragLeave, which empties the files.
 */
#include "window/drop_target.h"

#include <unordered_map>

namespace Window {

namespace {

std::unordered_map<Platform::WindowHandle, std::unique_ptr<DropTarget>>& registry() {
    // Allocated with new and never deleted, so the map still exists for calls made during static
    // destruction.
    static auto* targets = new std::unordered_map<Platform::WindowHandle, std::unique_ptr<DropTarget>>;
    return *targets;
}

} // namespace

void DropTarget::registerWindow(Platform::WindowHandle window) {
    auto target = std::make_unique<DropTarget>(window);
    Platform::registerDragDrop(window, target.get());
    // The platform already holds target.get(); moving the unique_ptr into the map keeps that
    // address valid until revokeWindow erases it.
    registry()[window] = std::move(target);
}

void DropTarget::revokeWindow(Platform::WindowHandle window) {
    Platform::registerDragDrop(window, nullptr);
    registry().erase(window);
}

bool DropTarget::send(uint32_t message) {
    Platform::LRESULT result = 0;
    Platform::sendMessage(window, message, 0, message == Platform::WM_DRAGLEAVE_FILES ? 0 : reinterpret_cast<Platform::LPARAM>(&data), &result);
    return data.accept;
}

bool DropTarget::dragEnter(const std::vector<std::wstring>* files, Platform::Point point) {
    // Text, pictures and the like: no effect, nothing sent.
    if (!files)
        return false;
    data.files = *files;
    data.point = point;
    data.accept = false;
    return send(Platform::WM_DRAGOVER_FILES);
}

bool DropTarget::dragOver(Platform::Point point) {
    data.point = point;
    data.accept = false;
    return send(Platform::WM_DRAGOVER_FILES);
}

void DropTarget::dragLeave() {
    data.files.clear();
    Platform::sendMessage(window, Platform::WM_DRAGLEAVE_FILES, 0, 0);
}

void DropTarget::drop(Platform::Point point) {
    data.point = point;
    data.accept = false;
    send(Platform::WM_DROP_FILES);
    dragLeave();
}

} // namespace Window
