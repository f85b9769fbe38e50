/*
 * Tests the geometry that places the remote picture in the viewer's area and the right-button
 * gestures built on it. TPictureLayout gets a TLayoutInput (picture size, area size, connection)
 * through Calculate and reports the panel rectangle, an optional viewport with a pan offset, the
 * scroll bars and the zoom. SetLock1To1Max switches from fitting to 1:1 or zoomed display,
 * ZoomStep moves the zoom in steps around an anchor point, and Pan or EndLivePan move the
 * viewport. TRightButtonGestures wraps a layout and decides from the mouse travel whether a right
 * press becomes a click for the host, a drag sent to the host, or a local pan and zoom.
 */
#include "viewer/picture_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvane {
namespace {

// Builds a connected input whose control height equals the area height.
TLayoutInput Connected(int picW, int picH, int areaW, int areaH) {
    TLayoutInput in;
    in.connected = true;
    in.pictureW = picW;
    in.pictureH = picH;
    in.areaW = areaW;
    in.areaH = areaH;
    in.controlH = areaH;
    return in;
}

// Fitting scales by the smaller of the two area/picture ratios and centres the rest: 1920x1080 in
// 960x600 gives min(0.5, 0.556) = 0.5, so 960x540 with (600-540)/2 = 30 above; 1024x768 in
// 1200x600 gives 0.78125, so 800x600 with (1200-800)/2 = 200 to the left.
TEST(PictureLayout, FitKeepsTheAspectAndCentres) {
    struct Case {
        int picW, picH, areaW, areaH;
        TLayoutRect expected;
    } cases[] = {
        {1920, 1080, 960, 600, {0, 30, 960, 540}},   // wider than the area: width-bound
        {1024, 768, 1200, 600, {200, 0, 800, 600}},  // taller: height-bound
        {800, 600, 800, 600, {0, 0, 800, 600}},      // exact
    };
    for (const auto& c : cases) {
        TPictureLayout layout(true);
        layout.Calculate(Connected(c.picW, c.picH, c.areaW, c.areaH));
        EXPECT_EQ(layout.Panel(), c.expected) << c.picW << "x" << c.picH;
        // A fitted picture shows whole, so there is no viewport and no scroll range.
        EXPECT_FALSE(layout.ViewportMode());
        EXPECT_EQ(layout.HScroll().range, 0);
    }
    // Not connected: the panel fills the area (it shows the status text).
    TPictureLayout layout(true);
    // Without a connection the picture size is not used and the panel takes the whole area.
    TLayoutInput in = Connected(300, 200, 640, 480);
    in.connected = false;
    layout.Calculate(in);
    EXPECT_EQ(layout.Panel(), (TLayoutRect{0, 0, 640, 480}));
}

// At 1:1 a 1920x1080 picture in a 1000x800 area is centred by panning (1920-1000)/2 = 460 and
// (1080-800)/2 = 140; the horizontal scroll range is the picture width.
TEST(PictureLayout, OneToOneCentresWithAViewportAndMovesThePanelOnlyOnChange) {
    TPictureLayout layout(true);
    const TLayoutInput in = Connected(1920, 1080, 1000, 800);
    layout.Calculate(in);  // connected, fitted
    layout.SetLock1To1Max(true, in);
    EXPECT_TRUE(layout.ViewportMode());
    // Larger than the area both ways: the panel keeps the area and draws the middle part.
    EXPECT_EQ(layout.Panel(), (TLayoutRect{0, 0, 1000, 800}));
    EXPECT_EQ(layout.Viewport(), (TPanelViewport{true, 1.0, 460, 140}));
    EXPECT_EQ(layout.HScroll().range, 1920);
    EXPECT_EQ(layout.VScroll().position, 140);
    EXPECT_EQ(layout.ZoomPercent(1920), 100);

    // PanelMoves counts changes of the panel's bounds; recalculating with the same input must
    // leave both the count and the pan offset alone.
    const int moves = layout.PanelMoves();
    layout.Calculate(in);
    EXPECT_EQ(layout.PanelMoves(), moves) << "same bounds must not move the panel";
    EXPECT_EQ(layout.Viewport().panX, 460) << "the scroll position is kept";

    // A live pan touches only the viewport; ending it hands the place to the scroll bars.
    layout.Pan(5000, -20);
    EXPECT_TRUE(layout.PanLive());
    EXPECT_EQ(layout.Viewport(), (TPanelViewport{true, 1.0, 920, 0}));
    EXPECT_EQ(layout.HScroll().position, 460);
    layout.EndLivePan();
    EXPECT_EQ(layout.HScroll().position, 920);
    EXPECT_EQ(layout.VScroll().position, 0);
    EXPECT_EQ(layout.PanelMoves(), moves);

    // Without the viewport setting the panel is as large as the whole picture and scrolls.
    TPictureLayout plain(false);
    plain.Calculate(in);
    plain.SetLock1To1Max(true, in);
    EXPECT_FALSE(plain.ViewportMode());
    EXPECT_EQ(plain.Panel(), (TLayoutRect{-460, -140, 1920, 1080}));
}

// One zoom step from 1.0 gives 1.1. A new 900x700 picture still fits 1000x800 at 1:1, so the zoom
// drops to 1.0 and the picture is centred at (1000-900)/2 = 50, (800-700)/2 = 50; a 1920x1080
// picture does not fit, so the layout leaves 1:1 mode and fits it to the 1000 width.
TEST(PictureLayout, NewRemoteSizeInZoomMode) {
    TPictureLayout layout(true);
    TLayoutInput in = Connected(800, 600, 1000, 800);
    layout.SetLock1To1Max(true, in);
    layout.ZoomStep(+1, 500, 400, in);
    ASSERT_TRUE(layout.Lock1To1Max());
    ASSERT_DOUBLE_EQ(layout.Zoom(), 1.1);

    in.pictureW = 900;  // still fits at 1:1: back to 1.0, centred
    in.pictureH = 700;
    layout.Calculate(in);
    EXPECT_TRUE(layout.Lock1To1Max());
    EXPECT_DOUBLE_EQ(layout.Zoom(), 1.0);
    EXPECT_EQ(layout.Panel(), (TLayoutRect{50, 50, 900, 700}));

    in.pictureW = 1920;  // does not fit: fit mode
    in.pictureH = 1080;
    layout.Calculate(in);
    EXPECT_FALSE(layout.Lock1To1Max());
    EXPECT_FALSE(layout.ViewportMode());
    EXPECT_EQ(layout.Panel().width, 1000);
}

TEST(PictureLayout, ZoomOutStepsDownToTheFitFactorAndLeavesZoomMode) {
    TPictureLayout layout(true);
    // The fit factor is the smaller of 1000/2500 = 0.4 and 600/1250 = 0.48.
    TLayoutInput in = Connected(2500, 1250, 1000, 600);  // fit = min(0.4, 0.48) = 0.4
    ASSERT_DOUBLE_EQ(TPictureLayout::FitFactor(in), 0.4);
    layout.Calculate(in);
    layout.SetLock1To1Max(true, in);
    std::vector<double> seen;
    while (layout.Lock1To1Max()) {
        ASSERT_TRUE(layout.ZoomStep(-1, 500, 300, in));
        seen.push_back(layout.Zoom());
        // Stops the test should the layout never leave zoom mode.
        ASSERT_LT(seen.size(), 10u);
    }
    // Zooming out goes through the fixed steps down to 0.5, then lands on the fit factor 0.4
    // instead of going below it, and reaching it leaves zoom mode.
    EXPECT_EQ(seen, (std::vector<double>{0.9, 0.8, 0.75, 0.67, 0.5, 0.4}));
    EXPECT_EQ(layout.Panel().width, 1000);  // fitted again
    EXPECT_FALSE(layout.ZoomStep(-1, 500, 300, in)) << "nothing below the fit factor";
}

// Steps past 2.0 are limited by the zoomed picture's width: the 2D panel without a viewport allows
// 8192 pixels, so a 3840-wide picture stops at 8192/3840 = 2.13; with a viewport or OpenGL the
// limit is 16000 pixels, so 2.5 is allowed, as it is for 1920 in every mode.
TEST(PictureLayout, ZoomInIsCappedBySizeAndBy3x) {
    struct Case {
        bool viewportSetting, openGL;
        int remoteW;
        double expected;
    } cases[] = {
        {false, false, 3840, 8192.0 / 3840},  // 2D without viewport: 8192 pixels
        {true, false, 3840, 2.5},             // viewport: 16000 pixels allow 2.5
        {false, true, 3840, 2.5},             // OpenGL: likewise
        {false, false, 1920, 2.5},
    };
    for (const auto& c : cases) {
        TPictureLayout layout(c.viewportSetting);
        TLayoutInput in = Connected(c.remoteW, c.remoteW * 9 / 16, 1000, 600);
        in.panelOpenGL = c.openGL;
        layout.Calculate(in);
        layout.SetLock1To1Max(true, in);
        // Compares against 1.99 rather than 2.0 so rounding in the steps cannot add an extra step.
        while (layout.Zoom() < 1.99)
            ASSERT_TRUE(layout.ZoomStep(+1, 500, 300, in));
        ASSERT_DOUBLE_EQ(layout.Zoom(), 2.0);
        layout.ZoomStep(+1, 500, 300, in);
        EXPECT_NEAR(layout.Zoom(), c.expected, 1e-9) << c.remoteW << " vp " << c.viewportSetting;
    }
    TPictureLayout layout(true);
    TLayoutInput in = Connected(1000, 500, 1000, 600);
    layout.SetLock1To1Max(true, in);
    // Twenty steps on a small picture show that 3.0 is the highest zoom whatever the size.
    for (int i = 0; i < 20; ++i)
        layout.ZoomStep(+1, 0, 0, in);
    EXPECT_DOUBLE_EQ(layout.Zoom(), 3.0);
}

TEST(PictureLayout, TheRemotePointUnderTheAnchorStaysUnderIt) {
    for (bool viewport : {true, false}) {
        TPictureLayout layout(viewport);
        TLayoutInput in = Connected(1920, 1080, 1000, 700);
        layout.Calculate(in);
        const int ax = 730, ay = 350;
        // Converts a panel point to picture coordinates using the content rectangle and its scale,
        // so the same picture point can be checked after each step.
        auto remoteAt = [&](int x, int y) {
            const TLayoutRect c = layout.Content();
            const double f = static_cast<double>(c.width) / in.pictureW;
            return std::make_pair((x - c.left) / f, (y - c.top) / f);
        };
        const auto before = remoteAt(ax, ay);
        for (int step = 0; step < 6; ++step) {
            ASSERT_TRUE(layout.ZoomStep(+1, ax, ay, in));
            const auto now = remoteAt(ax, ay);
            // The picture point under the anchor (730,350) may move by at most 1.5 picture pixels
            // in each of six steps, with and without the viewport.
            EXPECT_NEAR(now.first, before.first, 1.5) << "step " << step << " vp " << viewport;
            EXPECT_NEAR(now.second, before.second, 1.5) << "step " << step << " vp " << viewport;
        }
        // The check reports a zoom change the first time after zooming and nothing on the next
        // call.
        EXPECT_TRUE(layout.ZoomChangedCheck(true, 1920, 1080));
        EXPECT_FALSE(layout.ZoomChangedCheck(true, 1920, 1080));
    }
}

// A small stand-in for the control around the gestures: the mouse, the right button, what is sent.
struct Gestures : ::testing::Test {
    // The layout uses the viewport setting; held says whether the right button is down, scrX and
    // scrY are the screen position used to measure travel, and cliX and cliY the client position.
    TPictureLayout layout{true};
    bool held = false;
    int scrX = 100, scrY = 100, cliX = 500, cliY = 300;
    std::vector<std::string> sent;
    int cursorShows = 0, cursorRestores = 0;
    // The hooks in order: button held, screen position, client position, send a press or release
    // with its point, show or restore the pan cursor; the last two numbers are the travel allowed
    // before a press counts as a drag.
    TRightButtonGestures rb{
        layout,
        TRightButtonHooks{[this] { return held; }, [this](int& x, int& y) { x = scrX, y = scrY; },
                          [this](int& x, int& y) { x = cliX, y = cliY; },
                          [this](bool, bool down, int fx, int fy) {
                              sent.push_back(std::string(down ? "down " : "up ") +
                                             std::to_string(fx) + "," + std::to_string(fy));
                          },
                          [this](bool on) { ++(on ? cursorShows : cursorRestores); }, 4, 4}};
    TLayoutInput in = Connected(1920, 1080, 1000, 700);
    // Each test starts from a fitted, connected layout.
    void SetUp() override { layout.Calculate(in); }
};

TEST_F(Gestures, AClickIsHeldBackThenSentAsPressAndRelease) {
    held = true;
    EXPECT_TRUE(rb.MouseDown(true, 10, 20, in));
    EXPECT_TRUE(sent.empty());
    // Two pixels of travel stay within the allowed 4, so the press remains deferred and nothing is
    // sent.
    scrX += 2;  // within the drag size
    EXPECT_FALSE(rb.MouseMove(12, 20, in));
    EXPECT_EQ(rb.State(), TVRTCRightBtnState::rbDeferred);
    held = false;
    // The release sends the held press at its own point (10,20) and then the release at (12,21).
    EXPECT_TRUE(rb.MouseUp(true, 12, 21));
    EXPECT_EQ(sent, (std::vector<std::string>{"down 10,20", "up 12,21"}));
    EXPECT_EQ(rb.State(), TVRTCRightBtnState::rbIdle);
}

TEST_F(Gestures, ADragOnAFittedPictureGoesToTheHost) {
    held = true;
    rb.MouseDown(true, 10, 20, in);
    // Ten pixels exceed the allowed travel on a fitted picture, so the press is sent and the drag
    // belongs to the host.
    scrX += 10;
    EXPECT_FALSE(rb.MouseMove(30, 20, in)) << "the panel sends the move itself";
    EXPECT_EQ(rb.State(), TVRTCRightBtnState::rbSent);
    EXPECT_EQ(sent, (std::vector<std::string>{"down 10,20"}));
    EXPECT_FALSE(rb.MouseUp(true, 30, 20)) << "the panel sends the release";
    // A button that went up outside the window: the next move releases it on the host.
    rb.MouseDown(true, 1, 1, in);
    scrX += 10;
    rb.MouseMove(2, 2, in);
    // The button is no longer held on the next move, so a release is sent at that move's point.
    held = false;
    rb.MouseMove(7, 8, in);
    EXPECT_EQ(sent.back(), "up 7,8");
    EXPECT_EQ(rb.State(), TVRTCRightBtnState::rbIdle);
}

TEST_F(Gestures, ADragOnAZoomedPicturePansAndTheWheelZoomsAtTheMouse) {
    layout.SetLock1To1Max(true, in);
    const int startX = layout.HScroll().position;
    held = true;
    rb.MouseDown(true, 10, 20, in);
    // Moving the screen point by -50 pans the picture by +50, so the picture follows the hand.
    scrX -= 50;
    scrY -= 30;
    EXPECT_TRUE(rb.MouseMove(0, 0, in));
    EXPECT_EQ(rb.State(), TVRTCRightBtnState::rbZoom);
    EXPECT_EQ(layout.Viewport().panX, startX + 50);
    EXPECT_EQ(cursorShows, 1);
    // The wheel while the right button is down zooms locally, 1.0 to 1.1, and the gesture consumes
    // it.
    EXPECT_TRUE(rb.MouseWheel(120, in));
    EXPECT_DOUBLE_EQ(layout.Zoom(), 1.1);
    EXPECT_EQ(cursorShows, 1) << "the pan cursor is shown once per gesture";
    held = false;
    EXPECT_TRUE(rb.MouseUp(true, 0, 0));
    EXPECT_EQ(cursorRestores, 1);
    EXPECT_TRUE(sent.empty()) << "panning and zooming send nothing to the host";
    // The wheel without a right press is a normal wheel frame.
    EXPECT_FALSE(rb.MouseWheel(120, in));
    // Without a known remote size the press is not taken.
    TLayoutInput unknown = in;
    // A picture width of 0 means no known remote size, so the gesture refuses the press.
    unknown.pictureW = 0;
    EXPECT_FALSE(rb.MouseDown(true, 1, 1, unknown));
}

}  // namespace
}  // namespace orvane
