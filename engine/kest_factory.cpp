// The peer connection factory behind the flat interface.

#include "api/call/call_factory_interface.h"
#include "api/peer_connection_interface.h"
#include "api/rtc_event_log/rtc_event_log_factory.h"
#include "api/task_queue/default_task_queue_factory.h"
#include "api/transport/field_trial_based_config.h"
#include "api/video_codecs/builtin_video_encoder_factory.h"
#include "engine/kest_audio.h"
#include "engine/kest_audio_codecs.h"
#include "engine/kest_decode_timing.h"
#include "engine/kest_internal.h"
#include "engine/kest_transport.h"
#include "media/engine/webrtc_media_engine.h"
#include "modules/audio_device/include/audio_device.h"
#include "modules/audio_processing/include/audio_processing.h"

using namespace kest;

namespace {

// What the library's CreatePeerConnectionFactory builds, with the engine's
// own transports below the data channels (kest_transport.h).
rtc::scoped_refptr<webrtc::PeerConnectionFactoryInterface> CreateFactory(
    Engine& e, rtc::scoped_refptr<webrtc::AudioDeviceModule> adm) {
    webrtc::PeerConnectionFactoryDependencies d;
    d.network_thread = e.network.get();
    d.worker_thread = e.worker.get();
    d.signaling_thread = e.signaling.get();
    d.socket_factory = e.network->socketserver();
    d.packet_socket_factory = CreateTunedPacketSockets(d.socket_factory);
    d.sctp_factory = CreateTunedSctp(e.network.get());
    d.task_queue_factory = webrtc::CreateDefaultTaskQueueFactory();
    d.call_factory = webrtc::CreateCallFactory();
    d.event_log_factory = std::make_unique<webrtc::RtcEventLogFactory>(d.task_queue_factory.get());
    d.trials = std::make_unique<webrtc::FieldTrialBasedConfig>();
    cricket::MediaEngineDependencies m;
    m.task_queue_factory = d.task_queue_factory.get();
    m.adm = std::move(adm);
    m.audio_encoder_factory = CreateAudioEncoders();
    m.audio_decoder_factory = CreateAudioDecoders();
    m.audio_processing = webrtc::AudioProcessingBuilder().Create();
    m.video_encoder_factory = webrtc::CreateBuiltinVideoEncoderFactory();
    m.video_decoder_factory = CreateTimedVideoDecoderFactory();
    m.trials = d.trials.get();
    d.media_engine = cricket::CreateMediaEngine(std::move(m));
    return webrtc::CreateModularPeerConnectionFactory(std::move(d));
}

}  // namespace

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
        f->factory = CreateFactory(e, std::move(adm));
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
