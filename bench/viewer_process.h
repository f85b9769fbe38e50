#pragma once
// One session of a real orvane-viewer program, as the parent starts it: on an
// X display, against orvane-host on loopback, measured from outside. The
// viewer's processor time comes from /proc; the pictures it puts on the
// screen are counted with the X damage extension (the viewer's window drawn
// again, in part or whole), so two builds of the viewer are measured the same
// way whatever their code.

#include <string>
#include <vector>

namespace orvane::bench {

struct TViewerRun {
    bool ok = false;
    std::string error;
    double cpuPercent = 0;  // of one core
    double paintedPerSecond = 0;
};

// Runs orvane-host (`hostCommand`, a shell command) and the viewer program
// `viewer` through the parent program on `display`, with `hello` as extra HELLO
// keys ("key=value"); after `warmUp` seconds measures `measureSeconds` seconds.
// The viewer loads the engine found in `engineDir`.
TViewerRun RunViewerProgram(const std::string& parentProgram, const std::string& viewer,
                            const std::string& engineDir, const std::string& hostCommand,
                            const std::string& display, const std::vector<std::string>& hello,
                            int warmUp, int measureSeconds);

}  // namespace orvane::bench
