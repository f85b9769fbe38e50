#pragma once
// Commands a test or a person types on the host's standard input, beside the
// signalling lines: the host then says something to the viewer that it would
// otherwise say only on its own occasions.
//
//   send ARUAL                      "|ARUAL|" (are you alive?)
//   send MonCHA <count> <active> [list]   "|MonCHA|2|1|" or with a display-mode list
//   send ACSPEPASTE                 "|ACSPEPASTE|" (special paste is active)
//   send CHQUALITY <preset>         "|CHQUALITY|VQ_Poor|" (another controller's quality)
//   send GUI | send NoGUI           the desktop is shown again / is gone
//   send STRECLI                    "|STRECLI|<id>|" (this host stopped sending its clipboard
//   files) chat <text>                     a chat message (tag "5"), the text as UTF-8
//
// Qt-free: the catalogue is checked by a unit test; the real viewer's handling of each
// message is tested against this host.

#include <optional>
#include <string>

namespace orvane {

class TVRTCDesktopControl;

struct THostCommand {
    enum Kind { Frame, Chat } kind = Frame;
    std::string text;  // the text frame, or the chat message
};

class THostCommands {
  public:
    // Whether the line is a command at all (else it is a signalling line).
    static bool IsCommand(const std::string& line);
    // The command, or nullopt with `error` set for a command line that is wrong.
    static std::optional<THostCommand> Parse(const std::string& line, std::string* error = nullptr);
};

// Parses the line and says it to the viewer; a wrong line is reported on standard error.
void RunHostCommand(const std::string& line, TVRTCDesktopControl& control,
                    const std::string& viewerId);

}  // namespace orvane
