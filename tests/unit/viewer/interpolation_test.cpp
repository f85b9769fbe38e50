#include "viewer/interpolation.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

// The two keys of sConf.ini and what they make of a picture shown smaller,
// at its size and enlarged.
TEST(Interpolation, KeysAndScaling) {
    struct Case {
        const char* ini;  // nullptr: no file
        int mode;
        bool automatic;
        bool smoothSmaller, smoothEnlarged;
    } cases[] = {
        {nullptr, 5, true, true, true},
        {"[Rendering]\nViewport=0\n", 5, true, true, true},
        {"[Rendering]\nInterpolationMode=0\n", 0, false, false, false},  // a mode turns auto off
        {"[Rendering]\nInterpolationMode=0\nAutoInterpolation=1\n", 0, false, false, false},
        {"[Rendering]\nAutoInterpolation=0\n", 5, false, true, true},
        {"[Rendering]\nInterpolationMode=9\n", 5, false, true, true},  // above 7: 5
        {"[Rendering]\nInterpolationMode=-2\n", 5, false, true, true},
        {"[Rendering]\nInterpolationMode=1\n", 1, false, true, true},
        {"[Rendering]\nAutoInterpolation=yes\n", 5, true, true, true},
        {"[Other]\nInterpolationMode=0\n", 5, true, true, true},
    };
    for (const Case& c : cases) {
        test::TempDir tmp;
        const std::string path = tmp.dir() + "sConf.ini";
        if (c.ini)
            test::WriteFile(path, c.ini);
        const TInterpolation s = ReadInterpolation(path);
        SCOPED_TRACE(c.ini ? c.ini : "no file");
        EXPECT_EQ(s.mode, c.mode);
        EXPECT_EQ(s.automatic, c.automatic);
        EXPECT_EQ(SmoothScaling(s, 0.5), c.smoothSmaller);
        EXPECT_EQ(SmoothScaling(s, 2.0), c.smoothEnlarged);
    }
    // Nearest neighbour with automatic interpolation: only up to 0.1 % enlarged.
    const TInterpolation nearestAuto{0, true};
    EXPECT_FALSE(SmoothScaling(nearestAuto, 1.001));
    EXPECT_TRUE(SmoothScaling(nearestAuto, 1.002));
}

}  // namespace
}  // namespace orvane
