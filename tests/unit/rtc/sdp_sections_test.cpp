#include "rtc/sdp_sections.h"

#include <gtest/gtest.h>

#include "rtc/log_gate.h"

namespace orvane {
namespace {

// A browser's offer (trimmed): AV1-only picture, Opus sound, data channels.
const char kOffer[] =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1 2\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 45 46\r\na=mid:0\r\na=rtpmap:45 AV1/90000\r\n"
    "a=rtpmap:46 rtx/90000\r\na=fmtp:46 apt=45\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 63\r\na=mid:1\r\na=rtpmap:111 opus/48000/2\r\na=rtpmap:63 "
    "red/48000/2\r\n"
    "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:2\r\n";

TEST(RefusedSections, NamesWhatTheAnswerRefusedAndWhatWasOffered) {
    const std::string answer =
        "v=0\r\nm=video 0 UDP/TLS/RTP/SAVPF 45\r\na=mid:0\r\nm=audio 9 UDP/TLS/RTP/SAVPF "
        "111\r\na=mid:1\r\n"
        "m=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=mid:2\r\n";
    const auto refused = RefusedSections(kOffer, answer);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Kind, "video");
    EXPECT_EQ(refused[0].Mid, "0");
    EXPECT_EQ(refused[0].Codecs, std::vector<std::string>{"AV1"});  // rtx is only a repair format
    EXPECT_EQ(DescribeRefused(refused[0]), "video (mid 0): offered AV1");

    // All taken; a section the offer itself disabled is not the answer's refusal; line ends "\n"
    // only.
    const std::string all = "m=video 9 X 45\nm=audio 9 X 111\nm=application 9 X w\n";
    EXPECT_TRUE(RefusedSections(kOffer, all).empty());
    EXPECT_TRUE(RefusedSections("m=video 0 X 45\n", "m=video 0 X 45\n").empty());
    // Malformed or missing texts refuse nothing and do not throw.
    EXPECT_TRUE(RefusedSections("", "").empty());
    EXPECT_TRUE(RefusedSections("m=\na=rtpmap:\nm=video", "m=video 0").size() <= 1);
}

TEST(RefusedSections, AHostsCodecNamesReachTheScreenShortPrintableAndFew) {
    std::string offer = "m=video 9 X 1\r\na=mid:0\x1b[2J\r\n";
    offer += "a=rtpmap:1 " + std::string(5000, 'A') + "/90000\r\n";
    for (int i = 0; i < 100; ++i)
        offer += "a=rtpmap:" + std::to_string(i) + " C" + std::to_string(i) + "/90000\r\n";
    const auto refused = RefusedSections(offer, "m=video 0 X 1\r\n");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].Mid, "0[2J");
    EXPECT_EQ(refused[0].Codecs.size(), 8u);
    EXPECT_EQ(refused[0].Codecs[0], std::string(32, 'A'));
}

TEST(RefusedSections, EngineErrorsLoseTheirIceSecrets) {
    EXPECT_EQ(RedactSdpSecrets(
                  "description not parsed: bad line in a=ice-pwd:s3cr3t+/x\r\na=ice-ufrag:u1 end"),
              "description not parsed: bad line in a=ice-pwd:***\r\na=ice-ufrag:*** end");
    EXPECT_EQ(RedactSdpSecrets("a=ice-pwd:"), "a=ice-pwd:***");
    EXPECT_EQ(RedactSdpSecrets("no secret here"), "no secret here");
}

TEST(LogGate, AFloodOfEngineErrorsIsCutAndCounted) {
    TLogGate gate(3, std::chrono::seconds(10));
    const auto t0 = TLogGate::Clock::time_point{} + std::chrono::hours(1);
    int passed = 0;
    for (int i = 0; i < 1000; ++i)
        passed += gate.Take(t0 + std::chrono::milliseconds(i)).pass ? 1 : 0;
    EXPECT_EQ(passed, 3);
    // The next window passes again and says how many lines the last one held back.
    const auto next = gate.Take(t0 + std::chrono::seconds(10));
    EXPECT_TRUE(next.pass);
    EXPECT_EQ(next.droppedBefore, 997);
    EXPECT_EQ(gate.Take(t0 + std::chrono::seconds(11)).droppedBefore, 0);
}

}  // namespace
}  // namespace orvane
