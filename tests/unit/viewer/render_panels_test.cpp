#include "viewer/render_panels.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace orvane {
namespace {

TEST(FitRect, KeepsProportionsAndCentres) {
    struct {
        QSize picture, panel;
        QRect expected;
    } cases[] = {
        {{1280, 720}, {1024, 576}, {0, 0, 1024, 576}},
        {{1280, 720}, {1024, 640}, {0, 32, 1024, 576}},
        {{1024, 768}, {1024, 576}, {128, 0, 768, 576}},
        {{640, 360}, {1280, 720}, {0, 0, 1280, 720}},
        {{0, 0}, {100, 100}, {}},
        {{100, 100}, {0, 0}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(FitRect(c.picture, c.panel), c.expected) << c.picture.width();
}

TEST(RenderPanelProxy, StartsWithTheTwoDPanelAndKeepsTheStoreAcrossSwitches) {
    TRenderPanelProxy proxy;
    EXPECT_EQ(proxy.RenderingMode(), rmDirect2D);
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    proxy.Store().SetImage(image);
    proxy.Store().SetStatus(Connected, "");
    proxy.SwitchRenderMode(rmDirect2D);  // already there: nothing happens
    proxy.SwitchRenderMode(rmOpenGL);    // OpenGL, or the 2D panel when it cannot start
    EXPECT_EQ(proxy.Store().Image().pixelColor(1, 1), QColor(Qt::red));
    proxy.SwitchRenderMode(rmDirect2D);
    EXPECT_EQ(proxy.RenderingMode(), rmDirect2D);
    EXPECT_EQ(proxy.Store().Status(), Connected);
    EXPECT_EQ(RenderingModeFromText("RenderOpenGL"), rmOpenGL);
    EXPECT_EQ(RenderingModeFromText("RenderD2D"), rmDirect2D);
    EXPECT_EQ(RenderingModeFromText("anything"), rmDirect2D);
}

}  // namespace
}  // namespace orvane

int main(int argc, char** argv) {
    // Test discovery runs without a display too.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
