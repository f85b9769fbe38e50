#pragma once
// Folders only this account may use, in places other accounts share (the
// temporary folder). A folder of a fixed name in /tmp can be made by anyone
// before we get there: it is used only when it is a real folder (not a link),
// owned by us and closed to everybody else.

#include <string>

namespace orvane::platform {

// Makes `path` (mode 0700) or checks the one that is there: a folder, not a
// link, ours. Ours with wider rights is narrowed to 0700. False with the
// reason in `why` when it cannot be used.
bool MakePrivateFolder(const std::string& path, std::string* why = nullptr);

// `base`/`name`/ when that is (or becomes) a private folder; otherwise a new
// private folder `base`/`name`-XXXXXX/ made for this process. Ends with "/";
// empty when neither can be had. `why` says why the first was refused.
std::string PrivateFolderIn(const std::string& base, const std::string& name,
                            std::string* why = nullptr);

}  // namespace orvane::platform
