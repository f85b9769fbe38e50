#pragma once
// An operator at work in a relayed session, as the parent and the X server
// deliver it: clipboard texts of 60 KB (SECLTXT), an offer of clipboard files
// (SECLFIL), a pointer move over the picture and a key. Loads the viewer's
// sends towards the host, for the tests and the bench of a host that stops
// reading.

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "pipe/pipe_log_lines.h"
#include "tests/support/relayed_session.h"

// Xlib last: its macros clash with other names.
#include "tests/support/x11_input.h"

namespace orvane::test {

// One round: `texts` clipboard texts, one file offer, one move and one key; `sent` counts the
// texts of all rounds (it varies what is sent). False when the parent took no more input.
inline bool OperatorRound(RelayedSession& s, const std::string& display, const std::string& title,
                          int& sent, int texts = 20) {
    using json = nlohmann::ordered_json;
    static const std::string filler(60000, 'c');
    for (int i = 0; i < texts; ++i, ++sent)
        if (!s.Parent().WriteStdin(
                json({{"command", "SECLTXT"}, {"txt", std::to_string(sent) + filler}}).dump() +
                "\n"))
            return false;
    if (!s.Parent().WriteStdin(
            json({{"command", "SECLFIL"}, {"values", "/tmp/offered-" + std::to_string(sent)}})
                .dump() +
            "\n"))
        return false;
    PointerOnWindow(display, title, 0.3 + 0.001 * (sent % 200), 0.6);
    TapKey(display, 'a' + sent % 26);
    return true;
}

// Clipboard texts the viewer has taken from its pipe (its log names each one it reads).
inline int TextsTaken(RelayedSession& s) {
    const std::string log = s.ViewerLog();
    int n = 0;
    for (auto at = log.find(pipe_lines::kSecureTextIn); at != std::string::npos;
         at = log.find(pipe_lines::kSecureTextIn, at + 1))
        ++n;
    return n;
}

// True once the viewer has taken from its pipe every clipboard text of the rounds so far, within
// `timeout`.
inline bool ViewerTookTexts(RelayedSession& s, int sent,
                            std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitFor([&] { return TextsTaken(s) >= sent; }, timeout);
}

}  // namespace orvane::test
