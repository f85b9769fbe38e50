// Errors of the engine, handed to the program as they happen so that it can
// log them whatever the engine log's level (see rtc_set_error_callback).
#pragma once

#include <string>

namespace kest {

void ReportError(const std::string& text);

}  // namespace kest
