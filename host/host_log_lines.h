#pragma once
// Lines the reference host writes that tests wait for: each is written from here, so
// a reworded line changes both ends at once.

namespace orvane::host_lines {

// On standard error, one per step of a hostile script, then the step's name.
inline constexpr const char* kHostileStep = "orvane-host: hostile ";

}  // namespace orvane::host_lines
