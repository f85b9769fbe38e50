// The client's sound: the host's system sound on the sending side, its
// playout, mute and output device on the viewer.

#include "rtc/webrtc_client.h"

#include <algorithm>

#include "rtc/rtc_log_lines.h"

namespace orvane {

void TWebRtcClientVcl::AddSystemAudioTrack() {
    if (_localAudioTrackSystem || !_localStream || !_factory)
        return;
    const TKestApi& e = Engine();
    // On a host _factory stands on the system module: the track carries
    // what that module records.
    _localAudioTrackSystem = e.rtc_create_audio_track(_factory, "ARDAMSa0_system");
    if (_localAudioTrackSystem && e.rtc_stream_add_track(_localStream, _localAudioTrackSystem))
        Log("[StartStreaming] ARDAMSa0_system added");
    else
        Log("[StartStreaming] ARDAMSa0_system not added");
}

void TWebRtcClientVcl::EnableSystemAudio() {
    _systemAudioEnabled = true;
    if (!_dllCheck || EngineMajor() < 8)
        return;
    rtc_handle track = 0;
    {
        std::lock_guard lock(_streamMutex);
        if (_inStreaming)
            AddSystemAudioTrack();
        track = _localAudioTrackSystem;
    }
    if (track)
        Engine().rtc_track_setstate(track, 1);
}

void TWebRtcClientVcl::DisableSystemAudio() {
    _systemAudioEnabled = false;
    if (!_dllCheck)
        return;
    rtc_handle track = 0;
    {
        std::lock_guard lock(_streamMutex);
        track = _localAudioTrackSystem;
    }
    // The track stays in the call (peers already negotiated it) but sends
    // silence until the sound is enabled again.
    if (track)
        Engine().rtc_track_setstate(track, 0);
}

bool TWebRtcClientVcl::MuteRemoteSystemAudio(bool mute) {
    if (!_dllCheck || EngineMajor() < 8)
        return false;
    rtc_handle track = 0;
    {
        std::lock_guard lock(_streamMutex);
        if (!_remoteStream) {
            Log(rtc_lines::kMuteBeforeStream);
            return false;
        }
        track = _remoteAudioTrack;
        if (!track) {
            Log("[MuteRemoteSystemAudio] audioTrack=0, traccia audio non disponibile");
            return false;
        }
        // Set under the lock: a stream arriving now takes this state (DoAddRemoteStream).
        _remoteAudioMuted = mute;
    }
    // Outside the lock: the engine runs this on its signalling thread, which
    // may itself be waiting for the lock in DoAddRemoteStream.
    Engine().rtc_track_setstate(track, mute ? 0 : 1);
    Log(std::string("[MuteRemoteSystemAudio] mute=") + (mute ? "True" : "False"));
    return true;
}

int TWebRtcClientVcl::GetAudioSourceCount() {
    if (!_dllCheck || !_admMicrophone)
        return 0;
    return std::max(0, Engine().rtc_audio_module_playout_devices(_admMicrophone));
}

std::string TWebRtcClientVcl::GetAudioSourceName(int index) {
    if (!_dllCheck || !_admMicrophone)
        return {};
    char name[256] = {};
    if (Engine().rtc_audio_module_playout_device_name(_admMicrophone, index, name) != 0)
        return {};
    name[sizeof name - 1] = '\0';
    return name;
}

bool TWebRtcClientVcl::SetAudioSource(int index) {
    if (!_dllCheck || !_admMicrophone)
        return false;
    return Engine().rtc_audio_module_set_playout_device(_admMicrophone, index) == 0;
}

bool TWebRtcClientVcl::UseProgramSystemAudio() {
    if (!_dllCheck || _active || EngineMajor() < 8)
        return false;
    const TKestApi& e = Engine();
    const rtc_handle module = e.rtc_create_program_audio_module();
    if (!module || e.rtc_audio_module_init(module) != 0) {
        if (module)
            e.rtc_destroy_audio_module(module);
        Log("[UseProgramSystemAudio] program module not created");
        return false;
    }
    if (_admSystem) {
        e.rtc_audio_module_terminate(_admSystem);
        e.rtc_destroy_audio_module(_admSystem);
    }
    _admSystem = module;
    Log("[UseProgramSystemAudio] FAdmSystem fed by the program");
    return true;
}

bool TWebRtcClientVcl::PushSystemAudio(const int16_t* samples, int frames, int channels) {
    if (!_dllCheck || !_admSystem)
        return false;
    return Engine().rtc_audio_module_push(_admSystem, samples, frames, channels) == 0;
}

}  // namespace orvane
