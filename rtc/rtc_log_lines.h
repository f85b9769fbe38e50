#pragma once
// Lines of the WebRTC client's logs that tests wait for or look up: each is written
// from here, so a reworded line changes both ends at once.

namespace orvane::rtc_lines {

// The client log ("KEST_Client"): sound devices and the host's stream.
inline constexpr const char* kMicrophoneModuleCreated =
    "[Constructor] FAdmMicrophone (NORMALE - mic + playout) creato OK";
inline constexpr const char* kPlayoutStarted = "[DoAddRemoteStream] playout started";
inline constexpr const char* kNoMicrophoneModule =
    "[DoAddRemoteStream] ERRORE: FAdmMicrophone not assigned!";
inline constexpr const char* kMuteBeforeStream =
    "[MuteRemoteSystemAudio] FRemoteStream=0, stream non ancora ricevuto";

// The program log: every engine error starts with this.
inline constexpr const char* kEngineError = "[KEST] ";

}  // namespace orvane::rtc_lines
