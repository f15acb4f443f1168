#include "window/dock_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Window::Dock::Fractions;
using Window::Dock::Member;

TEST(DockLayout, NormalisationTable) {
    float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Fractions in, out;
    } cases[] = {
        {{0, 0, 1, 1}, {0, 0, 1, 1}},
        {{-0.5f, -2, 0.4f, 0.6f}, {0, 0, 0.4f, 0.6f}},
        {{1.5f, 1, 2, 3}, {0.999f, 0.999f, 1, 1}},      // left and top at most 0.999
        {{0.6f, 0.7f, 0.2f, 0.1f}, {0.6f, 0.7f, 0.6f, 0.7f}}, // right below left collapses
        {{nan, nan, nan, nan}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        Fractions f = c.in;
        Window::Dock::normalise(f);
        EXPECT_EQ(f, c.out) << c.in.left << " " << c.in.top << " " << c.in.right << " " << c.in.bottom;
    }
}

TEST(DockLayout, AreasTakeTheirShareAndClientsStackInProportion) {
    Fractions leftA{0, 0, 0.2f, 0.5f}, leftB{0, 0.5f, 0.2f, 1}, right{0.9f, 0, 1, 1}, centre{0.3f, 0, 0.9f, 1};
    std::vector<Member> visible{{&centre, 4}, {&leftB, 0}, {&right, 1}, {&leftA, 0}};
    Window::Dock::tile(visible);
    // Left: g = 0.2 of m = later areas' width (right and centre span 0.3 .. 1 = 0.7).
    float leftEnd = 0.2f / 0.9f;
    EXPECT_NEAR(leftA.right, leftEnd, 1e-6);
    EXPECT_EQ(leftA.left, 0.0f);
    EXPECT_NEAR(leftA.bottom, 0.5f, 1e-6);
    EXPECT_NEAR(leftB.top, 0.5f, 1e-6);
    // Right: g = 0.1 of (0.1 + centre 0.6) of what remains.
    float rightStart = 1 - (1 - leftEnd) * 0.1f / 0.7f;
    EXPECT_NEAR(right.left, rightStart, 1e-6);
    EXPECT_EQ(right.right, 1.0f);
    // The centre fills the rest.
    EXPECT_NEAR(centre.left, leftEnd, 1e-6);
    EXPECT_NEAR(centre.right, rightStart, 1e-6);

    // A single client fills the whole dock area, whatever its fractions.
    Fractions alone{0.4f, 0.4f, 0.5f, 0.6f};
    std::vector<Member> one{{&alone, 2}};
    Window::Dock::tile(one);
    EXPECT_EQ(alone, (Fractions{0, 0, 1, 1}));

    // Two clients with equal centres keep their proportions; zero extents count 0.001.
    Fractions a{0, 0.4f, 1, 0.6f}, b{0, 0.45f, 1, 0.55f}, zero{0, 0.5f, 1, 0.5f};
    std::vector<Member> stacked{{&a, 1}, {&b, 1}, {&zero, 1}};
    Window::Dock::tile(stacked);
    float total = 0.2f + 0.1f + 0.001f;
    EXPECT_NEAR(a.height(), 0.2f / total, 1e-5);
    EXPECT_NEAR(b.height(), 0.1f / total, 1e-5);
    EXPECT_NEAR(zero.height(), 0.001f / total, 1e-5);
}

TEST(DockLayout, MinimumsTable) {
    // The side columns, the preview above and the timeline below with side windows beside it; each
    // case gives some clients minimums and says where edges end.
    struct Client {
        Fractions f;
        int area;
        float minWidth = 0, minHeight = 0;
    };
    struct Expect {
        size_t client;
        int edge; // 0 left, 1 top, 2 right, 3 bottom
        float at;
    };
    struct Case {
        const char* name;
        std::vector<Client> clients;
        std::vector<Expect> expected;
    };
    const Client explorer{{0, 0, 0.2f, 1}, 0}, preview{{0.2f, 0, 0.8f, 0.7f}, 2};
    const Case cases[] = {
        {"a right column below its minimum width is raised to it",
         {explorer, {{0.8f, 0, 1, 1}, 1, 0.3f}, preview, {{0.2f, 0.7f, 0.8f, 1}, 3}},
         {{0, 2, 0.2f}, {1, 0, 0.7f}, {2, 2, 0.7f}, {3, 2, 0.7f}}},
        {"a column above its minimum keeps its share",
         {explorer, {{0.8f, 0, 1, 1}, 1, 0.1f}, preview, {{0.2f, 0.7f, 0.8f, 1}, 3}},
         {{1, 0, 0.8f}}},
        {"a stacked client below its minimum takes it from the others, in their proportions",
         {explorer,
          {{0.2f, 0.7f, 0.3f, 1}, 3, 0.3f},
          {{0.3f, 0.7f, 0.5f, 1}, 3},
          {{0.5f, 0.7f, 0.8f, 1}, 3},
          preview},
         // The left area takes 0.2 of 0.8 (no right column); the timeline 0.3 of the 0.75 left, the
         // side windows 0.2 : 0.3 of the other 0.45.
         {{0, 2, 0.25f}, {1, 2, 0.55f}, {2, 0, 0.55f}, {2, 2, 0.55f + 0.45f * 0.2f / 0.5f}, {3, 2, 1.0f}}},
        {"the bottom area keeps its minimum height from the area above",
         {explorer, preview, {{0.2f, 0.7f, 1, 1}, 3, 0, 0.4f}},
         {{1, 3, 0.6f}, {2, 1, 0.6f}}},
        {"a centre client keeps the height its minimum asks of the bottom area",
         {{{0, 0, 1, 0.7f}, 3, 0, 0}, {{0, 0.7f, 1, 1}, 4, 0, 0.5f}},
         {{0, 1, 0.5f}, {1, 3, 0.5f}}},
        {"minimums that do not fit leave the plain proportions",
         {explorer, {{0.8f, 0, 1, 1}, 1, 0.9f}, {{0.2f, 0.7f, 0.8f, 1}, 3, 0.5f}},
         {{0, 2, 0.2f}, {1, 0, 0.8f}}},
    };
    for (const Case& c : cases) {
        std::vector<Client> clients = c.clients;
        std::vector<Member> visible;
        for (Client& client : clients)
            visible.push_back({&client.f, client.area, client.minWidth, client.minHeight});
        Window::Dock::tile(visible);
        for (const Expect& e : c.expected)
            EXPECT_NEAR(Window::Dock::edge(clients[e.client].f, e.edge), e.at, 1e-5)
                << c.name << ": client " << e.client << " edge " << e.edge;
    }
}

TEST(DockLayout, MinimumFractionsHoldTheirPixels) {
    const int W = 1280 - 2 + 5, S = 5;
    for (int pixels : {1, 24, 333}) {
        const float f = Window::Dock::minimumFraction(pixels, W, S);
        const Fractions right{1 - f, 0, 1, 1};
        EXPECT_GE(Window::Dock::pixelRect(right, W, 700, S).w, pixels) << pixels;
    }
    EXPECT_EQ(Window::Dock::minimumFraction(0, W, S), 0.0f);
}

TEST(DockLayout, PixelRectanglesAreSeparatorSizeApart) {
    int W = 800 - 2 + 5, H = 600 - 24 + 5, S = 5;
    Fractions left{0, 0, 0.25f, 1}, centre{0.25f, 0, 1, 1};
    auto l = Window::Dock::pixelRect(left, W, H, S);
    auto c = Window::Dock::pixelRect(centre, W, H, S);
    EXPECT_EQ(l.x, 1);
    EXPECT_EQ(l.x + l.w + S, c.x);
    EXPECT_EQ(c.x + c.w, 800 - 1); // one pixel to the right edge
    EXPECT_EQ(c.h, 600 - 24);      // the footer below
    // A degenerate client keeps a non-negative size.
    auto thin = Window::Dock::pixelRect({0.5f, 0.5f, 0.5f, 0.5f}, W, H, S);
    EXPECT_EQ(thin.w, 0);
    EXPECT_EQ(thin.h, 0);
}

TEST(DockLayout, MakingRoom) {
    // An empty left area: everything visible moves right by the client's width.
    Fractions client{0, 0, 0.25f, 1}, centre{0, 0, 1, 1}, bottom{0, 0.8f, 1, 1};
    std::vector<Member> visible{{&centre, 4}, {&bottom, 3}};
    Window::Dock::makeRoom(client, 0, visible);
    EXPECT_NEAR(centre.left, 0.25f, 1e-6);
    EXPECT_NEAR(centre.right, 1.0f, 1e-6);
    EXPECT_NEAR(bottom.left, 0.25f, 1e-6);

    // An empty bottom area compresses toward the top.
    Fractions low{0, 0, 1, 0.3f}, whole{0, 0, 1, 1};
    std::vector<Member> one{{&whole, 4}};
    Window::Dock::makeRoom(low, 3, one);
    EXPECT_NEAR(whole.bottom, 0.7f, 1e-6);

    // A populated area: the client takes its span across the axis, the others are compressed
    // along it away from the client.
    Fractions top{0.1f, 0, 0.3f, 0.5f}, under{0.1f, 0.5f, 0.3f, 1};
    Fractions added{0, 0.9f, 0.2f, 1.0f}; // its centre lies after both
    std::vector<Member> area{{&top, 0}, {&under, 0}};
    Window::Dock::makeRoom(added, 0, area);
    EXPECT_EQ(added.left, 0.1f);
    EXPECT_EQ(added.right, 0.3f);
    float f = (1.0f - 0.1f) / 1.0f;
    EXPECT_NEAR(top.top, 0.0f, 1e-6);
    EXPECT_NEAR(under.bottom, 1.0f * f, 1e-6);
    // A client wider than an equal share of a populated area takes that share.
    Fractions timeline{0.2f, 0.7f, 0.5f, 1}, side{0.5f, 0.7f, 0.8f, 1}, wide{0.1f, 0, 0.9f, 1};
    std::vector<Member> bottomArea{{&timeline, 3}, {&side, 3}};
    Window::Dock::makeRoom(wide, 3, bottomArea);
    EXPECT_NEAR(wide.width(), 0.6f / 3, 1e-6);
    EXPECT_EQ(wide.left, 0.1f);
    EXPECT_NEAR(timeline.width() + side.width(), 0.6f * 2 / 3, 1e-6);
    // The centre area changes nothing.
    Fractions c2{0, 0, 1, 1}, other{0, 0, 0.5f, 1};
    std::vector<Member> none{{&other, 0}};
    Window::Dock::makeRoom(c2, 4, none);
    EXPECT_EQ(other, (Fractions{0, 0, 0.5f, 1}));
}

} // namespace
