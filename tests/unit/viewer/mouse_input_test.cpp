/*
 * Tests the sender that turns local mouse actions into text frames for the host. A fixture builds
 * TMouseInput from hooks that read its own fields (the clock, a count of timer starts, a list that
 * collects every sent frame, the connected and view-only flags, the shown picture size), so a test
 * steers time or state by assigning fields between calls. Moves closer together than the minimum
 * interval are held and sent later by TimerTick, while presses, releases, the wheel and
 * double-clicks send any held move first. Further tests cover reading the interval from
 * QX_INPUT_OPT and mapping points on a turned picture to the host's own coordinates.
 */
#include "viewer/mouse_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace orvane {
namespace {

struct Mouse : ::testing::Test {
    // The value the clock hook returns; tests move it forward by hand, so the interval checks
    // depend only on these steps.
    int64_t now = 1000;
    int timerStarts = 0;
    bool connected = true, onlyViewing = false;
    std::vector<std::string> sent;
    // The hooks in order: clock, timer start, frame sink (reporting success), connected, view-only
    // and the shown size; the size hook is why every frame ends in 1920|1080.
    TMouseInputHooks hooks{[this] { return now; },
                           [this] { ++timerStarts; },
                           [this](const std::string& f) {
                               sent.push_back(f);
                               return true;
                           },
                           [this] { return connected; },
                           [this] { return onlyViewing; },
                           [](int& w, int& h) { w = 1920, h = 1080; }};
};

TEST_F(Mouse, MovesAreCoalescedToOnePerIntervalAndTheLastAlwaysFollows) {
    // The 8 is the minimum interval between sent moves, in the clock hook's units.
    TMouseInput m(hooks, 8);
    m.SendMouseMove(1, 1);  // after a pause: at once
    EXPECT_EQ(sent, (std::vector<std::string>{"|Mouse|Move|1|1|1920|1080|0|0|0"}));
    // 1003 is 3 after the move sent at 1000, below 8, so this move is held and the timer is
    // started once.
    now += 3;
    m.SendMouseMove(2, 2);  // held for the timer
    now += 2;
    m.SendMouseMove(3, 3);  // replaces the held one; the timer is not started twice
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(timerStarts, 1);
    // The clock is now 1009, 9 after the last send, so the tick sends the newest held point (3,3);
    // the point (2,2) is never sent.
    now += 4;
    m.TimerTick();
    EXPECT_EQ(sent.back(), "|Mouse|Move|3|3|1920|1080|0|0|0");
    EXPECT_EQ(sent.size(), 2u);
    m.TimerTick();  // nothing held: nothing sent
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Mouse, AButtonOrWheelFlushesTheHeldMoveFirst) {
    TMouseInput m(hooks, 8);
    // The first move goes out at once; the second, only 1 later, is held until the press below
    // sends it ahead of itself, so the host sees the pointer at 40,50 before the button goes down.
    m.SendMouseMove(5, 5);
    now += 1;
    m.SendMouseMove(40, 50);
    m.SendMouseDown(TMouseButton::Left, 40, 50);
    m.SendMouseUp(TMouseButton::Right, 41, 51);
    m.SendMouseWheel(41, 51, -120);
    m.SendDoubleClick();
    EXPECT_EQ(sent, (std::vector<std::string>{
                        "|Mouse|Move|5|5|1920|1080|0|0|0",
                        "|Mouse|Move|40|50|1920|1080|0|0|0",
                        "|Mouse|Down|40|50|Left|1920|1080|0|0|0",
                        "|Mouse|Up|41|51|Right|1920|1080|0|0|0",
                        "|Mouse|Wheel|41|51|-120|1920|1080|0|0|0",
                        "|Mouse|DBLClick|",
                    }));
    m.TimerTick();  // the flush already sent the held move
    EXPECT_EQ(sent.size(), 6u);
}

TEST_F(Mouse, WithoutThrottleOrPeerOrInViewOnly) {
    // An interval of 0 turns holding off, so two moves right after each other both go out.
    TMouseInput every(hooks, 0);
    every.SendMouseMove(1, 1);
    every.SendMouseMove(2, 2);
    EXPECT_EQ(sent.size(), 2u) << "QX_INPUT_OPT=0 sends every move";

    sent.clear();
    // The hooks are queried on each call, so clearing the flag after construction still drops
    // every frame.
    connected = false;
    TMouseInput m(hooks, 8);
    m.SendMouseMove(1, 1);
    m.SendMouseDown(TMouseButton::Middle, 1, 1);
    EXPECT_TRUE(sent.empty()) << "no connected peer: dropped";

    connected = true;
    onlyViewing = true;
    m.SendMouseMove(9, 9);
    m.SendMouseDown(TMouseButton::Left, 9, 9);
    m.SendDoubleClick();
    EXPECT_TRUE(sent.empty()) << "view-only sends nothing";
}

// Only the exact text "0" switches holding off; unset, empty, "1" and "00" all give the default 8.
TEST(MouseInterval, FromTheEnvironment) {
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{nullptr, 8}, {"0", 0}, {"1", 8}, {"00", 8}, {"", 8}};
    for (const auto& c : cases) {
        if (c.value)
            setenv("QX_INPUT_OPT", c.value, 1);
        else
            unsetenv("QX_INPUT_OPT");
        EXPECT_EQ(TMouseInput::MinIntervalFromEnvironment(), c.expected)
            << (c.value ? c.value : "unset");
    }
    // Unsetting at the end keeps the variable from reaching later tests in the same process.
    unsetenv("QX_INPUT_OPT");
}

}  // namespace
}  // namespace orvane

namespace orvane {
namespace {

// A host that sends its 1920x1080 picture marked to be turned: the operator
// points on the picture as shown, the host gets its own coordinates and size.
TEST(MouseRotation, PointsOnTheTurnedPictureLandOnTheHostsOwn) {
    // For 90 the shown picture is 1080x1920 and a shown point (x,y) goes to the host's (y,
    // 1079-x): (0,0) becomes 0|1079. For 180 it is (1919-x, 1079-y), for 270 (1919-y, x); the size
    // sent is the host's own 1920x1080 in every case.
    struct Case {
        int rotation;
        int shownW, shownH;
        int x, y;           // on the picture as shown
        std::string where;  // on the host's own
    } cases[] = {
        {0, 1920, 1080, 5, 7, "5|7"},
        // A quarter clockwise: the host's left edge is on top, its bottom-left corner top-left.
        {90, 1080, 1920, 0, 0, "0|1079"},
        {90, 1080, 1920, 1079, 0, "0|0"},
        {90, 1080, 1920, 1079, 1919, "1919|0"},
        {180, 1920, 1080, 0, 0, "1919|1079"},
        {270, 1080, 1920, 0, 0, "1919|0"},
        {270, 1080, 1920, 0, 1919, "0|0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rotation) + " at " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        std::vector<std::string> sent;
        // Hooks are rebuilt for each case; the seventh hook gives the rotation in degrees.
        TMouseInputHooks hooks{[] { return int64_t{1000}; },
                               [] {},
                               [&](const std::string& f) {
                                   sent.push_back(f);
                                   return true;
                               },
                               [] { return true; },
                               [] { return false; },
                               [&](int& w, int& h) { w = c.shownW, h = c.shownH; },
                               [&] { return c.rotation; }};
        // Interval 0 so each of the three actions is sent at once and none is held.
        TMouseInput m(hooks, 0);
        m.SendMouseMove(c.x, c.y);
        m.SendMouseDown(TMouseButton::Left, c.x, c.y);
        m.SendMouseWheel(c.x, c.y, 120);
        EXPECT_EQ(sent,
                  (std::vector<std::string>{"|Mouse|Move|" + c.where + "|1920|1080|0|0|0",
                                            "|Mouse|Down|" + c.where + "|Left|1920|1080|0|0|0",
                                            "|Mouse|Wheel|" + c.where + "|120|1920|1080|0|0|0"}));
    }
}

}  // namespace
}  // namespace orvane
