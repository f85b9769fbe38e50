#pragma once
// Lines of the desktop control's logs that tests wait for or look up: each is
// written from here, so a reworded line changes both ends at once.

namespace orvane::session_lines {

inline constexpr const char* kDataChannelCreated =
    "[SecureSendPackToPeer]: dataChannel created ";  // then its label
// A send that kept failing, and sends dropped because too many wait for a peer.
inline constexpr const char* kNotSent = "[SecureSendPackToPeer] not sent: ";  // then what
inline constexpr const char* kSendsWaiting = " sends are waiting for the peer: ";
// Refusals of what a host sends.
inline constexpr const char* kBadJson =
    "[ClientWebRTCReceiveData] a JSON message that is not JSON or is nested too deeply (";
inline constexpr const char* kClipboardReadUnasked =
    " without the operator's read signal: not answered";

// The print relay.
inline constexpr const char* kPrintListEmpty = "[ClientWebRTCReceiveData]: GV_ListFileToPrint void";
inline constexpr const char* kPrintReceiveError =
    "[ClientWebRTCReceiveData]: Error ";  // then the id

}  // namespace orvane::session_lines
