#pragma once
// Translating a window: every labelled widget (label, button, check box or
// switch, group, menu, input placeholder) and every menu item (action) takes
// its text from the window's section of the language table (by object name),
// its tooltip from the window's "_HINTS" section; and a font family for the
// whole tree. Each window calls it on itself when it is made.

#include <QWidget>
#include <string>

namespace orvane {

void LF_LoadFormLanguage(QWidget* form);
void LF_ModifyFontsFor(QWidget* control, const std::string& fontName);

}  // namespace orvane
