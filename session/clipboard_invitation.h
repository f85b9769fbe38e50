#pragma once
// When a host may read the operator's clipboard: only in answer to the
// operator's own action. The viewer's "|RECBR|" (sent when its window comes to
// the front, or after the parent handed over what the operator copied) invites
// the host to take the clipboard; the host's "|GetClip|" that follows is
// answered once, within a short time. Any other "|GetClip|" reads nothing: an
// unchecked peer could otherwise read what the operator copied in another
// program, at any moment.

#include <chrono>
#include <mutex>
#include <optional>

namespace orvane {

class TClipboardInvitation {
  public:
    using TClock = std::chrono::steady_clock;
    // How long after "|RECBR|" the host's "|GetClip|" is still an answer to it.
    static constexpr std::chrono::milliseconds kWindow{5000};

    // The viewer sent "|RECBR|": one answer is allowed from now for kWindow.
    void Invite(TClock::time_point now);
    // A "|GetClip|" arrived: true when an invitation is open, which it uses up.
    bool Accept(TClock::time_point now);
    // The operator left the viewer: an open invitation ends.
    void Withdraw();

  private:
    std::mutex _mutex;
    std::optional<TClock::time_point> _invitedAt;
};

}  // namespace orvane
