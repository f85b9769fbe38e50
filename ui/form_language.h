#pragma once
// Translating a window: every labelled widget takes its text from the
// window's section of the language table (by object name), its tooltip
// from the window's "_HINTS" section; and a font family for the whole tree.

#include <QWidget>
#include <string>

namespace orvane {

void LF_LoadFormLanguage(QWidget* form);
void LF_ModifyFontsFor(QWidget* control, const std::string& fontName);

}  // namespace orvane
