// The peer connection factory behind the flat interface.

#include "api/create_peerconnection_factory.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "engine/kest_audio.h"
#include "engine/kest_audio_codecs.h"
#include "engine/kest_decode_timing.h"
#include "engine/kest_internal.h"
#include "modules/audio_device/include/audio_device.h"

using namespace kest;

extern "C" {

// ---- factory ----------------------------------------------------------------

rtc_handle rtc_create_factory(rtc_handle audio_module) {
    try {
        Engine& e = TheEngine();
        auto f = std::make_shared<Factory>();
        rtc::scoped_refptr<webrtc::AudioDeviceModule> adm;
        if (auto m = Handles().Get<AudioModule>(audio_module); m && m->adm) {
            // libwebrtc's voice engine keeps only the last transport a module
            // was given and terminates the module when its factory goes: one
            // factory per module.
            if (!m->Claim(f)) {
                // A caller's choice, not a fault of the session: a warning, not an error.
                Log(1, "audio module " + std::to_string(audio_module) +
                           " already serves another factory: this factory gets a silent one");
            } else {
                int init = 0;
                e.worker->BlockingCall([&] { init = m->adm->Initialized() ? 0 : m->adm->Init(); });
                if (init != 0) {
                    Log(2, "audio module " + std::to_string(audio_module) +
                               " did not initialise (" + std::to_string(init) +
                               "): this factory gets a silent one");
                    m->Release(f);
                } else {
                    adm = m->adm;
                }
            }
        }
        if (!adm) {
            // No module of the caller's: one that plays once a sound server is
            // there; one the caller gave that cannot serve: a silent one.
            const rtc_handle own =
                audio_module == 0 ? CreateStandbyAudioModule() : CreateDummyAudioModule();
            if (auto m = Handles().Get<AudioModule>(own))
                adm = m->adm;
            Handles().Remove(own);
        }
        f->factory = webrtc::CreatePeerConnectionFactory(
            e.network.get(), e.worker.get(), e.signaling.get(), adm, CreateAudioEncoders(),
            CreateAudioDecoders(), webrtc::CreateBuiltinVideoEncoderFactory(),
            CreateTimedVideoDecoderFactory(), nullptr, nullptr);
        if (!f->factory)
            return 0;
        webrtc::PeerConnectionFactoryInterface::Options options;
        // Loopback stays usable: sessions on one machine and tests rely on it.
        options.network_ignore_mask = 0;
        f->factory->SetOptions(options);
        return Handles().Add(f);
    } catch (...) {
        return 0;
    }
}

int rtc_destroy_factory(rtc_handle factory) {
    if (!Handles().Get<Factory>(factory))
        return -1;
    Handles().Remove(factory);
    return 0;
}

}  // extern "C"
