// The main window built whole (widgets, session, pipe link) on Qt's offscreen
// platform: every button it shows runs a command, and a notice the parent
// sends is shown without holding up the link that brought it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QToolButton>

#include <cstdlib>

#include "app/settings.h"
#include "tests/support/temp_dir.h"
#include "ui/desktop_view.h"
#include "ui/message_form.h"
#include "ui/side_menu.h"

namespace orvane {
namespace {

class MainWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        // The pipe's socket and the logs go to this test's own folder.
        setenv("XDG_RUNTIME_DIR", _runtime.path().c_str(), 1);
        GV_LogPath = _logs.dir();
        _view = std::make_unique<TDesktopView>();
        // This test plays the parent: the wait for its HELLO ends here.
        _view->Session().SetRTCViewer();
    }
    void TearDown() override { _view.reset(); }

    test::TempDir _runtime, _logs;
    std::unique_ptr<TDesktopView> _view;
};

TEST_F(MainWindow, EveryMenuAndPopOutButtonRunsACommand) {
    // A button without a row in the command table would do nothing when clicked.
    int buttons = 0;
    for (QWidget* panel : _view->findChildren<QWidget*>()) {
        if (!qobject_cast<TSideMenu*>(panel) && !qobject_cast<TPopOut*>(panel))
            continue;
        for (QToolButton* b : panel->findChildren<QToolButton*>()) {
            if (b->objectName().isEmpty())
                continue;
            ++buttons;
            EXPECT_TRUE(_view->HandlesCommand(b->objectName())) << b->objectName().toStdString();
        }
    }
    // Three side menus and two pop-outs.
    EXPECT_GE(buttons, 30);
    EXPECT_FALSE(_view->HandlesCommand("noSuchButton"));
}

TEST_F(MainWindow, AParentsNoticeIsShownWithoutBlocking) {
    // Returns at once (a modal box would wait here for the operator).
    _view->Session().ShowMessageBox(TMsgBoxKind::Warning, "Notice", "The host is busy");
    const auto forms = QApplication::topLevelWidgets();
    int shown = 0;
    for (QWidget* w : forms)
        if (auto* form = qobject_cast<TMessageForm*>(w); form && form->isVisible())
            ++shown;
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace orvane
