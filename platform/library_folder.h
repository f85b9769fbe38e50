#pragma once
// Where the viewer and the host find the libraries they load at run time (the
// engine and the recorder). A developer or an operator may put their own copy
// in the user's data folder; an installed package keeps its copies in a
// private folder beside the programs. Nothing here throws.

#include <string>

namespace orvane::platform {

// The installed package's private library folder, found from this program's
// own place: <prefix>/bin/program gives <prefix>/<private libdir>/, so a package
// unpacked anywhere finds its own libraries. Ends with "/"; empty when the
// program's path cannot be read.
std::string InstalledLibraryFolder();

// The folder to load `fileName` from, in this order: `explicitFolder` (a
// setting) when not empty; `userFolder` when it holds the file; the installed
// folder when it holds the file; else `userFolder`, so that a failure names
// the place the user would put the library. An empty `userFolder` is never
// searched (that would be the working directory).
std::string ChooseLibraryFolder(const std::string& explicitFolder, const std::string& userFolder,
                                const std::string& installedFolder, const std::string& fileName);

}  // namespace orvane::platform
