#pragma once
// The local files named by the operator's clipboard description (what the
// parent hands over with SECLFIL): either the JSON description of copied files
// ("numfiles" and "file0", "file1", ... with "folder", "relativepath" and
// "filename") or plain paths, one per line.

#include <string>
#include <vector>

namespace orvane {

// Absolute local paths only; anything else is left out.
std::vector<std::string> ClipboardFilePaths(const std::string& values);

}  // namespace orvane
