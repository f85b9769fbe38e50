#pragma once
// Command-line options, written as  -name=value  (the value in double quotes
// when it holds blanks). The whole raw line, program path included, is cut at
// every '-' into pieces and each piece at every '='; the first piece whose
// name matches exactly gives the value. So a value ends at the next '-' or '='
// anywhere on the line, quotes vanish wherever they stand, and the first
// occurrence of an option wins.

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane {

// Linux hands a program its arguments one by one; the raw line is rebuilt as
// the program path and the arguments joined by single blanks.
void GF_SetCommandLine(int argc, const char* const* argv);
void GF_SetCommandLine(std::string rawLine);
const std::string& GF_CommandLine();

std::string GF_GetParamValue(std::string_view name);
int GF_GetParamValueInt(std::string_view name, int defaultValue);

// The same cutting rules on any line.
std::string ParamValueIn(std::string_view commandLine, std::string_view name);

// A whole decimal integer with an optional sign that fits in 32 bits;
// anything else gives `defaultValue`.
int StrToIntDef(std::string_view text, int defaultValue);
int64_t StrToInt64Def(std::string_view text, int64_t defaultValue);

// Removes leading and trailing blanks and control characters.
std::string TrimText(std::string_view text);

}  // namespace orvane
