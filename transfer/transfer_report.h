#pragma once
// How one transfer event of a clipboard or drop file reads for the parent
// application (its FILETRANS message): status text, progress percent and
// direction.

#include <string>

#include "transfer/file_transfer.h"

namespace orvane {

struct TFileTransReport {
    std::string status;  // "WAITING", "TRANSFERING", "COMPLETED", "VERIFING", "ERROR", "CANCELLED",
                         // "FILEINUSE"
    int progress = 0;    // percent
    std::string operation;  // "SEND" or "RECEIVE"
};

TFileTransReport FileTransReport(const THostFileEvent& e);
const char* StatusText(TVRTCFileTrasnferStatus s);

}  // namespace orvane
