#pragma once
// The operator's keyboard as a Windows host understands it: the session's XKB
// keymap (libxkbcommon) answers which Windows virtual key a Linux key is, which
// character a key gives under the current modifiers, whether it is a dead key,
// and which Windows layout identifier and DOS keyboard code the layout has.
// Translation never changes the tracked state, so a pending dead key stays
// pending whatever is asked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct xcb_connection_t;

namespace orvane {

// What a key gives. At most one of `ch`, `dead` and `noChar` is set; none of
// them when the key cannot be translated (two characters, an unknown key).
struct TKeyTranslation {
    char32_t ch = 0;     // the character
    char32_t dead = 0;   // the spacing accent of a dead key
    bool altGr = false;  // found on the AltGr level
    bool noChar = false;
};

// One row of the evdev table.
struct TKeyPosition {
    int scan = 0;
    int vk = 0;
    int vkNumLockOff = 0;  // keypad keys only
};

class TKeyboardLayout {
  public:
    // From XKB names ("fr", "ch" with variant "fr", "fr,us" for two groups).
    static std::unique_ptr<TKeyboardLayout> FromNames(const std::string& layout,
                                                      const std::string& variant = {},
                                                      const std::string& options = {});
    // The keymap of the X server's core keyboard and its rule names. Null when
    // the server has no XKB.
    static std::unique_ptr<TKeyboardLayout> FromX11(xcb_connection_t* connection);
    // From a keymap in XKB text, as a Wayland compositor hands it to its clients. Such a
    // keymap names its groups only by description ("French (Switzerland)"): the layout
    // and variant names come from the XKB rules' list of layouts (evdev.lst). Null when
    // the text does not compile.
    static std::unique_ptr<TKeyboardLayout> FromKeymapText(const std::string& text);
    // The layout and variant that `rulesList` (the text of an XKB rules .lst file) gives
    // `description`; false when it lists no such layout.
    static bool LayoutOfDescription(const std::string& description, const std::string& rulesList,
                                    std::string& layout, std::string& variant);
    ~TKeyboardLayout();

    // Follows a key as it goes down or up (X key codes: evdev + 8).
    void UpdateKey(uint32_t xkeycode, bool down);
    // Takes the modifiers and group of an X event's state field, which is
    // authoritative for lock keys pressed before the viewer had focus.
    void SetXState(uint32_t xstate);

    // Windows codes of a key in the current group; 0 when not a known key.
    int VirtualKey(uint32_t xkeycode) const;
    int ScanCode(uint32_t xkeycode) const;
    // The key that gives a virtual key in the current group; 0 when none.
    uint32_t KeyOf(int vk) const;
    // True when the key works as AltGr (level 3) in the current group.
    bool IsAltGr(uint32_t xkeycode) const;

    // The system path's translation: Ctrl and Alt never count, the AltGr level
    // is tried first when `ctrlAltHeld`.
    TKeyTranslation Translate(int vk, bool ctrlAltHeld) const;
    // The classic path's character with every held modifier, Ctrl included;
    // 0 when the key gives no single character belonging to that key.
    char32_t TranslateClassic(int vk) const;
    // The virtual key whose key gives `ch` in the current group; 0 when none.
    int VirtualKeyOfChar(char32_t ch) const;

    // Windows layout identifier of the current group ("0000040C").
    std::string LayoutName() const;
    // Its DOS keyboard code, upper-cased; empty when there is none.
    std::string DosCode() const;
    // XKB name of the current group ("fr", "ch(fr)").
    std::string XkbName() const;
    uint32_t Group() const;

    // The data tables, for tests and tools.
    static const TKeyPosition* Position(int evdev);
    static std::string KlidForXkb(const std::string& layout, const std::string& variant);
    static std::string DosCodeForKlid(const std::string& klid);

  private:
    TKeyboardLayout(xkb_context* ctx, xkb_keymap* keymap, std::vector<std::string> layouts,
                    std::vector<std::string> variants);
    void BuildVirtualKeys();
    uint32_t SymAt(xkb_state* s, uint32_t kc) const;

    xkb_context* _ctx = nullptr;
    xkb_keymap* _keymap = nullptr;
    xkb_state* _state = nullptr;
    std::vector<std::string> _layouts, _variants;
    uint32_t _level3Mask = 0, _ctrlMask = 0, _altMask = 0, _numMask = 0;
    // [group][xkeycode] -> virtual key
    std::vector<std::vector<int>> _vk;
};

}  // namespace orvane
