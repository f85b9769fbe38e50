// The sending side's local stream: the peer connection it is added to, the
// screen or program-fed video source, and the pictures pushed into it.

#include "rtc/webrtc_client.h"

namespace orvane {

void TWebRtcClientVcl::AddLocalStream(rtc_handle pc) {
    if (_dllCheck)
        Engine().rtc_add_stream(pc, _localStream);
}

rtc_handle TWebRtcClientVcl::CreatePeerConnection(const PeerConnectionCallback* observer) {
    if (!_dllCheck || !_factory)
        return 0;
    const TKestApi& e = Engine();
    const rtc_handle pc = e.rtc_create_peerconnection(_factory, _iceServersHandle, observer);
    // Whether the host's sound is taken at all.
    if (pc && _pcConstraints)
        e.rtc_apply_constraints(pc, _pcConstraints);
    return pc;
}

bool TWebRtcClientVcl::StartStreaming(const std::string& display, int fps) {
    if (!_dllCheck || !_factory)
        return false;
    const TKestApi& e = Engine();
    std::lock_guard lock(_streamMutex);
    // The stream's tracks go with it: the system sound's track is made again for the new one.
    if (_localStream)
        e.rtc_destroy_stream(_localStream);
    _localAudioTrackSystem = 0;
    _localStream = e.rtc_create_local_stream(_factory, "ARDAMS");
    if (_videoSource)
        e.rtc_destroy_video_source(_videoSource);
    // Camera 1000 is the program-fed source: the screen comes from the program.
    _videoSource = display.empty() ? e.rtc_create_virtual_video_source(_factory)
                                   : e.rtc_create_screen_source(_factory, display.c_str(), fps);
    _localVideoTrack =
        _videoSource ? e.rtc_create_video_track(_factory, "ARDAMSv0", _videoSource) : 0;
    if (_localVideoTrack)
        e.rtc_stream_add_track(_localStream, _localVideoTrack);
    if (EngineMajor() > 7 && _systemAudioEnabled)
        AddSystemAudioTrack();
    _inStreaming = _localVideoTrack != 0;
    if (_inStreaming && OnAddLocalStream)
        OnAddLocalStream();
    return _inStreaming;
}

void TWebRtcClientVcl::StopStreaming() {
    _inStreaming = false;
    if (!_dllCheck)
        return;
    std::lock_guard lock(_streamMutex);
    if (_videoSource)
        Engine().rtc_destroy_video_source(_videoSource);
    _videoSource = 0;
    if (_localStream)
        Engine().rtc_destroy_stream(_localStream);
    _localStream = 0;
    _localAudioTrackSystem = 0;  // released with its stream
}

bool TWebRtcClientVcl::PushLocalFrame(const uint8_t* pixels, int width, int height, int stride,
                                      int rotation) {
    if (!_dllCheck || !_videoSource)
        return false;
    if (rotation != 0 && Engine().rtc_push_frame_rotated)
        return Engine().rtc_push_frame_rotated(_videoSource, pixels, width, height, stride,
                                               rotation) != 0;
    return Engine().rtc_push_frame(_videoSource, pixels, width, height, stride) != 0;
}

}  // namespace orvane
