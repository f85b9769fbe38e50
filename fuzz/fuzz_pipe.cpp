// The parent's pipe: bytes cut into lines at CR LF in chunks the input
// chooses, each line through the real command dispatcher to a main window
// that records what it is asked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "app/settings.h"
#include "pipe/line_framer.h"
#include "pipe/pipe_dispatcher.h"
#include "tests/unit/pipe/recording_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static orvane::test::RecordingView view;
    static orvane::TPipeDispatcher dispatcher(&view);
    // A small cap so that over-long lines are exercised too; still above the
    // longest real line (a HELLO of about 1.1 KB).
    orvane::TLineFramer framer(1536);
    size_t at = 0;
    while (at < size) {
        // The first byte of each chunk says how long the chunk is.
        const size_t len = 1 + data[at] % 64;
        const size_t take = std::min(len, size - at - 1);
        const auto result =
            framer.Feed(std::string_view(reinterpret_cast<const char*>(data) + at + 1, take));
        for (const std::string& line : result.lines)
            dispatcher.ProcessLine(line);
        at += 1 + take;
    }
    // What the window was asked is only kept for tests; over a run it grew
    // into a list of millions of texts, copied whenever it reallocated.
    view.calls.clear();
    view.viewer.calls.clear();
    // The state a session builds up may not grow without bound.
    if (dispatcher.PendingPeerMessageCount() > 10000)
        dispatcher.FlushPendingPeerMessages();
    return 0;
}
