#include "host/input_injector.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace orvane {

unsigned long KeysymForVirtualKey(int vk) {
    if (vk >= 'A' && vk <= 'Z') return XK_a + (vk - 'A');
    if (vk >= '0' && vk <= '9') return XK_0 + (vk - '0');
    if (vk >= 0x70 && vk <= 0x7B) return XK_F1 + (vk - 0x70);
    switch (vk) {
        case 0x08: return XK_BackSpace;
        case 0x09: return XK_Tab;
        case 0x0D: return XK_Return;
        case 0x10: return XK_Shift_L;
        case 0x11: return XK_Control_L;
        case 0x12: return XK_Alt_L;
        case 0x1B: return XK_Escape;
        case 0x20: return XK_space;
        case 0x21: return XK_Page_Up;
        case 0x22: return XK_Page_Down;
        case 0x23: return XK_End;
        case 0x24: return XK_Home;
        case 0x25: return XK_Left;
        case 0x26: return XK_Up;
        case 0x27: return XK_Right;
        case 0x28: return XK_Down;
        case 0x2D: return XK_Insert;
        case 0x2E: return XK_Delete;
        case 0x5B: return XK_Super_L;
        default: return 0;
    }
}

TInputInjector::TInputInjector(const std::string& display) {
    _display = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    int event = 0, error = 0, major = 0, minor = 0;
    if (_display && !XTestQueryExtension(_display, &event, &error, &major, &minor)) {
        XCloseDisplay(_display);
        _display = nullptr;
    }
}

TInputInjector::~TInputInjector() {
    if (_display) XCloseDisplay(_display);
}

bool TInputInjector::Inject(const TTextFrame& f) {
    if (!_display) return false;
    const std::string& kind = f.Command();
    const std::string& action = f.Field(2);
    if (kind == "Mouse") {
        const int x = f.IntField(3, 0), y = f.IntField(4, 0);
        if (action == "Move") {
            XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
        } else if (action == "Down" || action == "Up") {
            const std::string& b = f.Field(5);
            const unsigned button = b == "Right" ? 3 : b == "Middle" ? 2 : 1;
            XTestFakeMotionEvent(_display, -1, x, y, CurrentTime);
            XTestFakeButtonEvent(_display, button, action == "Down", CurrentTime);
        } else if (action == "Wheel") {
            const int delta = f.IntField(5, 0);
            const unsigned button = delta > 0 ? 4 : 5;
            for (int i = 0; i < std::max(1, std::abs(delta) / 120); ++i) {
                XTestFakeButtonEvent(_display, button, True, CurrentTime);
                XTestFakeButtonEvent(_display, button, False, CurrentTime);
            }
        } else {
            return false;
        }
    } else if (kind == "Key" || kind == "KeySTD" || kind == "KeySPE" || kind == "KeySYS" ||
               kind == "KeyLNG") {
        if (action != "Down" && action != "Up") return false;
        const unsigned long sym = KeysymForVirtualKey(f.IntField(3, 0));
        const KeyCode code = sym ? XKeysymToKeycode(_display, sym) : 0;
        if (!code) return false;
        XTestFakeKeyEvent(_display, code, action == "Down", CurrentTime);
    } else {
        return false;
    }
    XFlush(_display);
    return true;
}

}  // namespace orvane
