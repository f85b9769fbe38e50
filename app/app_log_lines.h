#pragma once
// Lines of the program log written at start-up and at the end that tests wait for or
// look up: each is written from here, so a reworded line changes both ends at once.

namespace orvane::app_lines {

inline constexpr const char* kDevice = "[GF_SetGlobalvars] device ";  // then the device
inline constexpr const char* kLanguage =
    "[TDesktopView.FormCreate] HookLanguage ";  // then its name
inline constexpr const char* kLanguageFileMissing = "[GF_LoadLanguageIniFromFile] File not found: ";
inline constexpr const char* kLanguageFileError = "[GF_LoadLanguageIniFromFile] Error loading ";
// After "[TDesktopView] " and the signal's name.
inline constexpr const char* kClosingOnSignal = " received: closing the session";

}  // namespace orvane::app_lines
