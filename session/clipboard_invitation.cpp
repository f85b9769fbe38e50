/*
 * Keeps the invitation time under a mutex: Invite sets it, and Accept or Withdraw clear it, so
 * each invitation answers at most one "|GetClip|".
 */
#include "session/clipboard_invitation.h"

namespace orvane {

void TClipboardInvitation::Invite(TClock::time_point now) {
    std::lock_guard lock(_mutex);
    _invitedAt = now;
}

bool TClipboardInvitation::Accept(TClock::time_point now) {
    std::lock_guard lock(_mutex);
    // A clock reading earlier than the invitation counts as closed; the invitation is used up
    // whether or not it was still open.
    const bool open = _invitedAt && now >= *_invitedAt && now - *_invitedAt <= kWindow;
    _invitedAt.reset();
    return open;
}

void TClipboardInvitation::Withdraw() {
    std::lock_guard lock(_mutex);
    _invitedAt.reset();
}

}  // namespace orvane
