/*
 * Turns one transfer event of a clipboard or drop file into the report the parent application
 * reads: `StatusText` gives the upper-case word for a final status, and `FileTransReport` picks
 * status and percent by event kind.
 */
#include "transfer/transfer_report.h"

#include <cmath>

namespace orvane {

const char* StatusText(TVRTCFileTrasnferStatus s) {
    switch (s) {
        case FTS_Transferring:
            return "TRANSFERING";
        case FTS_Completed:
            return "COMPLETED";
        case FTS_Verifying:
            return "VERIFING";
        case FTS_FileError:
            return "ERROR";
        case FTS_Cancelled:
            return "CANCELLED";
        case FTS_FileInUse:
            return "FILEINUSE";
    }
    // A value outside the six statuses reads as "ERROR".
    return "ERROR";
}

TFileTransReport FileTransReport(const THostFileEvent& e) {
    TFileTransReport r;
    // Any type but `TTSend`, `TTUnknow` included, reads "RECEIVE".
    r.operation = e.transferType == TTSend ? "SEND" : "RECEIVE";
    switch (e.event) {
        case TFT_Add:
            r.status = "WAITING";
            r.progress = 0;
            break;
        case TFT_Progress:
            r.status = "TRANSFERING";
            // Rounds to the nearest percent, e.g. 1 of 3 bytes gives 33; a size of zero or less
            // reports 100.
            r.progress =
                e.fileSize > 0
                    ? static_cast<int>(std::lround(static_cast<double>(e.bytesTotal) * 100.0 /
                                                   static_cast<double>(e.fileSize)))
                    : 100;
            // Keeps the percent within 0 to 100 whatever the byte counts say.
            if (r.progress > 100)
                r.progress = 100;
            if (r.progress < 0)
                r.progress = 0;
            break;
        case TFT_Complete:
            r.status = StatusText(e.status);
            r.progress = 100;
            break;
    }
    return r;
}

}  // namespace orvane
