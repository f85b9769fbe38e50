#pragma once
// Test aids that make the host's video behave as a broken or hostile host, or
// a phone, would: a run of frames larger than any viewer should take, and a
// stream whose frames the viewer must turn to show them upright.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct THostileVideoOptions {
    int oversizedWidth = 0, oversizedHeight = 0;  // 0: none
    int oversizedFrames = 15;  // pushed once the viewer is connected, before the real screen
    int rotation = 0;          // 0, 90, 180 or 270 degrees clockwise
};

// "WxH" into width and height (each 1..16383, what VP8 and VP9 can carry); false otherwise.
bool ParseFrameSize(const std::string& text, int& width, int& height);

class THostileVideo {
  public:
    explicit THostileVideo(THostileVideoOptions options);

    struct TFrame {
        const uint8_t* pixels = nullptr;
        int width = 0, height = 0, stride = 0, rotation = 0;
    };
    // What goes out in place of the screen's picture (`pixels`, blue, green,
    // red, alpha rows `stride` apart); `connected`: the viewer is connected.
    // What it points to stays valid until the next call.
    TFrame Next(const uint8_t* pixels, int width, int height, int stride, bool connected);

  private:
    THostileVideoOptions _o;
    std::vector<uint8_t> _oversized;
    int _oversizedLeft;
};

}  // namespace orvane
