/*
 * Turns lines typed on the host's standard input into either a chat message or one protocol frame
 * for the viewer. IsCommand picks out the lines meant for this code, and Parse checks the words of
 * each known message and builds the frame text. RunHostCommand sends the result and reports parse
 * errors and unsent frames on standard error.
 */
#include "host/host_commands.h"

#include <iostream>
#include <sstream>
#include <vector>

#include "session/desktop_control.h"

namespace orvane {

namespace {

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool IsNumber(const std::string& s) {
    // Accepts digits only, with no sign and fewer than 10 of them, so the value always fits in a
    // 32-bit int.
    return !s.empty() && s.size() < 10 && s.find_first_not_of("0123456789") == std::string::npos;
}

// Wraps fields in bars: {"MonCHA", "2", "1"} gives "|MonCHA|2|1|".
std::string Joined(const std::vector<std::string>& fields) {
    std::string frame = "|";
    for (const auto& f : fields)
        frame += f + "|";
    return frame;
}

}  // namespace

bool THostCommands::IsCommand(const std::string& line) {
    // A bare "chat" is not a command, but a bare "send" is, so that Parse can report what it
    // lacks.
    return line.rfind("send ", 0) == 0 || line == "send" || line.rfind("chat ", 0) == 0;
}

std::optional<THostCommand> THostCommands::Parse(const std::string& line, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<THostCommand> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (line.rfind("chat ", 0) == 0) {
        // The rest of the line is taken as typed, inner and trailing spaces included.
        const std::string text = line.substr(5);
        if (text.empty())
            return fail("chat wants a text");
        return THostCommand{THostCommand::Chat, text};
    }
    const std::vector<std::string> w = Words(line);
    // Each message below wants an exact word count; extra words make the line fall through to the
    // error.
    if (w.size() < 2 || w[0] != "send")
        return fail("send wants a message name");
    const std::string& name = w[1];
    if ((name == "ARUAL" || name == "ACSPEPASTE") && w.size() == 2)
        return THostCommand{THostCommand::Frame, Joined({name})};
    // What the transfer engine says when a clipboard file cannot be read; the id is
    // the file's, which the viewer does not need to stop.
    if (name == "STRECLI" && w.size() == 2)
        return THostCommand{THostCommand::Frame,
                            Joined({name, "00000000000000000000000000000000"})};
    if ((name == "GUI" || name == "NoGUI") && w.size() == 2)
        return THostCommand{THostCommand::Frame, Joined({name, name == "GUI" ? "Exp" : "NoExp"})};
    // The preset is passed on without any check.
    if (name == "CHQUALITY" && w.size() == 3)
        return THostCommand{THostCommand::Frame, Joined({name, w[2]})};
    // The count and the active monitor must be numbers; the optional list is one word, passed as
    // typed.
    if (name == "MonCHA" && (w.size() == 4 || w.size() == 5) && IsNumber(w[2]) && IsNumber(w[3])) {
        std::vector<std::string> fields = {name, w[2], w[3]};
        if (w.size() == 5)
            fields.push_back(w[4]);
        return THostCommand{THostCommand::Frame, Joined(fields)};
    }
    return fail("unknown or malformed: " + line +
                " (send ARUAL | send ACSPEPASTE | send GUI | send NoGUI | send STRECLI | "
                "send CHQUALITY <preset> | "
                "send MonCHA <count> <active> [list] | chat <text>)");
}

void RunHostCommand(const std::string& line, TVRTCDesktopControl& control,
                    const std::string& viewerId) {
    std::string error;
    const auto command = THostCommands::Parse(line, &error);
    if (!command) {
        std::cerr << "orvane-host: " << error << std::endl;
        return;
    }
    if (command->kind == THostCommand::Chat) {
        control.SendChatMessage(viewerId, command->text);
        return;
    }
    // A false result from SendFrame is only reported, and the line is not sent again.
    if (!control.SendFrame(viewerId, command->text))
        std::cerr << "orvane-host: " << command->text << " not sent" << std::endl;
}

}  // namespace orvane
