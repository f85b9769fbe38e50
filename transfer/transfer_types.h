#pragma once
// The enumerations, constants and small records every part of the file
// transfer shares. Ordinals of the enumerations travel on the wire and in
// events: never reorder them.

#include <cstdint>
#include <string>

namespace orvane {

enum TVRTCFileTrasnferStatus : int {
    FTS_Transferring = 0,
    FTS_Completed,
    FTS_Verifying,
    FTS_FileError,
    FTS_Cancelled,
    FTS_FileInUse,
};

enum TTRansferType : int { TTSend = 0, TTReceive, TTUnknow };

enum TFT_Event : int { TFT_Add = 0, TFT_Progress, TFT_Complete };

// Chunk length of every transfer this side starts, and of uploads it offers.
inline constexpr int ChunkLength = 60000;
// Files in progress at once (clipboard files do not count against it).
inline constexpr int MaxFilesInQueue = 1;
inline constexpr int64_t HighWaterFloor = 131072;
inline constexpr int StallLimitMs = 30000;
inline constexpr int DispatcherPeriodMs = 400;
// With debugging on, the streaming sender waits at most this long after its
// last chunk for the channel to drain, to log the stream's whole time.
inline constexpr int DrainWaitMs = 5000;
// A file being received that gets no chunk for this long, while its
// connection lives, ends with FileError: a sender that stops would hold the
// queue for ever.
inline constexpr int ReceiveIdleLimitMs = 60000;
// The chunk number travels as 9 decimal digits: no file has more chunks.
inline constexpr int64_t MaxChunkCount = 999999999;
// A peer may ask for any chunk length up to what one data-channel message
// can carry after the 48-byte header (the engine's limit is 262144).
inline constexpr int MaxChunkLength = 262144 - 1024;
inline constexpr int ChunkHeaderLength = 48;
// Blocks of the chunk-by-chunk protocol.
inline constexpr int ChunksPerBlock = 10;
inline constexpr const char* TempFileExtension = ".qxpf";

// "C": the control side (the viewer) receives the file; "H": the host does.
enum class TCallerRole : char { Control = 'C', Host = 'H' };

inline char RoleLetter(TCallerRole r) {
    return static_cast<char>(r);
}
inline bool RoleFromLetter(const std::string& s, TCallerRole& out) {
    if (s == "C")
        out = TCallerRole::Control;
    else if (s == "H")
        out = TCallerRole::Host;
    else
        return false;
    return true;
}

// The engine's two maps: "Q" holds everything on the control side, "R"
// everything on the host side.
enum class TListCode : char { Queue = 'Q', Request = 'R' };

// The list a handler on the receiving side looks in ("Q" for "C", "R" for "H"),
// and the one on the sending side ("R" for "C", "Q" for "H").
inline TListCode ReceiverList(TCallerRole r) {
    return r == TCallerRole::Control ? TListCode::Queue : TListCode::Request;
}
inline TListCode SenderList(TCallerRole r) {
    return r == TCallerRole::Control ? TListCode::Request : TListCode::Queue;
}

inline const char* StatusName(TVRTCFileTrasnferStatus s) {
    switch (s) {
        case FTS_Transferring:
            return "Transferring";
        case FTS_Completed:
            return "Completed";
        case FTS_Verifying:
            return "Verifying";
        case FTS_FileError:
            return "FileError";
        case FTS_Cancelled:
            return "Cancelled";
        case FTS_FileInUse:
            return "FileInUse";
    }
    return "Unknown";
}

inline char TransferTypeLetter(TTRansferType t) {
    return t == TTSend ? 'S' : t == TTReceive ? 'R' : 'U';
}
inline TTRansferType TransferTypeFromLetter(const std::string& s) {
    return s == "R" ? TTReceive : s == "S" ? TTSend : TTUnknow;
}

}  // namespace orvane
