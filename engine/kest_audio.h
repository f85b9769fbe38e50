// The engine's audio device modules: playout and capture on the desktop's
// sound server through PulseAudio's client library (PipeWire desktops serve
// the same protocol), and a module whose capture is fed by the program.
#pragma once

#include <string>
#include <vector>

#include "engine/kest_internal.h"
#include "modules/audio_device/include/audio_device.h"

namespace kest {

enum class AudioCapture {
    Microphone,  // the default input of the sound server
    Monitor,     // what the default output plays: the computer's own sound
    Program,     // blocks the program hands over with rtc_audio_module_push
    Standby,     // records nothing; plays on the server once there is one
};

// What the flat interface needs beyond webrtc::AudioDeviceModule.
class KestAudioDevice : public webrtc::AudioDeviceModule {
  public:
    // Output devices by their readable name (UTF-8), as of the last Init.
    virtual std::vector<std::string> OutputNames() const = 0;
    // 48 kHz, 16-bit interleaved samples; false when the module takes none.
    virtual bool Push(const int16_t* samples, int frames, int channels) = 0;
};

rtc::scoped_refptr<KestAudioDevice> CreateAudioDevice(AudioCapture capture);

struct AudioModule : Object {
    rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
    KestAudioDevice* device = nullptr;  // adm itself when it is one of ours
    ~AudioModule() override;

    // The one factory the module serves; false while another live one holds it.
    bool Claim(const std::shared_ptr<Object>& factory) {
        std::lock_guard lock(_userMutex);
        if (auto current = _user.lock(); current && current != factory)
            return false;
        _user = factory;
        return true;
    }
    void Release(const std::shared_ptr<Object>& factory) {
        std::lock_guard lock(_userMutex);
        if (_user.lock() == factory)
            _user.reset();
    }

  private:
    std::mutex _userMutex;
    std::weak_ptr<Object> _user;
};

// The silent module a factory gets when its own cannot serve it.
rtc_handle CreateDummyAudioModule();
// What a factory given no module plays on: the sound server as soon as one
// is there (a desktop whose server starts late, or restarts, still gets the
// host's sound), nothing recorded.
rtc_handle CreateStandbyAudioModule();

// Copies at most size - 1 bytes of `text` without cutting a UTF-8 sequence.
void CopyUtf8(const std::string& text, char* out, size_t size);

}  // namespace kest
