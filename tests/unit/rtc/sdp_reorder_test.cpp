/*
 * Checks ReorderVideoCodecs, which rewrites only the payload-type list of each video m-line so
 * preferred codecs come first, plus the video-quality presets and ICE URL helpers. Inputs are
 * built with Join and results read back with VideoLine, while the remaining text is compared to
 * show it passes through, save that line ends become CR LF. Pinned byte-exact outputs, a
 * multi-megabyte SDP and an oversized m-line test the edges. Corpus files and generated sections
 * compare the default ordering with TSortPath::Insertion.
 */
#include "rtc/sdp_reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "rtc/video_quality.h"

namespace orvane {
namespace {

// Joins lines with CR LF between them and none after the last, the form the rewriter returns.
std::string Join(std::initializer_list<const char*> lines) {
    std::string out;
    for (const char* l : lines)
        out += std::string(out.empty() ? "" : "\r\n") + l;
    return out;
}

// Returns the first line starting at a lower-case m=video, without its CR LF.
std::string VideoLine(const std::string& sdp) {
    const auto start = sdp.find("m=video");
    return sdp.substr(start, sdp.find("\r\n", start) - start);
}

// The preference most cases use: H264, then VP9, VP8 and AV1.
const TCodecOrder kH264First = {"H264", "VP9", "VP8", "AV1"};

TEST(ReorderVideoCodecs, OrdersByPreferenceAndRichness) {
    struct {
        const char* name;
        std::string sdp;
        // The preference passed in; the third case takes it from CodecOrderFor(VP9).
        TCodecOrder order;
        std::string expectedLine;
    } cases[] = {
        {"rtx follows its codec",
         Join({"v=0", "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98 99", "a=rtpmap:96 VP8/90000",
               "a=rtpmap:97 rtx/90000", "a=fmtp:97 apt=96", "a=rtpmap:98 H264/90000",
               "a=fmtp:98 level-asymmetry-allowed=1;packetization-mode=1;profile-level-id=42e01f",
               "a=rtpmap:99 rtx/90000", "a=fmtp:99 apt=98"}),
         kH264First, "m=video 9 UDP/TLS/RTP/SAVPF 98 96 97 99"},
        {"richest h264 first",
         Join({"m=video 9 RTP/SAVPF 100 101 102", "a=rtpmap:100 H264/90000",
               "a=fmtp:100 packetization-mode=0;profile-level-id=42e01f", "a=rtpmap:101 H264/90000",
               "a=fmtp:101 packetization-mode=1;profile-level-id=42e01f", "a=rtpmap:102 H264/90000",
               "a=fmtp:102 packetization-mode=1;profile-level-id=640c1f"}),
         kH264First, "m=video 9 RTP/SAVPF 102 101 100"},
        {"vp9 profiles and a vp9 preference",
         Join({"m=video 9 RTP/SAVPF 96 98 100 45", "a=rtpmap:96 VP8/90000", "a=rtpmap:98 VP9/90000",
               "a=fmtp:98 profile-id=0", "a=rtpmap:100 VP9/90000", "a=fmtp:100 profile-id=2",
               "a=rtpmap:45 AV1X/90000"}),
         CodecOrderFor(TVideoCodec::VP9), "m=video 9 RTP/SAVPF 100 98 45 96"},
        {"only three pieces", Join({"m=video 9 RTP/SAVPF", "a=rtpmap:96 VP8/90000"}), kH264First,
         "m=video 9 RTP/SAVPF"},
        {"unknown payload types keep their place",
         Join({"m=video 9 RTP/SAVPF 127 96 abc", "a=rtpmap:96 H264/90000"}), kH264First,
         "m=video 9 RTP/SAVPF 96 127 abc"},
    };
    for (const auto& c : cases) {
        // Expected lines: H264 98 leads and the rtx types trail; mode 1 H264 ranks above mode 0
        // and, among mode 1, 640c1f first; with VP9 preferred, profile 2 leads profile 0 and AV1X
        // precedes VP8; an m-line without payload types is kept; unknown types keep their order
        // behind the known one.
        const std::string out = ReorderVideoCodecs(c.sdp, c.order);
        EXPECT_EQ(VideoLine(out), c.expectedLine) << c.name;
        // Everything but the m=video line is unchanged.
        std::string in = c.sdp;
        // Compares everything from the CR LF ending the video line, so attribute lines may not
        // move or change.
        EXPECT_EQ(out.substr(out.find("\r\n", out.find("m=video"))),
                  in.substr(in.find("\r\n", in.find("m=video"))))
            << c.name;
    }
}

TEST(ReorderVideoCodecs, TextWithoutVideoComesBackJoinedWithCrLf) {
    // Bare LF ends become CR LF, an empty line stays, the final line end is kept, and an empty
    // input gives an empty output.
    EXPECT_EQ(ReorderVideoCodecs("v=0\no=- 1 2 IN IP4 0.0.0.0\n\nm=audio 9 RTP 111\n", kH264First),
              "v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\n\r\nm=audio 9 RTP 111\r\n");
    EXPECT_EQ(ReorderVideoCodecs("", kH264First), "");
}

TEST(ReorderVideoCodecs, OnlyVideoSectionsAreTouchedAndNoPayloadTypeIsLost) {
    // Two video sections, one in upper case, with audio and application sections that must stay as
    // they are.
    const std::string sdp =
        Join({"v=0", "m=audio 9 RTP/SAVPF 111 0", "a=rtpmap:111 opus/48000/2",
              "M=VIDEO 9 RTP/SAVPF 96 97 98", "a=rtpmap:96 VP8/90000", "a=rtpmap:97 rtx/90000",
              "a=fmtp:97 apt=96", "a=rtpmap:98 H264/90000",
              "m=application 9 UDP/DTLS/SCTP webrtc-datachannel", "m=video 9 RTP/SAVPF 35 36",
              "a=rtpmap:35 AV1/90000", "a=rtpmap:36 H264/90000"});
    const std::string out = ReorderVideoCodecs(sdp, kH264First);
    EXPECT_NE(out.find("m=audio 9 RTP/SAVPF 111 0"), std::string::npos);
    // The upper-case M=VIDEO line is matched too: H264 98 leads, then VP8 96 and its rtx 97.
    EXPECT_NE(out.find("M=VIDEO 9 RTP/SAVPF 98 96 97"), std::string::npos);
    EXPECT_NE(out.find("m=video 9 RTP/SAVPF 36 35"), std::string::npos);
    // Equal LF counts show no line was added or dropped.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), std::count(sdp.begin(), sdp.end(), '\n'));
}

// Outputs recorded from the rewriter before its line splitting was made linear:
// line ends of every kind (CR LF, LF, CRs piled before an LF, a lone CR), two
// video sections, an upper-case m-line with doubled spaces, AV1 variants.
TEST(ReorderVideoCodecs, OutputIsByteForByteTheSameAsBefore) {
    const TCodecOrder order = kH264First;
    struct {
        std::string sdp;
        std::string expected;
    } cases[] = {
        {"v=0\r\nm=audio 9 RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\nm=video 9 RTP/SAVPF 96 97 "
         "98 99\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 "
         "apt=96\r\na=rtpmap:98 H264/90000\r\na=fmtp:98 "
         "packetization-mode=1;profile-level-id=42e01f\r\na=rtpmap:99 rtx/90000\r\na=fmtp:99 "
         "apt=98\r\nm=video 9 RTP/SAVPF 35 36\r\na=rtpmap:35 AV1/90000\r\na=rtpmap:36 "
         "H264/90000\r\n",
         "v=0\r\nm=audio 9 RTP/SAVPF 111\r\na=rtpmap:111 opus/48000/2\r\nm=video 9 RTP/SAVPF 98 96 "
         "97 99\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 "
         "apt=96\r\na=rtpmap:98 H264/90000\r\na=fmtp:98 "
         "packetization-mode=1;profile-level-id=42e01f\r\na=rtpmap:99 rtx/90000\r\na=fmtp:99 "
         "apt=98\r\nm=video 9 RTP/SAVPF 36 35\r\na=rtpmap:35 AV1/90000\r\na=rtpmap:36 "
         "H264/90000\r\n"},
        {"v=0\nM=Video 9 RTP/SAVPF  100   101 102\na=rtpmap:100 H264/90000\na=fmtp:100 "
         "packetization-mode=0;profile-level-id=42e01f\na=rtpmap:101 H264/90000\na=fmtp:101 "
         "packetization-mode=1;profile-level-id=640c1f\na=rtpmap:102 vp9/90000\n",
         "v=0\r\nM=Video 9 RTP/SAVPF 101 100 102\r\na=rtpmap:100 H264/90000\r\na=fmtp:100 "
         "packetization-mode=0;profile-level-id=42e01f\r\na=rtpmap:101 H264/90000\r\na=fmtp:101 "
         "packetization-mode=1;profile-level-id=640c1f\r\na=rtpmap:102 vp9/90000\r\n"},
        {"v=0\r\r\nm=video 9 RTP/SAVPF 96 98\r\r\r\na=rtpmap:96 VP8/90000\ra=rtpmap:98 "
         "H264/90000\r\n\r\na=fmtp:98 x\r",
         "v=0\r\nm=video 9 RTP/SAVPF 96 98\r\na=rtpmap:96 VP8/90000\ra=rtpmap:98 "
         "H264/90000\r\n\r\na=fmtp:98 x\r"},
        {"m=video 9 RTP/SAVPF 96 97\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 "
         "H264/90000\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\na=rtpmap:1 H264/90000\n\n",
         "m=video 9 RTP/SAVPF 97 96\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:97 "
         "H264/90000\r\nm=application 9 UDP/DTLS/SCTP webrtc-datachannel\r\na=rtpmap:1 "
         "H264/90000\r\n\r\n"},
        {"m=video 9 RTP/SAVPF 45 35\r\na=rtpmap:45 AV1X/90000\r\na=fmtp:45 "
         "profile=0;level-idx=5\r\na=rtpmap:35 AV1/90000\r\na=fmtp:35 "
         "profile=1;bit-depth=10;chroma-subsampling=4:4:4;tier=1;level-idx=8",
         "m=video 9 RTP/SAVPF 35 45\r\na=rtpmap:45 AV1X/90000\r\na=fmtp:45 "
         "profile=0;level-idx=5\r\na=rtpmap:35 AV1/90000\r\na=fmtp:35 "
         "profile=1;bit-depth=10;chroma-subsampling=4:4:4;tier=1;level-idx=8"},
    };
    // In the expected outputs piled CRs before an LF shrink to one CR LF, a lone CR stays inside
    // its line and that m-line is kept as it was, doubled spaces become single, a trailing blank
    // line is kept, an input with no final line end gets none, and AV1 35 goes ahead of AV1X 45.
    for (const auto& c : cases)
        EXPECT_EQ(ReorderVideoCodecs(c.sdp, order), c.expected) << c.sdp;
}

// A peer's SDP of several megabytes: every line end used to cost a search
// from the start and a shift of the rest of the text.
TEST(ReorderVideoCodecs, HugeSdpIsRewrittenWhole) {
    std::string sdp =
        "v=0\r\nm=video 9 RTP/SAVPF 96 98\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:98 H264/90000";
    std::string expected =
        "v=0\r\nm=video 9 RTP/SAVPF 98 96\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:98 H264/90000";
    const std::string filler = "\r\na=candidate:1 1 udp 2122260223 192.168.1.10 40000 typ host";
    // 100 000 candidate lines make several megabytes; the only check is that the whole text comes
    // back with the m-line reordered.
    for (int i = 0; i < 100000; ++i) {
        sdp += filler;
        expected += filler;
    }
    sdp += "\r\n";
    expected += "\r\n";
    EXPECT_EQ(ReorderVideoCodecs(sdp, kH264First), expected);
}

// The fast ordering against the element-by-element rule that defines the
// result: on the fuzz corpus and on generated sections full of the cases where
// the rule is not a strict order (RTX runs naming one codec, several codecs
// under one payload type, RTX naming RTX, non-numeric tokens).
TEST(ReorderVideoCodecs, FastOrderEqualsTheRuleByRule) {
    std::vector<std::pair<std::string, std::string>>
        inputs;  // name, bytes as the fuzzer reads them
    // Each corpus file is read whole in binary; the folder must hold at least one, as the
    // assertion below requires.
    for (const auto& entry : std::filesystem::directory_iterator(ORVANE_SDP_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        inputs.emplace_back(entry.path().filename().string(),
                            std::string(std::istreambuf_iterator<char>(in), {}));
    }
    ASSERT_FALSE(inputs.empty());
    std::mt19937 random(20261214);
    const char* codecs[] = {"VP8", "VP9",    "H264", "AV1",       "rtx",
                            "red", "ulpfec", "H265", "flexfec-03"};
    const char* fmtps[] = {"apt=96",
                           "apt=97",
                           "apt=100",
                           "apt=x",
                           "profile-id=2",
                           "profile-id=0",
                           "packetization-mode=1;profile-level-id=640c1f",
                           "packetization-mode=0;profile-level-id=42e01f",
                           "profile=1;level-idx=5"};
    for (int n = 0; n < 400; ++n) {
        // 1 to 40 tokens per line with payload types 95 to 102, so types repeat and one type may
        // get several rtpmap or fmtp lines.
        const int count = 1 + static_cast<int>(random() % 40);
        std::string line = "m=video 9 RTP/SAVPF", attrs;
        for (int i = 0; i < count; ++i) {
            const int pt = 95 + static_cast<int>(random() % 8);
            // About one token in 13 is the non-numeric abc.
            line += random() % 13 ? " " + std::to_string(pt) : std::string(" abc");
            // Two tokens in three get an rtpmap and half get an fmtp, so some types have neither.
            if (random() % 3)
                attrs +=
                    "\r\na=rtpmap:" + std::to_string(pt) + " " + codecs[random() % 9] + "/90000";
            if (random() % 2)
                attrs += "\r\na=fmtp:" + std::to_string(pt) + " " + fmtps[random() % 9];
        }
        // The leading byte, 0 to 4, takes the place of the selector byte the corpus files carry.
        inputs.emplace_back(
            "generated " + std::to_string(n),
            std::string(1, static_cast<char>(random() % 5)) + "v=0\r\n" + line + attrs);
    }
    for (const auto& [name, bytes] : inputs) {
        // An empty file has no selector byte and is skipped.
        if (bytes.empty())
            continue;
        const TCodecOrder order =
            CodecOrderFor(static_cast<TVideoCodec>(static_cast<unsigned char>(bytes[0]) % 5));
        const std::string_view sdp = std::string_view(bytes).substr(1);
        // The default ordering must give exactly what the insertion sort gives for the same
        // preference.
        EXPECT_EQ(ReorderVideoCodecs(sdp, order),
                  ReorderVideoCodecs(sdp, order, TSortPath::Insertion))
            << name;
    }
}

// A hostile line of 100 000 payload types is left as it came; a full one of
// the RTP range is still ordered.
TEST(ReorderVideoCodecs, PayloadTypesPerLineAreBounded) {
    std::string huge = "m=video 9 RTP/SAVPF";
    for (int i = 0; i < 100000; ++i)
        huge += i % 2 ? " 96" : " 98";
    const std::string sdp =
        "v=0\r\n" + huge + "\r\na=rtpmap:96 VP8/90000\r\na=rtpmap:98 H264/90000";
    // 100 000 payload types exceed the bound, so the SDP comes back exactly as given.
    EXPECT_EQ(ReorderVideoCodecs(sdp, kH264First), sdp);

    // All 128 types 0 to 127 stay within the bound: H264's 100 moves to the front and the rest
    // keep their numeric order.
    std::string full = "m=video 9 RTP/SAVPF", expected = full;
    for (int pt = 0; pt < 128; ++pt)
        full += " " + std::to_string(pt);
    expected += " 100";
    for (int pt = 0; pt < 128; ++pt)
        if (pt != 100)
            expected += " " + std::to_string(pt);
    EXPECT_EQ(VideoLine(ReorderVideoCodecs(full + "\r\na=rtpmap:100 H264/90000", kH264First)),
              expected);
}

TEST(VideoQuality, PresetsNamesAndIceUrls) {
    EXPECT_EQ(GetVideoParameters(VQ_Highest),
              (TVRTCVideoQualityParameter{10, 30, 2000000, 3000000, 1000000}));
    EXPECT_EQ(GetVideoParameters(VQ_Poor),
              (TVRTCVideoQualityParameter{1, 5, 300000, 800000, 200000}));
    // Any value outside the presets, below or above, falls back to one default set.
    for (int outside : {-1, 6, 100})
        EXPECT_EQ(GetVideoParameters(outside),
                  (TVRTCVideoQualityParameter{5, 30, 1000000, 5000000, 300000}));
    EXPECT_EQ(VideoQualityFromName("VQ_Ultra"), VQ_Ultra);
    // Name lookup is case-sensitive; a name in the wrong case finds nothing.
    EXPECT_FALSE(VideoQualityFromName("vq_ultra"));
    EXPECT_EQ(VideoQualityName(VQ_Medium), "VQ_Medium");

    // A port of 0 leaves the port out and an empty transport leaves the query out.
    EXPECT_EQ(MakeIceUrl("stun", "stun.example.org", 0, ""), "stun:stun.example.org");
    EXPECT_EQ(MakeIceUrl("turn", "10.0.0.1", 3478, "tcp"), "turn:10.0.0.1:3478?transport=tcp");
    EXPECT_EQ(MakeIceUrl("turn", "relay", 0, "udp"), "turn:relay?transport=udp");
}

}  // namespace
}  // namespace orvane
