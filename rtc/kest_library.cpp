/*
 * Loads the engine shared object with dlopen, looks up its exports into a TKestApi table, and
 * explains failures. Load joins the folder and the file name. When dlopen refuses the file, Load
 * keeps the loader's reason, then reads the file's ELF dynamic section to list the needed
 * libraries the loader cannot open. The handle and the table are stored only when every required
 * export resolved.
 */
#include "rtc/kest_library.h"

#include <dlfcn.h>
#include <elf.h>

#include <cstdlib>
#include <fstream>

#include "app/settings.h"
#include "app/txtlog.h"
#include "platform/library_folder.h"
#include "platform/os.h"

namespace orvane {

// The stored handle is never passed to dlclose, so function pointers copied out of Api() stay
// callable after this object is destroyed.
TKestLibrary::~TKestLibrary() {
    // The engine keeps threads of its own for the life of the process: it is
    // never unloaded once it was loaded successfully.
}

std::string TKestLibrary::DefaultFolder() {
    // An unset variable is passed on as an empty string rather than null.
    const char* v = std::getenv(kEngineFolderVariable);
    return platform::ChooseLibraryFolder(v ? v : "", GV_UserDataPath,
                                         platform::InstalledLibraryFolder(), kEngineFileName);
}

namespace {

// Seeks to an absolute offset and reads sizeof(T) raw bytes. A short read returns false and fails
// the stream, so every later read on it fails too.
template <class T>
bool ReadAt(std::ifstream& in, std::streamoff offset, T& out) {
    in.seekg(offset);
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&out), sizeof out));
}

// The DT_NEEDED names of a 64-bit ELF file; empty when it cannot be read.
std::vector<std::string> NeededLibraries(const std::string& path) {
    std::vector<std::string> names;
    std::ifstream in(path, std::ios::binary);
    Elf64_Ehdr eh{};
    // Only 64-bit ELF files whose section header entries match Elf64_Shdr are read; anything else,
    // including a file that cannot be opened, gives an empty list.
    if (!ReadAt(in, 0, eh) || std::string_view(reinterpret_cast<char*>(eh.e_ident), 4) != ELFMAG ||
        eh.e_ident[EI_CLASS] != ELFCLASS64 || eh.e_shentsize != sizeof(Elf64_Shdr))
        return names;
    // At most 4096 section headers are examined, however large e_shnum claims to be.
    for (int i = 0; i < eh.e_shnum && i < 4096; ++i) {
        Elf64_Shdr sh{};
        if (!ReadAt(in, static_cast<std::streamoff>(eh.e_shoff + i * sizeof(Elf64_Shdr)), sh))
            break;
        if (sh.sh_type != SHT_DYNAMIC)
            continue;
        Elf64_Shdr strtab{};
        // The dynamic section's sh_link is the index of the string table that DT_NEEDED values are
        // offsets into.
        if (!ReadAt(in, static_cast<std::streamoff>(eh.e_shoff + sh.sh_link * sizeof(Elf64_Shdr)),
                    strtab))
            break;
        for (uint64_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size && off < (1u << 20);
             off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn dyn{};
            if (!ReadAt(in, static_cast<std::streamoff>(sh.sh_offset + off), dyn))
                break;
            if (dyn.d_tag == DT_NULL)
                break;
            // Offsets beyond the string table's size are skipped instead of being read.
            if (dyn.d_tag != DT_NEEDED || dyn.d_un.d_val >= strtab.sh_size)
                continue;
            in.seekg(static_cast<std::streamoff>(strtab.sh_offset + dyn.d_un.d_val));
            std::string name;
            std::getline(in, name, '\0');
            if (!name.empty())
                names.push_back(name);
        }
        // Only the first dynamic section is read.
        break;
    }
    return names;
}

}  // namespace

// For each needed name, RTLD_NOLOAD first checks whether it is already loaded, and then a real
// load is tried. Each probe that succeeds is closed again, so the list holds only the names that
// no load could open.
std::vector<std::string> TKestLibrary::MissingDependencies(const std::string& path) {
    std::vector<std::string> missing;
    for (const std::string& lib : NeededLibraries(path)) {
        void* h = dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD);
        if (!h)
            h = dlopen(lib.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (h)
            dlclose(h);
        else
            missing.push_back(lib);
    }
    return missing;
}

bool TKestLibrary::Load(const std::string& folder) {
    // A second call keeps the first handle and table, whatever folder it is given.
    if (_handle)
        return true;
    _errors.clear();
    _path = folder + kEngineFileName;
    // Its own folder comes first for the libraries it needs: RTLD with an
    // absolute path, and the engine carries everything else it links.
    void* handle = dlopen(_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        _errors = "[LoadLibraryEx] Can not load dll from " + _path +
                  (why ? std::string(" (") + why + ")" : "");
        GF_Log(_errors, true);
        const auto missing = MissingDependencies(_path);
        if (!missing.empty()) {
            std::string list;
            for (const auto& m : missing)
                list += (list.empty() ? "" : ", ") + m;
            GF_Log("[Deps] Missing: " + list, true);
            _errors += " [Deps] Missing: " + list;
        }
        return false;
    }
    TKestApi api;
    std::string missing;
#define ORVANE_KEST_RESOLVE(ret, name, params)                        \
    api.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name)); \
    if (!api.name)                                                    \
        missing += (missing.empty() ? "" : ",") + std::string(#name);
    ORVANE_KEST_EXPORTS(ORVANE_KEST_RESOLVE)
#undef ORVANE_KEST_RESOLVE
#define ORVANE_KEST_RESOLVE_OPTIONAL(ret, name, params) \
    api.name = reinterpret_cast<ret(*) params>(dlsym(handle, #name));
    ORVANE_KEST_OPTIONAL_EXPORTS(ORVANE_KEST_RESOLVE_OPTIONAL)
#undef ORVANE_KEST_RESOLVE_OPTIONAL
    if (!missing.empty()) {
        // One missing required export closes the handle, so Loaded() stays false and the table
        // stays all null.
        _errors = "MissingModules:" + missing;
        GF_Log(_errors, true);
        dlclose(handle);
        return false;
    }
    // Table and handle are stored together after every check, so Loaded() never goes with a
    // partial table.
    _api = api;
    _handle = handle;
    return true;
}

}  // namespace orvane
