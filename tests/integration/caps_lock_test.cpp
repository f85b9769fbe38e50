// The local Caps Lock through XKB on a real X server: set, read back, and
// nothing without an X display.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/support/xvfb.h"
#include "ui/caps_lock.h"

namespace orvane {
namespace {

TEST(CapsLock, SetAndReadOnAnXServer) {
    test::Xvfb x;
    ASSERT_TRUE(x.Started());
    qputenv("DISPLAY", x.Display().c_str());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int argc = 1;
    char name[] = "caps_lock_test";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    ASSERT_EQ(LocalCapsLock(), std::optional<bool>(false));
    ASSERT_TRUE(SetLocalCapsLock(true));
    EXPECT_EQ(LocalCapsLock(), std::optional<bool>(true));
    ASSERT_TRUE(SetLocalCapsLock(false));
    EXPECT_EQ(LocalCapsLock(), std::optional<bool>(false));
}

TEST(CapsLock, NoXDisplayNoLock) {
    // No application at all: nothing to read or set, and no crash.
    EXPECT_EQ(LocalCapsLock(), std::nullopt);
    EXPECT_FALSE(SetLocalCapsLock(true));
}

}  // namespace
}  // namespace orvane
