#pragma once
// The local Caps Lock, read and set through XKB on the application's X
// display, so that it can follow the host's.

#include <atomic>
#include <optional>

namespace orvane {

// nullopt where there is no X display (another platform plugin).
std::optional<bool> LocalCapsLock();
// Locks or unlocks Caps Lock; no key events are produced.
bool SetLocalCapsLock(bool on);
// Set while the window brings the local lock into step: the key hook leaves
// Caps Lock alone then.
std::atomic<bool>& CapsLockSyncing();

}  // namespace orvane
