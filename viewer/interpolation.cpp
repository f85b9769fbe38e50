#include "viewer/interpolation.h"

#include "app/cmdline.h"
#include "app/lang.h"

namespace orvane {

TInterpolation ReadInterpolation(const std::string& iniPath) {
    TInterpolation s;
    if (const auto mode = GF_IniValue(iniPath, "Rendering", "InterpolationMode")) {
        s.mode = StrToIntDef(*mode, 5);
        s.automatic = false;  // a mode given is the mode used
    } else if (const auto automatic = GF_IniValue(iniPath, "Rendering", "AutoInterpolation")) {
        // A number: 0 is off, any other on; anything else keeps the default.
        s.automatic = StrToIntDef(*automatic, 1) != 0;
    }
    if (s.mode < 0 || s.mode > 7)
        s.mode = 5;
    return s;
}

bool SmoothScaling(const TInterpolation& s, double zoom) {
    if (s.automatic && zoom > 1.001)
        return true;
    return s.mode != 0;
}

}  // namespace orvane
