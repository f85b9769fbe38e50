// The engine's audio entry points through the loaded library: handles that
// name no module, modules whose sound server is missing, the program-fed
// module, and the arguments a caller can get wrong.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>

#include "rtc/kest_library.h"
#include "tests/support/temp_dir.h"

namespace orvane {
namespace {

const TKestApi& Engine() {
    static TKestLibrary library;
    static const bool loaded = [] {
        // No sound server: a path where none listens.
        static test::TempDir none;
        ::setenv("PULSE_SERVER", ("unix:" + (none.path() / "no-server").string()).c_str(), 1);
        return library.Load(ORVANE_ENGINE_DIR "/");
    }();
    EXPECT_TRUE(loaded) << library.Errors();
    return library.Api();
}

// Every module call on a handle that is no module answers -1 and writes no name.
void ExpectNoModule(rtc_handle h) {
    const TKestApi& e = Engine();
    EXPECT_EQ(e.rtc_audio_module_init(h), -1);
    EXPECT_EQ(e.rtc_audio_module_is_playing(h), -1);
    EXPECT_EQ(e.rtc_audio_module_init_playout(h), -1);
    EXPECT_EQ(e.rtc_audio_module_start_playout(h), -1);
    EXPECT_EQ(e.rtc_audio_module_stop_playout(h), -1);
    EXPECT_EQ(e.rtc_audio_module_stop_recording(h), -1);
    EXPECT_EQ(e.rtc_audio_module_terminate(h), -1);
    EXPECT_EQ(e.rtc_audio_module_playout_devices(h), -1);
    EXPECT_EQ(e.rtc_audio_module_set_playout_device(h, -1), -1);
    char name[256];
    std::memset(name, 'x', sizeof name);
    EXPECT_EQ(e.rtc_audio_module_playout_device_name(h, 0, name), -1);
    EXPECT_EQ(name[0], '\0');
    const int16_t samples[960] = {};
    EXPECT_EQ(e.rtc_audio_module_push(h, samples, 480, 2), -1);
    e.rtc_destroy_audio_module(h);  // harmless
}

TEST(EngineAudio, HandlesThatNameNoModuleAreRefused) {
    const TKestApi& e = Engine();
    e.rtc_init();
    ExpectNoModule(0);
    ExpectNoModule(0xFFFFFFFFFFFFull);
    // A destroyed module and an object of another kind.
    const rtc_handle gone = e.rtc_create_program_audio_module();
    ASSERT_NE(gone, 0u);
    e.rtc_destroy_audio_module(gone);
    ExpectNoModule(gone);
    const rtc_handle list = e.rtc_create_iceservers();
    ExpectNoModule(list);
    EXPECT_NE(e.rtc_create_iceservers(), 0u) << "the ICE list survived the module calls";
    e.rtc_destroy_iceservers(list);
}

TEST(EngineAudio, WithoutSoundServerInitFailsAndPlayoutIsRefused) {
    const TKestApi& e = Engine();
    e.rtc_init();
    for (rtc_handle m : {e.rtc_create_audio_module(), e.rtc_create_loopback_audio_module()}) {
        ASSERT_NE(m, 0u);
        EXPECT_NE(e.rtc_audio_module_init(m), 0);
        EXPECT_EQ(e.rtc_audio_module_is_playing(m), 0);
        EXPECT_NE(e.rtc_audio_module_init_playout(m), 0);
        EXPECT_NE(e.rtc_audio_module_start_playout(m), 0);
        EXPECT_EQ(e.rtc_audio_module_is_playing(m), 0);
        EXPECT_EQ(e.rtc_audio_module_playout_devices(m), 0);
        char name[256] = "stale";
        EXPECT_EQ(e.rtc_audio_module_playout_device_name(m, 0, name), -1);
        EXPECT_STREQ(name, "");
        EXPECT_EQ(e.rtc_audio_module_playout_device_name(m, 0, nullptr), -1);
        // Tear-down in the client's order still answers.
        EXPECT_EQ(e.rtc_audio_module_stop_recording(m), 0);
        EXPECT_EQ(e.rtc_audio_module_stop_playout(m), 0);
        EXPECT_EQ(e.rtc_audio_module_terminate(m), 0);
        e.rtc_destroy_audio_module(m);
        EXPECT_EQ(e.rtc_audio_module_init(m), -1);
    }
    // A factory on no module still works: calls run without sound.
    const rtc_handle factory = e.rtc_create_factory(0);
    EXPECT_NE(factory, 0u);
    EXPECT_EQ(e.rtc_destroy_factory(factory), 0);
}

TEST(EngineAudio, ProgramModuleTakesSamplesWithoutServerAndRefusesBadOnes) {
    const TKestApi& e = Engine();
    e.rtc_init();
    const rtc_handle m = e.rtc_create_program_audio_module();
    ASSERT_NE(m, 0u);
    ASSERT_EQ(e.rtc_audio_module_init(m), 0);
    EXPECT_EQ(e.rtc_audio_module_playout_devices(m), 0);
    const int16_t samples[960] = {};
    EXPECT_EQ(e.rtc_audio_module_push(m, samples, 480, 1), 0);
    EXPECT_EQ(e.rtc_audio_module_push(m, samples, 480, 2), 0);
    EXPECT_EQ(e.rtc_audio_module_push(m, samples, 7, 2), 0);  // any length: blocks are cut inside
    struct {
        const int16_t* samples;
        int frames, channels;
    } bad[] = {
        {nullptr, 480, 2}, {samples, 0, 2}, {samples, -1, 2}, {samples, 480, 0}, {samples, 320, 3}};
    for (const auto& b : bad)
        EXPECT_EQ(e.rtc_audio_module_push(m, b.samples, b.frames, b.channels), -1)
            << b.frames << " frames, " << b.channels << " channels";
    // The playout modules take no samples.
    const rtc_handle speaker = e.rtc_create_audio_module();
    EXPECT_EQ(e.rtc_audio_module_push(speaker, samples, 480, 2), -1);
    e.rtc_destroy_audio_module(speaker);

    // A track needs a factory and a label.
    const rtc_handle factory = e.rtc_create_factory(m);
    ASSERT_NE(factory, 0u);
    EXPECT_EQ(e.rtc_create_audio_track(0, "ARDAMSa0_system"), 0u);
    EXPECT_EQ(e.rtc_create_audio_track(factory, nullptr), 0u);
    EXPECT_EQ(e.rtc_create_audio_track(factory, ""), 0u);
    const rtc_handle track = e.rtc_create_audio_track(factory, "ARDAMSa0_system");
    EXPECT_NE(track, 0u);
    EXPECT_EQ(e.rtc_track_setstate(track, 0), 1);
    EXPECT_EQ(e.rtc_apply_constraints(0, 0), 0);
    e.rtc_destroy_factory(factory);
    e.rtc_audio_module_terminate(m);
    e.rtc_destroy_audio_module(m);
}

}  // namespace
}  // namespace orvane
