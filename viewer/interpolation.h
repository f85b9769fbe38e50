#pragma once
// How the picture is resampled when it is shown at another size, from
// sConf.ini beside the program, section "Rendering": "InterpolationMode" (0 to
// 7, default 5; above 7 reads as 5) and "AutoInterpolation" (default on), which
// only counts when no mode is given. Mode 0 is nearest neighbour; every other
// mode smooths (the panels have one smoothing filter). With automatic
// interpolation a picture enlarged by more than 0.1 % is always smoothed.

#include <string>

namespace orvane {

struct TInterpolation {
    int mode = 5;
    bool automatic = true;
};

// The settings in `iniPath`; the defaults when the file or a key is missing.
TInterpolation ReadInterpolation(const std::string& iniPath);

// Whether a picture shown at `zoom` is smoothed (false: nearest neighbour).
bool SmoothScaling(const TInterpolation& settings, double zoom);

}  // namespace orvane
