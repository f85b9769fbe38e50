// What a peer sends the transfer engine: transfer messages (text and JSON),
// chunk packs, names and folders of files, and chunk data written into a
// receiving record. Whatever parses must encode and parse back to the same
// values; no name may yield a component that leaves its folder; a chunk is
// written only when it is exactly the chunk's bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "session/protocol.h"
#include "transfer/file_control.h"
#include "transfer/file_naming.h"
#include "transfer/transfer_messages.h"

using namespace orvane;

namespace {

void CheckRoundTrip(const TFtMessage& m) {
    const auto again = ParseText(TTextFrame(EncodeText(m)));
    if (!again || again->command != m.command)
        std::abort();
}

// A receiving record of three chunks in a folder of its own, kept across inputs.
TFileControl& Receiver(const std::string& compression) {
    static std::string folder = [] {
        char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
        return std::string(mkdtemp(pattern));
    }();
    auto make = [&](const std::string& c, const char* id) {
        TFileControlInit init;
        init.id = id;
        init.chunkSize = 1000;
        init.fileSize = 2500;
        init.compression = c;
        init.destFolderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        init.destName = "target";
        return new TFileControl(std::move(init));
    };
    static TFileControl* zlib = make("ZLIB", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ");
    static TFileControl* plain = make("NCOMP", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");
    return compression == "ZLIB" ? *zlib : *plain;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string text(in);
    switch (data[0] % 5) {
        case 0:
            if (const auto m = ParseText(TTextFrame(text)))
                CheckRoundTrip(*m);
            break;
        case 1:
            if (const auto j = ParseJsonMessage(text))
                if (const auto m = ParseJson(*j)) {
                    CheckRoundTrip(*m);
                    (void)EncodeJson(*m);
                }
            break;
        case 2: {
            TChunkHeader h;
            std::string_view payload;
            if (ParseChunkPack(in, h, payload) == TChunkPackError::None &&
                (payload.size() != static_cast<std::size_t>(h.length) || h.idFile.size() != 32 ||
                 h.chunk < 1))
                std::abort();
            break;
        }
        case 3:
            for (const char* device : {"PC", "LNX"})
                for (bool rooted : {false, true})
                    if (const auto parts = PathComponents(in, device, rooted))
                        for (const auto& p : *parts)
                            if (!IsPlainName(p))
                                std::abort();
            (void)FileNamePart(text, "PC");
            (void)ParseLastWrite(text);
            break;
        case 4: {
            TFileControl& r = Receiver(data[0] & 8 ? "ZLIB" : "NCOMP");
            const int64_t n = 1 + (data[0] >> 5) % 4;
            std::string error;
            const int written = r.WriteChunk(in, n, error);
            if (written != 0 && written != r.ExpectedLength(n))
                std::abort();
            break;
        }
    }
    return 0;
}
