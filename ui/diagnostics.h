#pragma once
// The figures of the diagnostics overlay: what the engine's statistics report
// and the viewer's own counters say about the session, a sample a second,
// turned into the overlay's lines. Qt-free; the window samples, the panels
// draw the lines.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What one statistics report says. Counters are the engine's running totals;
// a figure the report does not hold stays unknown (negative or empty).
struct TEngineFigures {
    std::string codec;  // "VP8", from the video stream's codec
    int width = 0, height = 0;
    double framesReceived = -1, framesDecoded = -1, framesDropped = -1;
    double bytesReceived = -1, packetsReceived = -1, packetsLost = -1, nacks = -1;
    double jitterSeconds = -1, totalDecodeSeconds = -1;
    double rttSeconds = -1;
    std::string rttSource;              // "ICE" (the candidate pair's checks) or "RTCP"
    std::string localType, remoteType;  // of the selected candidate pair
    // The protocol to the TURN server when the local end goes through one: a relay
    // candidate, or a peer-reflexive one found through the relay.
    std::string localRelayProtocol;
    double channelBytesSent = -1, channelBytesReceived = -1;  // all data channels
};

// The key combination that shows and hides the overlay: "OverlayKeys" of
// section "Diagnostics" in sConf.ini, in Qt's portable text ("Ctrl+Alt+F9").
inline constexpr const char* kDefaultOverlayKeys = "Ctrl+Alt+Shift+S";
std::string ReadOverlayKeys(const std::string& iniPath);

// Reads a report (the JSON array TStatsReportBuilder makes); nothing when it
// is not one, with the reason in `error`.
std::optional<TEngineFigures> ReadEngineFigures(const std::string& report, std::string* error);

// The viewer's own running totals, read when the sample is taken.
struct TViewerCounters {
    int64_t painted = 0;           // pictures painted
    int64_t arrivalToPaintUs = 0;  // sum over the pictures painted first time
    int64_t arrivalToPaintCount = 0;
    int64_t heartbeatAgeMs = -1;  // since the host's last heartbeat; -1 none yet
};

// Keeps the last two samples and writes the overlay's lines from them: rates
// are the change between the two over the time between them.
class TDiagnostics {
  public:
    void Add(const TEngineFigures& engine, const TViewerCounters& viewer, int64_t nowMs);
    // Starts over (the overlay was hidden, the call changed).
    void Reset() { _samples = 0; }
    std::vector<std::string> Lines() const;

  private:
    struct Sample {
        TEngineFigures engine;
        TViewerCounters viewer;
        int64_t ms = 0;
    };
    Sample _previous, _last;
    int _samples = 0;
};

}  // namespace orvane
