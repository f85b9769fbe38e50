/*
 * Maps X keycodes of the local keyboard to Windows-style scan codes, virtual keys and typed
 * characters, using xkbcommon keymaps and four tab-separated tables compiled into the program. A
 * TKeyboardLayout is built from rule names, from the running X server or from keymap text, and it
 * owns an xkb context, a keymap and one tracked state. The constructor finds the modifier masks
 * and fills one virtual-key table per layout group. UpdateKey and SetXState keep the tracked state
 * current, and VirtualKey, Translate and TranslateClassic read it. Translation works on scratch
 * states, so the tracked state is never changed by a lookup.
 */
#include "platform/keyboard_layout.h"

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/split.h"

namespace orvane {

// The tables in platform/keyboard/*.tsv, compiled in by the build.
extern const char* const kEvdevToWindowsTable;
extern const char* const kXkbToKlidTable;
extern const char* const kKlidToDosTable;
extern const char* const kLayoutKeysTable;

namespace {

// Splits tab-separated text into rows of cells, skipping empty lines and lines that start with
// '#'. An empty cell between two tabs is kept, so column positions hold.
std::vector<std::vector<std::string>> Rows(const char* text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line);
        std::string cell;
        while (std::getline(cellsIn, cell, '\t'))
            cells.push_back(cell);
        rows.push_back(std::move(cells));
    }
    return rows;
}

// Holds the parsed tables. Every lookup reaches them through Tables(), which builds them on first
// use.
struct TTables {
    std::map<int, TKeyPosition> positions;  // by evdev code, in code order
    std::map<std::string, std::string> klids;
    std::map<std::string, std::string> dos;
    // By XKB name ("tr"): evdev code and virtual key of the keys the layout fixes.
    std::map<std::string, std::vector<std::pair<int, int>>> layoutKeys;

    TTables() {
        // A row needs four columns: the evdev code in decimal, then the scan code, the virtual key
        // and the Num Lock off key in hex, where '-' means none. Shorter rows are skipped.
        for (const auto& r : Rows(kEvdevToWindowsTable)) {
            if (r.size() < 4)
                continue;
            TKeyPosition p;
            p.scan = std::stoi(r[1], nullptr, 16);
            p.vk = std::stoi(r[2], nullptr, 16);
            p.vkNumLockOff = r[3] == "-" ? 0 : std::stoi(r[3], nullptr, 16);
            // A repeated evdev code keeps its last row.
            positions[std::stoi(r[0])] = p;
        }
        for (const auto& r : Rows(kXkbToKlidTable))
            if (r.size() >= 2)
                klids[r[0]] = r[1];
        for (const auto& r : Rows(kKlidToDosTable)) {
            if (r.size() < 2)
                continue;
            // The DOS code is stored upper-cased, so DosCodeForKlid returns capitals whatever case
            // the table uses.
            std::string code = r[1];
            for (char& c : code)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            dos[r[0]] = code;
        }
        for (const auto& r : Rows(kLayoutKeysTable))
            if (r.size() >= 3)
                layoutKeys[r[0]].emplace_back(std::stoi(r[1]), std::stoi(r[2], nullptr, 16));
    }
};

const TTables& Tables() {
    // A function-local static is built once, on the first call, and C++ makes that first build
    // thread-safe.
    static const TTables tables;
    return tables;
}

// X keycodes are evdev codes plus 8; for example, evdev 30 is X keycode 38.
constexpr uint32_t kEvdevOffset = 8;

// Keys of the typing block: their virtual key follows the character the
// layout puts on them, as on Windows.
bool InTypingBlock(int evdev) {
    return (evdev >= 2 && evdev <= 13) || (evdev >= 16 && evdev <= 27) ||
           (evdev >= 30 && evdev <= 41) || (evdev >= 43 && evdev <= 53) || evdev == 86 ||
           evdev == 89 || evdev == 124;
}

// Spare codes handed out in this order to a typing key whose own table code was already claimed by
// a character.
constexpr int kOemCodes[] = {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0,
                             0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE2, 0xC1};

// The spacing accent Windows reports for a dead key.
char32_t AccentOfDeadKey(xkb_keysym_t sym) {
    // A dead key not listed here gives 0.
    switch (sym) {
        case XKB_KEY_dead_circumflex:
            return 0x5E;
        case XKB_KEY_dead_grave:
            return 0x60;
        case XKB_KEY_dead_tilde:
            return 0x7E;
        case XKB_KEY_dead_diaeresis:
            return 0xA8;
        case XKB_KEY_dead_macron:
            return 0xAF;
        case XKB_KEY_dead_acute:
            return 0xB4;
        case XKB_KEY_dead_cedilla:
            return 0xB8;
        case XKB_KEY_dead_caron:
            return 0x2C7;
        case XKB_KEY_dead_breve:
            return 0x2D8;
        case XKB_KEY_dead_abovedot:
            return 0x2D9;
        case XKB_KEY_dead_abovering:
            return 0x2DA;
        case XKB_KEY_dead_ogonek:
            return 0x2DB;
        case XKB_KEY_dead_doubleacute:
            return 0x2DD;
        default:
            return 0;
    }
}

bool IsDeadKeysym(xkb_keysym_t sym) {
    // Every keysym in the range from the first to the last dead keysym counts as dead.
    return sym >= XKB_KEY_dead_grave && sym <= XKB_KEY_dead_longsolidusoverlay;
}

// Sets the modifiers of a scratch state, leaving the tracked state alone.
struct TScratch {
    xkb_state* s;
    explicit TScratch(xkb_keymap* k) : s(xkb_state_new(k)) {}
    ~TScratch() { xkb_state_unref(s); }
    // Sets the depressed, latched and locked modifiers, with the group as the locked layout. The
    // depressed and latched layout fields are zero.
    void Set(uint32_t dep, uint32_t lat, uint32_t lock, uint32_t group) {
        xkb_state_update_mask(s, dep, lat, lock, 0, 0, group);
    }
};

}  // namespace

const TKeyPosition* TKeyboardLayout::Position(int evdev) {
    const auto& p = Tables().positions;
    const auto it = p.find(evdev);
    // The pointer refers into the static table and stays valid for the program's life. An unknown
    // code gives null.
    return it == p.end() ? nullptr : &it->second;
}

std::string TKeyboardLayout::KlidForXkb(const std::string& layout, const std::string& variant) {
    const auto& k = Tables().klids;
    // A variant is tried first in the form layout(variant), for example de(x), and only then the
    // bare layout.
    if (!variant.empty()) {
        const auto it = k.find(layout + "(" + variant + ")");
        if (it != k.end())
            return it->second;
    }
    const auto it = k.find(layout);
    // A layout the table does not know is announced as US English: the host
    // still gets every character itself, only its own layout choice differs.
    return it == k.end() ? "00000409" : it->second;
}

std::string TKeyboardLayout::DosCodeForKlid(const std::string& klid) {
    const auto& d = Tables().dos;
    const auto it = d.find(klid);
    // A KLID missing from the table gives an empty string.
    return it == d.end() ? std::string() : it->second;
}

std::unique_ptr<TKeyboardLayout> TKeyboardLayout::FromNames(const std::string& layout,
                                                            const std::string& variant,
                                                            const std::string& options) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx)
        return nullptr;
    // Rules and model are fixed to evdev and pc105. Layout, variant and options may be
    // comma-separated lists, one entry per group.
    xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), options.c_str()};
    xkb_keymap* keymap = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(ctx);
        return nullptr;
    }
    // The comma lists are split so that group g reads _layouts[g] and _variants[g].
    return std::unique_ptr<TKeyboardLayout>(
        new TKeyboardLayout(ctx, keymap, SplitAt(layout, ','), SplitAt(variant, ',')));
}

std::unique_ptr<TKeyboardLayout> TKeyboardLayout::FromX11(xcb_connection_t* c) {
    if (!c)
        return nullptr;
    // Fails when the server has no usable XKB extension.
    if (!xkb_x11_setup_xkb_extension(
            c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return nullptr;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return nullptr;
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx)
        return nullptr;
    xkb_keymap* keymap =
        xkb_x11_keymap_new_from_device(ctx, c, device, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(ctx);
        return nullptr;
    }
    // The rule names the server was set up with: rules, model, layout,
    // variant, options, each ended by a NUL.
    std::vector<std::string> fields;
    const char atomName[] = "_XKB_RULES_NAMES";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof atomName - 1, atomName), nullptr);
    if (atom && atom->atom != XCB_ATOM_NONE) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        // Reads up to 1024 32-bit units of the property from the first screen's root window.
        xcb_get_property_reply_t* prop = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
        if (prop) {
            const char* data = static_cast<const char*>(xcb_get_property_value(prop));
            const int len = xcb_get_property_value_length(prop);
            std::string cur;
            // For example, evdev\0pc105\0us,de\0,\0\0 gives five fields. Trailing text with no NUL
            // after it is not pushed.
            for (int i = 0; i < len; ++i) {
                if (data[i] == '\0') {
                    fields.push_back(cur);
                    cur.clear();
                } else {
                    cur += data[i];
                }
            }
            // xcb replies are malloc'd, so free releases them.
            free(prop);
        }
    }
    free(atom);
    // Padding to five fields lets fields[2] and fields[3] be read even when the property is
    // missing or short; they are then empty strings.
    fields.resize(5);
    return std::unique_ptr<TKeyboardLayout>(
        new TKeyboardLayout(ctx, keymap, SplitAt(fields[2], ','), SplitAt(fields[3], ',')));
}

bool TKeyboardLayout::LayoutOfDescription(const std::string& description,
                                          const std::string& rulesList, std::string& layout,
                                          std::string& variant) {
    // "! layout" lines are "  name  description"; "! variant" lines "  name  layout: description".
    std::string section;
    size_t at = 0;
    while (at < rulesList.size()) {
        size_t end = rulesList.find('\n', at);
        if (end == std::string::npos)
            end = rulesList.size();
        const std::string line = rulesList.substr(at, end - at);
        at = end + 1;
        // A line starting with "! " opens a section. Only the layout and variant sections are
        // searched.
        if (line.rfind("! ", 0) == 0) {
            section = line.substr(2);
            continue;
        }
        if (section != "layout" && section != "variant")
            continue;
        const size_t nameStart = line.find_first_not_of(' ');
        if (nameStart == std::string::npos)
            continue;
        // A name with no text after it is skipped.
        const size_t nameEnd = line.find(' ', nameStart);
        if (nameEnd == std::string::npos)
            continue;
        const size_t textStart = line.find_first_not_of(' ', nameEnd);
        if (textStart == std::string::npos)
            continue;
        const std::string name = line.substr(nameStart, nameEnd - nameStart);
        std::string text = line.substr(textStart);
        if (section == "layout") {
            // A match in the layout section clears any variant from an earlier call.
            if (text == description) {
                layout = name;
                variant.clear();
                return true;
            }
            continue;
        }
        const size_t colon = text.find(": ");
        // Variant text has the form layout: description. For example, de: Something yields layout
        // de and this line's name as the variant.
        if (colon != std::string::npos && text.substr(colon + 2) == description) {
            layout = text.substr(0, colon);
            variant = name;
            return true;
        }
    }
    // When nothing matches, layout and variant are left as the caller passed them.
    return false;
}

std::unique_ptr<TKeyboardLayout> TKeyboardLayout::FromKeymapText(const std::string& text) {
    xkb_context* ctx = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (!ctx)
        return nullptr;
    xkb_keymap* keymap = xkb_keymap_new_from_string(ctx, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                    XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        xkb_context_unref(ctx);
        return nullptr;
    }
    // XKB_CONFIG_ROOT replaces the default rules folder when it is set and not empty.
    const char* root = std::getenv("XKB_CONFIG_ROOT");
    std::ifstream in(std::string(root && *root ? root : "/usr/share/X11/xkb") + "/rules/evdev.lst");
    std::string list;
    // The list is some tens of kilobytes; a larger file is not taken whole.
    list.resize(1 << 20);
    in.read(list.data(), static_cast<std::streamsize>(list.size()));
    // gcount trims the buffer to what was read. A missing file leaves the list empty, so every
    // group's name stays empty.
    list.resize(static_cast<size_t>(in.gcount()));
    std::vector<std::string> layouts, variants;
    // At most four groups are looked up.
    const xkb_layout_index_t groups =
        std::min<xkb_layout_index_t>(xkb_keymap_num_layouts(keymap), 4);
    for (xkb_layout_index_t g = 0; g < groups; ++g) {
        const char* name = xkb_keymap_layout_get_name(keymap, g);
        std::string layout, variant;
        // Keymap text carries only each group's descriptive name, so the XKB names are recovered
        // from the rules list. An unmatched group gets empty names.
        LayoutOfDescription(name ? name : "", list, layout, variant);
        layouts.push_back(layout);
        variants.push_back(variant);
    }
    return std::unique_ptr<TKeyboardLayout>(
        new TKeyboardLayout(ctx, keymap, std::move(layouts), std::move(variants)));
}

TKeyboardLayout::TKeyboardLayout(xkb_context* ctx, xkb_keymap* keymap,
                                 std::vector<std::string> layouts,
                                 std::vector<std::string> variants)
    : _ctx(ctx),
      _keymap(keymap),
      _state(xkb_state_new(keymap)),
      _layouts(std::move(layouts)),
      _variants(std::move(variants)) {
    // Gives the bit of a named modifier in this keymap, or 0 when the keymap lacks it.
    const auto mask = [&](const char* name) {
        const xkb_mod_index_t i = xkb_keymap_mod_get_index(_keymap, name);
        return i == XKB_MOD_INVALID ? 0u : 1u << i;
    };
    _ctrlMask = mask(XKB_MOD_NAME_CTRL);
    _altMask = mask(XKB_MOD_NAME_ALT);
    _numMask = mask(XKB_MOD_NAME_NUM);
    // Level 3 is whatever modifier the ISO_Level3_Shift key sets.
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(_keymap);
         kc <= xkb_keymap_max_keycode(_keymap) && !_level3Mask; ++kc) {
        const xkb_keysym_t* syms = nullptr;
        // Only level 0 of group 0 is checked, and the loop stops at the first key that yields a
        // mask.
        if (xkb_keymap_key_get_syms_by_level(_keymap, kc, 0, 0, &syms) == 1 &&
            syms[0] == XKB_KEY_ISO_Level3_Shift) {
            TScratch s(_keymap);
            // Pressing the key in a scratch state shows which modifier bits it sets.
            xkb_state_update_key(s.s, kc, XKB_KEY_DOWN);
            _level3Mask = xkb_state_serialize_mods(s.s, XKB_STATE_MODS_DEPRESSED);
        }
    }
    // Falls back to Mod5 when no key sets a level-3 modifier.
    if (!_level3Mask)
        _level3Mask = mask("Mod5");
    // Runs last because it needs _keymap and the layout names set above.
    BuildVirtualKeys();
}

TKeyboardLayout::~TKeyboardLayout() {
    // Released in reverse order of creation.
    xkb_state_unref(_state);
    xkb_keymap_unref(_keymap);
    xkb_context_unref(_ctx);
}

void TKeyboardLayout::BuildVirtualKeys() {
    const auto& positions = Tables().positions;
    const xkb_layout_index_t groups = xkb_keymap_num_layouts(_keymap);
    // One row per group, indexed by X keycode. A value of 0 means the key has no virtual key.
    _vk.assign(groups, std::vector<int>(xkb_keymap_max_keycode(_keymap) + 1, 0));
    const auto charAt = [&](uint32_t kc, xkb_layout_index_t g, xkb_level_index_t level) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(_keymap, kc, g, level, &syms) != 1)
            return U'\0';
        return static_cast<char32_t>(xkb_keysym_to_utf32(syms[0]));
    };
    for (xkb_layout_index_t g = 0; g < groups; ++g) {
        auto& vk = _vk[g];
        // taken marks codes already used in this group, so a character-derived or fixed code is
        // handed out once.
        bool taken[256] = {};
        // First the keys the layout fixes itself, then those whose character
        // decides their code.
        const std::string name = g < _layouts.size()
                                     ? (g < _variants.size() && !_variants[g].empty()
                                            ? _layouts[g] + "(" + _variants[g] + ")"
                                            : _layouts[g])
                                     : std::string();
        if (const auto fixed = Tables().layoutKeys.find(name); fixed != Tables().layoutKeys.end())
            for (const auto& [evdev, code] : fixed->second) {
                const uint32_t kc = evdev + kEvdevOffset;
                // Codes outside 1 to 255, and keys beyond the keymap, are ignored.
                if (kc < vk.size() && code > 0 && code < 256) {
                    vk[kc] = code;
                    taken[code] = true;
                }
            }
        for (const auto& [evdev, p] : positions) {
            const uint32_t kc = evdev + kEvdevOffset;
            if (kc >= vk.size() || !InTypingBlock(evdev) || vk[kc])
                continue;
            // Levels 0 and 1 are read. A letter gives its capital, and a digit on either level
            // gives that digit; for example, a key with '&' and '1' gets '1'.
            const char32_t c1 = charAt(kc, g, 0), c2 = charAt(kc, g, 1);
            int code = 0;
            if (c1 >= 'a' && c1 <= 'z')
                code = static_cast<int>(c1 - 'a' + 'A');
            else if (c1 >= 'A' && c1 <= 'Z')
                code = static_cast<int>(c1);
            else if (c1 >= '0' && c1 <= '9')
                code = static_cast<int>(c1);
            else if (c2 >= '0' && c2 <= '9')
                code = static_cast<int>(c2);
            else if (c1 == ',')
                code = 0xBC;
            else if (c1 == '.')
                code = 0xBE;
            else if (c1 == '-')
                code = 0xBD;
            else if (c1 == '+')
                code = 0xBB;
            // A code already taken leaves the key for the last pass.
            if (code && !taken[code]) {
                vk[kc] = code;
                taken[code] = true;
            }
        }
        // Then the others keep their own code unless a character took it.
        for (const auto& [evdev, p] : positions) {
            const uint32_t kc = evdev + kEvdevOffset;
            if (kc >= vk.size() || vk[kc])
                continue;
            int code = p.vk;
            // A typing key whose table code a character has claimed takes the first free spare OEM
            // code instead, or no code once all spares are used.
            if (InTypingBlock(evdev) && taken[code]) {
                code = 0;
                for (int oem : kOemCodes)
                    if (!taken[oem]) {
                        code = oem;
                        break;
                    }
            }
            if (!code)
                continue;
            vk[kc] = code;
            // Only typing-block keys reserve their code, so other keys never push a typing key off
            // its code.
            if (InTypingBlock(evdev))
                taken[code] = true;
        }
    }
}

void TKeyboardLayout::UpdateKey(uint32_t xkeycode, bool down) {
    // Keeps the tracked state in step with presses and releases, which VirtualKey and Translate
    // read.
    xkb_state_update_key(_state, xkeycode, down ? XKB_KEY_DOWN : XKB_KEY_UP);
}

void TKeyboardLayout::SetXState(uint32_t xstate) {
    // The low eight bits are the depressed modifiers and bits 13 and 14 the group. For example,
    // 0x2001 gives modifier bit 0 and group 1.
    xkb_state_update_mask(_state, xstate & 0xFF, 0, 0, 0, 0, (xstate >> 13) & 3);
}

uint32_t TKeyboardLayout::Group() const {
    const xkb_layout_index_t g = xkb_state_serialize_layout(_state, XKB_STATE_LAYOUT_EFFECTIVE);
    // An effective group beyond the built tables falls back to group 0.
    return g < _vk.size() ? g : 0;
}

int TKeyboardLayout::VirtualKey(uint32_t xkeycode) const {
    if (_vk.empty() || xkeycode >= _vk[Group()].size())
        return 0;
    const TKeyPosition* p = Position(static_cast<int>(xkeycode) - static_cast<int>(kEvdevOffset));
    // A key with a Num Lock off code gives that code while the Num Lock modifier is not active,
    // whatever the group.
    if (p && p->vkNumLockOff &&
        !(xkb_state_serialize_mods(_state, XKB_STATE_MODS_EFFECTIVE) & _numMask))
        return p->vkNumLockOff;
    return _vk[Group()][xkeycode];
}

int TKeyboardLayout::ScanCode(uint32_t xkeycode) const {
    const TKeyPosition* p = Position(static_cast<int>(xkeycode) - static_cast<int>(kEvdevOffset));
    return p ? p->scan : 0;
}

uint32_t TKeyboardLayout::KeyOf(int vk) const {
    if (_vk.empty() || vk <= 0)
        return 0;
    const auto& map = _vk[Group()];
    // The search is linear, and the lowest keycode with that code wins.
    for (uint32_t kc = 0; kc < map.size(); ++kc)
        if (map[kc] == vk)
            return kc;
    // Codes that only the keypad gives with Num Lock off (Clear).
    for (const auto& [evdev, p] : Tables().positions)
        if (p.vkNumLockOff == vk)
            return evdev + kEvdevOffset;
    return 0;
}

bool TKeyboardLayout::IsAltGr(uint32_t xkeycode) const {
    const xkb_keysym_t* syms = nullptr;
    return xkb_keymap_key_get_syms_by_level(_keymap, xkeycode, Group(), 0, &syms) == 1 &&
           syms[0] == XKB_KEY_ISO_Level3_Shift;
}

uint32_t TKeyboardLayout::SymAt(xkb_state* s, uint32_t kc) const {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_state_key_get_syms(s, kc, &syms) != 1)
        return XKB_KEY_NoSymbol;
    // One symbol: this call adds the Caps Lock capitalisation.
    return xkb_state_key_get_one_sym(s, kc);
}

TKeyTranslation TKeyboardLayout::Translate(int vk, bool ctrlAltHeld) const {
    TKeyTranslation t;
    const uint32_t kc = KeyOf(vk);
    if (!kc)
        return t;
    // Ctrl, Alt and level 3 are removed, so the plain symbol is what Shift and the locks give on
    // their own.
    const uint32_t drop = _ctrlMask | _altMask | _level3Mask;
    const uint32_t dep = xkb_state_serialize_mods(_state, XKB_STATE_MODS_DEPRESSED) & ~drop;
    const uint32_t lat = xkb_state_serialize_mods(_state, XKB_STATE_MODS_LATCHED) & ~drop;
    const uint32_t lock = xkb_state_serialize_mods(_state, XKB_STATE_MODS_LOCKED) & ~drop;
    const uint32_t group = Group();
    TScratch s(_keymap);
    s.Set(dep, lat, lock, group);
    // The plain level is kept so the check below can tell whether adding level 3 really changes
    // the key.
    const xkb_level_index_t plainLevel = xkb_state_key_get_level(s.s, kc, group);
    const xkb_keysym_t plain = SymAt(s.s, kc);

    if (ctrlAltHeld) {
        s.Set(dep | _level3Mask, lat, lock, group);
        // Only a key that has an AltGr level of its own gives an AltGr character.
        if (xkb_state_key_get_level(s.s, kc, group) != plainLevel) {
            const xkb_keysym_t sym = SymAt(s.s, kc);
            const char32_t ch = xkb_keysym_to_utf32(sym);
            if (IsDeadKeysym(sym) && AccentOfDeadKey(sym)) {
                t.dead = AccentOfDeadKey(sym);
                t.altGr = true;
                return t;
            }
            // Characters beyond 0xFFFF are not reported.
            if (ch && ch <= 0xFFFF) {
                t.ch = ch;
                t.altGr = true;
                return t;
            }
        }
    }
    // Without a single symbol, zero symbols set noChar, while several leave the result empty.
    if (plain == XKB_KEY_NoSymbol) {
        const xkb_keysym_t* syms = nullptr;
        s.Set(dep, lat, lock, group);
        // No symbol at all gives no character; several are more than one.
        if (xkb_state_key_get_syms(s.s, kc, &syms) == 0)
            t.noChar = true;
        return t;
    }
    if (IsDeadKeysym(plain)) {
        t.dead = AccentOfDeadKey(plain);
        return t;
    }
    const char32_t ch = xkb_keysym_to_utf32(plain);
    if (!ch)
        t.noChar = true;
    else if (ch <= 0xFFFF)
        t.ch = ch;
    return t;
}

char32_t TKeyboardLayout::TranslateClassic(int vk) const {
    const uint32_t kc = KeyOf(vk);
    if (!kc)
        return 0;
    // Every modifier as held; Ctrl and Alt together reach the AltGr level.
    uint32_t dep = xkb_state_serialize_mods(_state, XKB_STATE_MODS_DEPRESSED);
    // For example, Ctrl and Alt held together become level 3 alone, while Ctrl held alone stays as
    // it is.
    if ((dep & _ctrlMask) && (dep & _altMask))
        dep = (dep & ~(_ctrlMask | _altMask)) | _level3Mask;
    TScratch s(_keymap);
    s.Set(dep, xkb_state_serialize_mods(_state, XKB_STATE_MODS_LATCHED),
          xkb_state_serialize_mods(_state, XKB_STATE_MODS_LOCKED), Group());
    const xkb_keysym_t* syms = nullptr;
    if (xkb_state_key_get_syms(s.s, kc, &syms) != 1 || IsDeadKeysym(syms[0]))
        return 0;
    const char32_t ch = xkb_state_key_get_utf32(s.s, kc);
    if (!ch || ch > 0xFFFF)
        return 0;
    // The character counts only when typing it maps back to this same virtual key, compared on the
    // low byte; otherwise the result is 0.
    return (VirtualKeyOfChar(ch) & 0xFF) == (vk & 0xFF) ? ch : 0;
}

// Control characters 1 to 26 map to the letter typed with Ctrl, so 3 gives 'C'; 8, 9 and 13 are
// handled below. Other characters are searched among the keymap's keys.
int TKeyboardLayout::VirtualKeyOfChar(char32_t ch) const {
    // Control characters belong to the key that types them with Ctrl.
    if (ch >= 1 && ch <= 26 && ch != 8 && ch != 9 && ch != 13)
        return static_cast<int>('A' + ch - 1);
    // Backspace and DEL both map to 0x08.
    if (ch == 8 || ch == 0x7F)
        return 0x08;
    if (ch == 9 || ch == 13 || ch == 27)
        return static_cast<int>(ch);
    if (_vk.empty())
        return 0;
    const uint32_t g = Group();
    // Keys are searched in evdev order over every level of the current group. The first key whose
    // only symbol is ch wins.
    for (const auto& [evdev, p] : Tables().positions) {
        const uint32_t kc = evdev + kEvdevOffset;
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(_keymap, kc, g);
        for (xkb_level_index_t l = 0; l < levels; ++l) {
            const xkb_keysym_t* syms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(_keymap, kc, g, l, &syms) == 1 &&
                xkb_keysym_to_utf32(syms[0]) == ch)
                return _vk[g][kc];
        }
    }
    return 0;
}

std::string TKeyboardLayout::XkbName() const {
    const uint32_t g = Group();
    const std::string layout = g < _layouts.size() ? _layouts[g] : std::string();
    const std::string variant = g < _variants.size() ? _variants[g] : std::string();
    // For example, layout de with variant x gives de(x).
    return variant.empty() ? layout : layout + "(" + variant + ")";
}

std::string TKeyboardLayout::LayoutName() const {
    const uint32_t g = Group();
    // A layout the table does not know becomes the US English KLID through KlidForXkb.
    return KlidForXkb(g < _layouts.size() ? _layouts[g] : std::string(),
                      g < _variants.size() ? _variants[g] : std::string());
}

std::string TKeyboardLayout::DosCode() const {
    // Empty when the KLID has no DOS code.
    return DosCodeForKlid(LayoutName());
}

}  // namespace orvane
