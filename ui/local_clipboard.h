#pragma once
// The viewer's own clipboard, used only with the oldest hosts (the parent
// application owns the operator's clipboard for newer ones, see
// THostProfile::ClipboardThroughParent). A text
// the viewer puts there from the host carries a marker type of our own, so
// it is never sent back to the host as the operator's. Main thread only.

#include <string>
#include <vector>

#include "session/clipboard.h"

namespace orvane {

inline constexpr char kClipboardMarkerMime[] = "application/x-orvaneremote-dataobject";

// The local clipboard text; empty when there is none or the viewer put it there.
std::string LocalClipboardText();
// The local files and folders on the clipboard (text/uri-list), unless the viewer put them there.
std::vector<TClipboardFile> LocalClipboardFiles();
// Puts a host's text on the local clipboard with the marker; false when there is no clipboard.
bool SetLocalClipboardText(const std::string& text);

}  // namespace orvane
