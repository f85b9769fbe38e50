#pragma once
// The side menu over the right edge of the picture: one column of command
// buttons for the host's kind of device, plus the two pop-outs it opens
// (remote maintenance, screen view adjustment). The widgets only report
// which command was chosen; the window decides what it does.

#include <QFrame>
#include <QHash>
#include <QToolButton>

#include <string>

#include "ui/session_rules.h"

namespace orvane {

// Fixed sizes, so that the menu sits where a hand (or a test) expects it.
inline constexpr int kButtonSize = 40;
inline constexpr int kPopOutButtonHeight = 32;

// A small floating panel of text buttons next to the side menu.
class TPopOut : public QFrame {
    Q_OBJECT
  public:
    TPopOut(QWidget* parent, const char* objectName);
    QToolButton* AddButton(const char* objectName, const std::string& text, const char* icon);
    // Shows it at `topRight` (its right edge, top) or hides it when it is showing.
    void Toggle(QPoint topRight);

  signals:
    void triggered(const QString& objectName);
};

class TSideMenu : public QFrame {
    Q_OBJECT
  public:
    TSideMenu(QWidget* parent, TSideMenuKind kind);

    TSideMenuKind Kind() const { return _kind; }
    // The button with this object name (the command's name), or null.
    QToolButton* Button(const QString& objectName) const { return _buttons.value(objectName); }
    void SetHint(const QString& objectName, const std::string& hint);
    void SetButtonVisible(const QString& objectName, bool visible);

  signals:
    void triggered(const QString& objectName);

  private:
    QToolButton* Add(const char* objectName, const char* icon, const std::string& hint);

    TSideMenuKind _kind;
    QHash<QString, QToolButton*> _buttons;
};

// The command names shared by the three menus (the twins of each button on
// the mobile menus carry suffixes; `CommandOf` strips them).
QString CommandOf(const QString& objectName);

}  // namespace orvane
