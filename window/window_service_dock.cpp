// The dock layout of the window service: tiling, making room, the window-menu arrangement
// commands and the separator drag.

#include "core/ui_metrics.h"
#include "window/window_floating.h"
#include "window/window_group_tab.h"
#include "window/window_service.h"

#include <algorithm>
#include <cmath>

namespace Window {

namespace {

// Compares two edge fractions within Dock::Tolerance, so edges that should meet still match when
// their float sums differ slightly.
bool near(float a, float b) { return std::fabs(a - b) < Dock::Tolerance; }

// Edge indices: 0 left, 1 top, 2 right, 3 bottom.
constexpr int EdgeLeft = 0, EdgeTop = 1, EdgeRight = 2, EdgeBottom = 3;

} // namespace

// Each member holds a pointer to the client's own fractions, so Dock::tile writes its result
// straight back into the clients; the minimum pixel sizes are turned into fractions of the area
// size, taking the separator size S into account.
std::vector<Dock::Member> WindowService::visibleMembers() const {
    std::vector<Dock::Member> members;
    const int S = Setting::WindowSeparatorSize;
    for (WindowClient* client : dockedClients) {
        if (client->isHidden())
            continue;
        const Dock::PixelSize minimum = client->minimumSize();
        members.push_back({&client->fractions, client->area, Dock::minimumFraction(minimum.w, areaWidth, S),
                           Dock::minimumFraction(minimum.h, areaHeight, S)});
    }
    return members;
}

// Returns 0 when the area has no size in this direction, which avoids dividing by zero; otherwise,
// e.g. with an area height of 480 the floor is 24/480 = 0.05, raised further if the client's own
// minimum needs more.
float WindowService::minimumExtent(WindowClient* client, bool horizontal) const {
    const int size = horizontal ? areaWidth : areaHeight;
    if (size <= 0)
        return 0;
    const Dock::PixelSize minimum = client->minimumSize();
    // A separator drag leaves every client at least 24 pixels, and its minimum.
    return std::max(
        24.0f / static_cast<float>(size),
        Dock::minimumFraction(horizontal ? minimum.w : minimum.h, size, Setting::WindowSeparatorSize));
}

// stable_sort keeps the dockedClients order for clients that start at the same coordinate.
std::vector<WindowClient*> WindowService::areaClients(int area) const {
    std::vector<WindowClient*> clients;
    for (WindowClient* client : dockedClients)
        if (!client->isHidden() && client->area == area)
            clients.push_back(client);
    // Areas that stack vertically are ordered by top edge, the others by left edge; moveUp,
    // moveDown and reorderBySeparator rely on this order.
    bool vertical = Dock::stacksVertically(area);
    std::stable_sort(clients.begin(), clients.end(), [vertical](WindowClient* a, WindowClient* b) {
        return vertical ? a->fractions.top < b->fractions.top : a->fractions.left < b->fractions.left;
    });
    return clients;
}

void WindowService::layoutDocked() {
    // Hidden clients are normalised too, although only visible ones take part in tiling.
    for (WindowClient* client : dockedClients)
        Dock::normalise(client->fractions);
    std::vector<Dock::Member> members = visibleMembers();
    Dock::tile(members);
    // Copy: a client's layout may hide another (a group) but never removes one.
    std::vector<WindowClient*> clients = dockedClients;
    for (WindowClient* client : clients)
        if (!client->isHidden())
            client->updateLayout(true);
    // While painting is held, fractions and client layouts are still brought up to date; only the
    // painting of the empty area, footer and separators is skipped.
    if (paintHeld_)
        return;
    paintEmptyArea();
    paintFooter();
    paintSeparators();
}

void WindowService::relayoutWithScope() {
    // Opens a draw scope over the whole render target window, so the painting done by layoutDocked
    // happens inside it.
    Media::RenderTarget::DrawScope scope(*this, 0, 0, RenderTargetWindow::width, RenderTargetWindow::height, true);
    layoutDocked();
}

// The client itself is left out of the members, and only its fractions are passed separately;
// Dock::makeRoom gets pointers to the other visible clients' fractions, so it can change them as
// well.
void WindowService::dockClient(WindowClient* client) {
    std::vector<Dock::Member> members;
    for (WindowClient* other : dockedClients)
        if (other != client && !other->isHidden())
            members.push_back({&other->fractions, other->area});
    Dock::makeRoom(client->fractions, client->area, members);
}

// Every visible grouped client in the area is hidden; if there are several, the client ends up
// with the fractions of the last one in dockedClients order.
void WindowService::handFractionsTo(WindowClient* client, int area) {
    for (WindowClient* other : dockedClients) {
        if (other == client || !other->isGrouped() || other->area != area || other->isHidden())
            continue;
        client->fractions = other->fractions;
        other->hide = 1;
    }
}

void WindowService::replaceGroupClient(WindowClient* client) { handFractionsTo(client, client->area); }

// Does nothing for a client that is already visible. A grouped client takes the place of the
// visible member of its group; any other docked client makes room for itself; a floating client is
// only shown.
void WindowService::showClient(WindowClient* client) {
    if (!client->isHidden())
        return;
    if (!client->isFloating()) {
        if (client->isGrouped())
            replaceGroupClient(client);
        else
            dockClient(client);
    }
    client->setVisible(true);
    updateLayout();
}

void WindowService::toggleClient(WindowClient* client) {
    if (client->isHidden()) {
        showClient(client);
        return;
    }
    client->setVisible(false);
    updateLayout();
}

// Searches in dockedClients order and, unlike handFractionsTo, also returns hidden members;
// returns nullptr if the area has no other grouped client.
WindowClient* WindowService::firstGroupMember(int area, WindowClient* except) const {
    for (WindowClient* other : dockedClients)
        if (other != except && other->isGrouped() && other->area == area)
            return other;
    return nullptr;
}

void WindowService::setArea(WindowClient* client, int area) {
    // A non-grouped or floating client only changes area, and only a docked one needs a new
    // layout.
    if (!client->isGrouped() || client->isFloating()) {
        client->area = area;
        if (!client->isFloating())
            updateLayout();
        return;
    }
    if (!client->isHidden()) {
        // The client is still grouped and visible in its old area here, so handFractionsTo gives
        // its fractions to the next member, hides the client, and that member is then shown in its
        // place.
        if (WindowClient* next = firstGroupMember(client->area, client)) {
            handFractionsTo(next, client->area);
            next->hide = 0;
        }
    }
    client->area = area;
    // This is the same amount toggleGroup adds when a client joins a group.
    client->group = 10000;
    // If no grouped client is visible in the new area, the client keeps the fractions it had
    // before.
    handFractionsTo(client, area);
    client->hide = 0;
    updateLayout();
}

void WindowService::toggleGroup(WindowClient* client) {
    // A joining client becomes the shown member, and every other visible grouped client in its
    // area is hidden. A leaving client is shown as well, and its group then gets a shown member
    // only if none of its members is still visible.
    bool joining = !client->isGrouped();
    if (joining) {
        client->group += 10000;
    } else {
        client->group = 0;
        client->hide = 0;
    }
    bool anyVisible = false;
    for (WindowClient* other : dockedClients) {
        if (!other->isGrouped() || other->area != client->area)
            continue;
        if (joining) {
            if (other == client)
                other->hide = 0;
            else if (!other->isHidden())
                other->hide = 1;
        } else if (!other->isHidden()) {
            anyVisible = true;
        }
    }
    // When joining, the client itself is the visible member, so no other member needs to be shown.
    if (joining)
        anyVisible = true;
    if (!anyVisible)
        if (WindowClient* first = firstGroupMember(client->area, nullptr))
            first->hide = 0;
    updateLayout();
}

// Clients left of or above the moved one shift right by its width or down by its height, and it
// takes the bounding box's top-left corner. E.g. three clients 0.2 wide at left 0.2, 0.4 and 0.6:
// moving the third one shifts the others to 0.4 and 0.6, and it goes to 0.2.
void WindowService::moveFirst(WindowClient* client) {
    std::vector<WindowClient*> clients = areaClients(client->area);
    // An area with fewer than two visible clients has nothing to reorder.
    if (clients.size() < 2)
        return;
    std::vector<Dock::Member> members;
    for (WindowClient* c : clients)
        members.push_back({&c->fractions, c->area});
    Dock::Fractions box = Dock::boundingBox(members);
    Dock::Fractions& f = client->fractions;
    float w = f.width(), h = f.height();
    for (WindowClient* other : clients) {
        if (other == client)
            continue;
        if (other->fractions.left < f.left) {
            other->fractions.left += w;
            other->fractions.right += w;
        }
        if (other->fractions.top < f.top) {
            other->fractions.top += h;
            other->fractions.bottom += h;
        }
    }
    f = {box.left, box.top, box.left + w, box.top + h};
    updateLayout();
}

// The mirror of moveFirst: clients right of or below the moved one shift back by its size, and it
// takes the bounding box's bottom-right corner.
void WindowService::moveLast(WindowClient* client) {
    std::vector<WindowClient*> clients = areaClients(client->area);
    if (clients.size() < 2)
        return;
    std::vector<Dock::Member> members;
    for (WindowClient* c : clients)
        members.push_back({&c->fractions, c->area});
    Dock::Fractions box = Dock::boundingBox(members);
    Dock::Fractions& f = client->fractions;
    float w = f.width(), h = f.height();
    for (WindowClient* other : clients) {
        if (other == client)
            continue;
        if (other->fractions.right > f.right) {
            other->fractions.left -= w;
            other->fractions.right -= w;
        }
        if (other->fractions.bottom > f.bottom) {
            other->fractions.top -= h;
            other->fractions.bottom -= h;
        }
    }
    f = {box.right - w, box.bottom - h, box.right, box.bottom};
    updateLayout();
}

// Swapping the whole fractions exchanges both positions and sizes with the previous client in area
// order. A client that is first, hidden or missing from its area leaves the layout unchanged.
void WindowService::moveUp(WindowClient* client) {
    std::vector<WindowClient*> clients = areaClients(client->area);
    auto at = std::find(clients.begin(), clients.end(), client);
    if (at == clients.end() || at == clients.begin())
        return;
    std::swap(client->fractions, (*(at - 1))->fractions);
    updateLayout();
}

void WindowService::moveDown(WindowClient* client) {
    std::vector<WindowClient*> clients = areaClients(client->area);
    auto at = std::find(clients.begin(), clients.end(), client);
    if (at == clients.end() || at + 1 == clients.end())
        return;
    std::swap(client->fractions, (*(at + 1))->fractions);
    updateLayout();
}

// ---- separators --------------------------------------------------------------------------------

bool WindowService::hitSeparator(int px, int py) {
    // Cleared first, so every false return leaves no separator selected.
    separatorClients.clear();
    int S = Setting::WindowSeparatorSize;
    struct Candidate {
        WindowClient* client;
        int distance;
    };
    std::vector<Candidate> candidates;
    for (WindowClient* client : dockedClients) {
        // Hidden clients get a distance far beyond any separator size, so the sort puts them last.
        int distance = 65536;
        if (!client->isHidden()) {
            // A client with a floating window is measured by its window's client size, placed at
            // the origin.
            Dock::PixelRect r = client->floatingWindow
                                    ? Dock::PixelRect{0, 0, Platform::clientRect(client->floatingWindow->hwnd).width(),
                                                      Platform::clientRect(client->floatingWindow->hwnd).height()}
                                    : Dock::pixelRect(client->fractions, areaWidth, areaHeight, S);
            int left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
            // This is negative inside the rectangle and is the largest gap outside it on either
            // axis. E.g. for a rectangle spanning x 0 to 100, px = 104 gives 4.
            distance = std::max(std::max(left - px, px - right), std::max(top - py, py - bottom));
        }
        candidates.push_back({client, distance});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
    // The two nearest clients must both lie within S pixels of the point.
    if (candidates.size() < 2 || candidates[0].distance > S || candidates[1].distance > S)
        return false;
    WindowClient* p = candidates[0].client;
    WindowClient* q = candidates[1].client;
    const Dock::Fractions& P = p->fractions;
    const Dock::Fractions& Q = q->fractions;
    // The order stored always puts the left or top client first; orientation 0 is a vertical line,
    // dragged horizontally.
    if (near(P.right, Q.left)) {
        separatorOrientation = 0;
        separatorPosition = P.right;
        separatorClients = {p, q};
    } else if (near(P.bottom, Q.top)) {
        separatorOrientation = 1;
        separatorPosition = P.bottom;
        separatorClients = {p, q};
    } else if (near(Q.right, P.left)) {
        separatorOrientation = 0;
        separatorPosition = Q.right;
        separatorClients = {q, p};
    } else if (near(Q.bottom, P.top)) {
        separatorOrientation = 1;
        separatorPosition = Q.bottom;
        separatorClients = {q, p};
    } else {
        return false;
    }
    return true;
}

// The near edge of each client lies on the separator and the far edge is opposite it. Succeeds
// only if the line can be followed to a clean end in both directions.
bool WindowService::extendSeparator() {
    if (separatorClients.size() < 2)
        return false;
    bool vertical = separatorOrientation == 0; // a vertical separator, dragged horizontally
    WindowClient* first = separatorClients[0];
    WindowClient* second = separatorClients[1];
    first->nearEdge = vertical ? EdgeRight : EdgeBottom;
    first->farEdge = vertical ? EdgeLeft : EdgeTop;
    second->nearEdge = vertical ? EdgeLeft : EdgeTop;
    second->farEdge = vertical ? EdgeRight : EdgeBottom;
    return extendDirection(false) && extendDirection(true);
}

bool WindowService::extendDirection(bool towardLarger) {
    bool vertical = separatorOrientation == 0;
    // Walking along the separator: up and down a vertical one, left and right a horizontal one.
    int walkEdge = vertical ? (towardLarger ? EdgeBottom : EdgeTop) : (towardLarger ? EdgeRight : EdgeLeft);
    // The facing edge is the opposite edge: e.g. walking toward the bottom (3) gives the top (1).
    int facingEdge = (walkEdge + 2) & 3;
    int sideEdgeFirst = vertical ? EdgeRight : EdgeBottom;  // the left/top side's edge on the separator
    int sideEdgeSecond = vertical ? EdgeLeft : EdgeTop;     // the right/bottom side's
    WindowClient* q = separatorClients[0];
    WindowClient* p = separatorClients[1];
    // The last clients found on each side in this direction.
    for (WindowClient* c : separatorClients) {
        // The side of a member is found from its near edge, which extendSeparator or an earlier
        // walk has set.
        bool firstSide = c->nearEdge == sideEdgeFirst;
        float e = Dock::edge(c->fractions, walkEdge);
        if (firstSide) {
            if (towardLarger ? e > Dock::edge(q->fractions, walkEdge) : e < Dock::edge(q->fractions, walkEdge))
                q = c;
        } else if (towardLarger ? e > Dock::edge(p->fractions, walkEdge) : e < Dock::edge(p->fractions, walkEdge)) {
            p = c;
        }
    }
    // Finds a client outside the line whose edge on this side sits on the separator and whose
    // facing edge meets the walk edge of `from`, i.e. the next client beyond `from` along the same
    // side.
    auto continuation = [&](WindowClient* from, int sideEdge) -> WindowClient* {
        float at = Dock::edge(from->fractions, walkEdge);
        for (WindowClient* c : dockedClients) {
            if (c == from)
                continue;
            if (std::find(separatorClients.begin(), separatorClients.end(), c) != separatorClients.end())
                continue;
            if (near(Dock::edge(c->fractions, sideEdge), separatorPosition) &&
                near(Dock::edge(c->fractions, facingEdge), at))
                return c;
        }
        return nullptr;
    };
    // Limits the walk to 1024 steps.
    for (int guard = 0; guard < 1024; ++guard) {
        float eq = Dock::edge(q->fractions, walkEdge);
        float ep = Dock::edge(p->fractions, walkEdge);
        WindowClient* cq = continuation(q, sideEdgeFirst);
        WindowClient* cp = continuation(p, sideEdgeSecond);
        // When both sides end at the same coordinate, the line stops if either side has no
        // continuation.
        if (eq == ep) {
            if (!cq || !cp)
                return true;
            // Both sides go on into other areas: the line ends at this crossing.
            if (cq->area != q->area && cp->area != p->area)
                return true;
        }
        // Extend the side that ends earlier in the walking direction (on equality: the right/bottom
        // side walking toward smaller coordinates, the left/top side walking toward larger ones).
        bool extendFirst = towardLarger ? eq <= ep : eq > ep;
        WindowClient* next = extendFirst ? cq : cp;
        // One side ends earlier and nothing continues it, so the line has no consistent end, and
        // the press does not start a drag.
        if (!next)
            return false;
        next->nearEdge = extendFirst ? sideEdgeFirst : sideEdgeSecond;
        // The same wrap-around as for the facing edge, e.g. near edge 0 gives far edge 2.
        next->farEdge = (next->nearEdge + 2) & 3;
        separatorClients.push_back(next);
        if (extendFirst)
            q = next;
        else
            p = next;
    }
    return false;
}

void WindowService::procMouseMove(int px, int py) {
    // Without a mouse service there is no cursor to set and no drag to start.
    if (!service)
        return;
    if (hitSeparator(px, py))
        service->currentCursor = service->cursor(separatorOrientation == 1 ? WindowMouseService::MouseCursor::SizeNS
                                                                           : WindowMouseService::MouseCursor::SizeWE);
    // Hovering only sets the cursor; the list is cleared, so no separator state is left behind for
    // a later drag.
    separatorClients.clear();
}

void WindowService::procLeftDown(int px, int py) {
    if (!service)
        return;
    // A press starts a drag only if the whole separator line can be found; otherwise the partial
    // list is dropped.
    if (!hitSeparator(px, py) || !extendSeparator()) {
        separatorClients.clear();
        return;
    }
    service->beginDrag(px, py,
                       service->cursor(separatorOrientation == 1 ? WindowMouseService::MouseCursor::SizeNS
                                                                 : WindowMouseService::MouseCursor::SizeWE));
    // Repaints the separators within a draw scope over the whole window once the drag has begun.
    Media::RenderTarget::DrawScope scope(*this, 0, 0, RenderTargetWindow::width, RenderTargetWindow::height, true);
    paintSeparators();
}

void WindowService::procCaptureLost() {
    // Without an active separator there is nothing to clear or repaint.
    if (separatorClients.empty())
        return;
    separatorClients.clear();
    Media::RenderTarget::DrawScope scope(*this, 0, 0, RenderTargetWindow::width, RenderTargetWindow::height, true);
    paintSeparators();
}

void WindowService::procMouseDrag(int dx, int dy) { dragSeparator(dx, dy); }

void WindowService::dragSeparator(int dx, int dy) {
    if (separatorClients.empty() || !service)
        return;
    bool horizontalDrag = separatorOrientation == 0;
    int size = horizontalDrag ? areaWidth : areaHeight;
    if (size <= 0)
        return;
    // The pixel offset becomes a fraction of the area size: e.g. dx = 8 on an 800-pixel-wide area
    // gives 0.01.
    float d = static_cast<float>(horizontalDrag ? dx : dy) / static_cast<float>(size);
    if (d == 0)
        return;
    float target = separatorPosition + d;
    bool towardLarger = d > 0;
    auto sizing = service->cursor(horizontalDrag ? WindowMouseService::MouseCursor::SizeWE
                                                 : WindowMouseService::MouseCursor::SizeNS);
    // In the simple case of two clients in one area, the client being shrunk is checked first. If
    // it would fall below its minimum, the cursor changes and nothing moves; once the target
    // passes the client's far edge, the two swap places.
    if (separatorClients.size() == 2 && separatorClients[0]->area == separatorClients[1]->area) {
        WindowClient* far = towardLarger ? separatorClients[1] : separatorClients[0];
        float f = Dock::edge(far->fractions, far->farEdge);
        float e = minimumExtent(far, horizontalDrag);
        bool allowed = towardLarger ? target <= f - e : target >= f + e;
        if (!allowed) {
            service->currentCursor = service->cursor(horizontalDrag ? WindowMouseService::MouseCursor::System32653
                                                                    : WindowMouseService::MouseCursor::System32652);
            if (towardLarger ? target > f : target < f)
                reorderBySeparator(towardLarger);
            return;
        }
        service->currentCursor = sizing;
    }
    // Clamps the target for every client on the shrinking side. E.g. at separator 0.5, a far edge
    // of 0.6 and a minimum of 0.05, a target of 0.58 drops to 0.55.
    for (WindowClient* client : separatorClients) {
        float far = Dock::edge(client->fractions, client->farEdge);
        float e = minimumExtent(client, horizontalDrag);
        if (!towardLarger && far < separatorPosition)
            target = std::max(target, far + e);
        if (towardLarger && far > separatorPosition)
            target = std::min(target, far - e);
    }
    float g = target - separatorPosition;
    // Clamping may bring the target back to, or behind, the separator; the drag then makes no
    // move.
    if (g == 0 || (g > 0) != towardLarger)
        return;
    // separatorPosition is not changed here, so each call measures its offset from the position
    // found at the press.
    for (WindowClient* client : separatorClients)
        Dock::edge(client->fractions, client->nearEdge) = separatorPosition + g;
    relayoutWithScope();
}

// Needs at least two separator clients; it is only called from dragSeparator when there are
// exactly two in one area.
void WindowService::reorderBySeparator(bool towardLarger) {
    WindowClient* lead = separatorClients[0];  // L: left/top of the separator
    WindowClient* follow = separatorClients[1]; // F: its leading edge is the separator
    std::vector<WindowClient*> clients = areaClients(follow->area);
    auto at = std::find(clients.begin(), clients.end(), follow);
    if (at == clients.end())
        return;
    if (towardLarger && at + 1 == clients.end())
        return;
    // Both near edges are first put back on the original separator, undoing any partial drag
    // before the fractions are swapped.
    Dock::edge(lead->fractions, lead->nearEdge) = separatorPosition;
    Dock::edge(follow->fractions, follow->nearEdge) = separatorPosition;
    // Dragging toward larger coordinates swaps follow with the next client in area order; dragging
    // toward smaller ones swaps it with lead.
    WindowClient* other = towardLarger ? *(at + 1) : lead;
    std::swap(follow->fractions, other->fractions);
    // Normalise and tile so the pixel rectangles are current.
    std::vector<Dock::Member> members = visibleMembers();
    Dock::tile(members);
    int S = Setting::WindowSeparatorSize;
    bool vertical = separatorOrientation == 1; // a horizontal separator, dragged vertically
    Dock::PixelRect f = Dock::pixelRect(follow->fractions, areaWidth, areaHeight, S);
    Dock::PixelRect o = Dock::pixelRect(other->fractions, areaWidth, areaHeight, S);
    // The point chosen is the middle of the follow client along the separator, on the separator
    // edge that the swap has just produced.
    int px, py;
    if (vertical) {
        px = f.x + f.w / 2;
        py = towardLarger ? o.y + o.h : f.y;
    } else {
        py = f.y + f.h / 2;
        px = towardLarger ? o.x + o.w : f.x;
    }
    // The drag carries on only if the new point gives a two-client separator within one area
    // again.
    bool ok = hitSeparator(px, py) && extendSeparator() && separatorClients.size() == 2 &&
              separatorClients[0]->area == separatorClients[1]->area;
    if (ok) {
        // The drag goes on from the new point.
        service->dragOriginX = rect->x + px;
        service->dragOriginY = rect->y + py;
    } else {
        separatorClients.clear();
        // Otherwise the drag ends, and the press is released.
        service->endPress();
    }
    relayoutWithScope();
}

} // namespace Window
