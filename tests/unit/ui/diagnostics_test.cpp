// The overlay's figures follow the engine's report: reports handed over one
// member at a time, as the engine does, two samples a second apart, and the
// overlay's lines read back.

#include "ui/diagnostics.h"

#include <gtest/gtest.h>

#include "ui/connection_stats.h"

namespace orvane {
namespace {

// One second of a session: `n` counts the seconds, so totals grow with it.
struct FakeEngine {
    // The defaults describe the clean link. The test cases fill these fields in declaration order:
    // localType, remoteType, rtt, lossPerSecond, relayProtocol.
    std::string localType = "host", remoteType = "host";
    double rtt = 0.012;
    double lossPerSecond = 0;
    std::string relayProtocol;  // of the local candidate

    // Every total and the timestamp scale with n, so Report(2) minus Report(1) is exactly one
    // second's worth of each figure.
    std::string Report(int n) const {
        TStatsReportBuilder b;
        const auto add = [&](const char* id, const char* type, const char* key,
                             const std::string& value) {
            b.Add(id, 1000000LL * n, type, key, value);
        };
        // std::to_string writes six decimals, so each figure reaches the reader as text, as the
        // engine hands it over.
        const auto num = [](double d) { return std::to_string(d); };
        add("T1", "transport", "selectedCandidatePairId", "CP1");
        add("CP1", "candidate-pair", "localCandidateId", "L1");
        add("CP1", "candidate-pair", "remoteCandidateId", "R1");
        add("CP1", "candidate-pair", "currentRoundTripTime", num(rtt));
        add("L1", "local-candidate", "candidateType", localType);
        // The relayProtocol member is only written when set, so most cases report none.
        if (!relayProtocol.empty())
            add("L1", "local-candidate", "relayProtocol", relayProtocol);
        add("R1", "remote-candidate", "candidateType", remoteType);
        // The video stream's codecId points here, which gives the "VP8" on the video line.
        add("C1", "codec", "mimeType", "video/VP8");
        // An audio stream beside the video: its figures are not the picture's.
        add("IA", "inbound-rtp", "kind", "audio");
        // The audio bytes must stay out of the video rate: 250000 bytes a second times 8 is 2.00
        // Mbit/s.
        add("IA", "inbound-rtp", "bytesReceived", num(4000.0 * n));
        add("IV", "inbound-rtp", "kind", "video");
        add("IV", "inbound-rtp", "codecId", "C1");
        add("IV", "inbound-rtp", "frameWidth", "1280");
        add("IV", "inbound-rtp", "frameHeight", "800");
        add("IV", "inbound-rtp", "framesReceived", num(30.0 * n));
        add("IV", "inbound-rtp", "framesDecoded", num(29.0 * n));
        add("IV", "inbound-rtp", "framesDropped", num(1.0 * n));
        add("IV", "inbound-rtp", "bytesReceived", num(250000.0 * n));  // 2 Mbit/s
        // With 15 lost a second, the second gains 285 packets received and 15 lost, so 15 / 300
        // gives 5.0 %, and NACK shows 15/s.
        add("IV", "inbound-rtp", "packetsReceived", num((300 - lossPerSecond) * n));
        add("IV", "inbound-rtp", "packetsLost", num(lossPerSecond * n));
        add("IV", "inbound-rtp", "nackCount", num(lossPerSecond * n));
        add("IV", "inbound-rtp", "jitter", "0.004");
        add("IV", "inbound-rtp", "totalDecodeTime", num(0.0029 * 29 * n));  // 2.9 ms a frame
        add("D1", "data-channel", "bytesSent", num(300.0 * n));
        add("D1", "data-channel", "bytesReceived", num(1000.0 * n));
        // The channels line sums the data channels: (1000 + 64000) bytes a second shows as 65.0
        // kB/s in, and 300 shows as 0.3 kB/s out.
        add("D5", "data-channel", "bytesSent", num(0.0));
        add("D5", "data-channel", "bytesReceived", num(64000.0 * n));  // a transfer's channel
        return b.Report();
    }
};

// Returns no lines if either report fails to read, so the caller's size check then fails as well.
std::vector<std::string> TwoSeconds(const FakeEngine& engine, TViewerCounters first,
                                    TViewerCounters second) {
    TDiagnostics d;
    std::string error;
    const auto a = ReadEngineFigures(engine.Report(1), &error);
    const auto b = ReadEngineFigures(engine.Report(2), &error);
    EXPECT_TRUE(a && b) << error;
    if (!a || !b)
        return {};
    // The two samples are 1000 apart in the third argument, one second, matching the reports' gap.
    d.Add(*a, first, 5000);
    d.Add(*b, second, 6000);
    return d.Lines();
}

TEST(Diagnostics, TheLinesFollowTheEnginesReportAndTheViewersCounters) {
    struct Case {
        const char* name;
        FakeEngine engine;
        std::vector<std::string> differs;  // the lines that differ from the clean link's
    } cases[] = {
        {"clean", {}, {}},
        {"five_percent_loss",
         {"host", "host", 0.012, 15, ""},
         {"Loss        5.0 %  jitter 4 ms  NACK 15/s"}},
        {"relayed",
         {"relay", "host", 0.048, 0, ""},
         {"Round trip  48 ms (ICE)", "Link        relayed (relay \u2192 host)"}},
        // Peer-reflexive, but found through the TURN server: still relayed.
        {"relayed_peer_reflexive",
         {"prflx", "host", 0.012, 0, "udp"},
         {"Link        relayed (prflx via TURN/udp \u2192 host)"}},
    };
    // The painted count of 25 comes from the viewer counters' first field, 100 going to 125. The
    // round trip of 12 ms is the rtt of 0.012 s, and the jitter of 4 ms is 0.004.
    const std::vector<std::string> clean = {
        "Video       VP8 1280x800",
        "Frames/s    in 30  decoded 29  painted 25  dropped 1",
        "Video rate  2.00 Mbit/s",
        "Round trip  12 ms (ICE)",
        "Loss        0.0 %  jitter 4 ms  NACK 0/s",
        "Decode      2.9 ms a frame",
        "To paint    8.0 ms after arrival",
        "Heartbeat   0.4 s ago",
        "Link        direct (host \u2192 host)",
        "Channels    in 65.0 kB/s  out 0.3 kB/s",
    };
    for (const Case& c : cases) {
        const auto lines = TwoSeconds(c.engine, {100, 1000000, 100, 300}, {125, 1200000, 125, 400});
        std::vector<std::string> differs;
        // Lines beyond the end of the clean list also count as differing.
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (i >= clean.size() || lines[i] != clean[i])
                differs.push_back(lines[i]);
        EXPECT_EQ(lines.size(), clean.size()) << c.name;
        EXPECT_EQ(differs, c.differs) << c.name;
    }
}

TEST(Diagnostics, RatesWaitForASecondSampleAndNeverGoBack) {
    const FakeEngine engine;
    TDiagnostics d;
    // A single sample has no earlier one to give rates, so per-second figures show a dash. A
    // fourth counter of -1 shows the heartbeat as unknown.
    d.Add(*ReadEngineFigures(engine.Report(5), nullptr), {500, 0, 0, -1}, 1000);
    auto lines = d.Lines();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Video       VP8 1280x800");
    EXPECT_EQ(lines[1], "Frames/s    in \u2013  decoded \u2013  painted \u2013  dropped \u2013");
    EXPECT_EQ(lines[7], "Heartbeat   \u2013");
    // A new call starts its totals over: nothing negative is shown.
    d.Add(*ReadEngineFigures(engine.Report(1), nullptr), {510, 0, 0, 50}, 2000);
    lines = d.Lines();
    // Engine totals fell from Report(5) to Report(1), so their rates stay unknown. The painted
    // count, 500 to 510, still gives 10.
    EXPECT_EQ(lines[1], "Frames/s    in \u2013  decoded \u2013  painted 10  dropped \u2013");
    EXPECT_EQ(lines[2], "Video rate  \u2013");
    // Starting over forgets the earlier sample.
    d.Reset();
    // After Reset this is a first sample again, so even the painted rate shows a dash.
    d.Add(*ReadEngineFigures(engine.Report(2), nullptr), {520, 0, 0, 50}, 3000);
    EXPECT_EQ(d.Lines()[1],
              "Frames/s    in \u2013  decoded \u2013  painted \u2013  dropped \u2013");
}

TEST(Diagnostics, ReportsItCannotReadAreRefusedAndShownTextIsBounded) {
    std::string error;
    // An object instead of an array is refused, and so is nesting 100 deep.
    for (const std::string& bad : std::vector<std::string>{
             "not json", "{\"id\":\"x\"}", std::string(100, '[') + std::string(100, ']')}) {
        EXPECT_FALSE(ReadEngineFigures(bad, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // An empty report reads as nothing known.
    const auto none = ReadEngineFigures("[]", &error);
    ASSERT_TRUE(none);
    TDiagnostics d;
    // An empty report read twice gives no round trip or link, only dashes.
    d.Add(*none, {}, 0);
    d.Add(*none, {}, 1000);
    EXPECT_EQ(d.Lines()[3], "Round trip  \u2013");
    EXPECT_EQ(d.Lines()[8], "Link        \u2013");
    // Names that came from the far end are cut short and kept printable; figures
    // that are not numbers count as unknown.
    TStatsReportBuilder b;
    b.Add("T1", 0, "transport", "selectedCandidatePairId", "CP1");
    b.Add("CP1", 0, "candidate-pair", "localCandidateId", "L1");
    b.Add("CP1", 0, "candidate-pair", "remoteCandidateId", "R1");
    b.Add("CP1", 0, "candidate-pair", "currentRoundTripTime", "nan");
    b.Add("L1", 0, "local-candidate", "candidateType", "host");
    // The newline and escape characters are dropped, and the text is cut to 16 characters: "relay"
    // (5), "[2J" (3) and 8 x's.
    b.Add("R1", 0, "remote-candidate", "candidateType", "relay\n\x1b[2J" + std::string(5000, 'x'));
    // With the candidate pair's nan round trip counted as unknown, this RTCP figure is used
    // instead, so the source reads RTCP.
    b.Add("RO", 0, "remote-outbound-rtp", "roundTripTime", "0.031");
    const auto f = ReadEngineFigures(b.Report(), &error);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->remoteType, "relay[2Jxxxxxxxx");
    EXPECT_EQ(f->rttSeconds, 0.031);
    EXPECT_EQ(f->rttSource, "RTCP");
}

}  // namespace
}  // namespace orvane
