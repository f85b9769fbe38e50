/*
 * Checks that operator lines starting with "send" or "chat " are recognised as commands and that
 * Parse turns them into either a pipe-delimited frame or chat text. Every line in the table must
 * pass IsCommand even when Parse refuses it; a refusal gives an empty result and a non-empty
 * error.
 */
#include "host/host_commands.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

// Some names expand to more than the operator typed: "NoGUI" adds "NoExp", "GUI" adds "Exp" and
// "STRECLI" adds a fixed run of zeros; arguments are checked, so a non-numeric MonCHA value or a
// missing CHQUALITY value is refused.
TEST(HostCommands, LinesBecomeTheFramesTheHostWouldSay) {
    struct {
        const char* line;
        const char* frame;  // nullptr: refused
    } cases[] = {
        {"send ARUAL", "|ARUAL|"},
        {"send ACSPEPASTE", "|ACSPEPASTE|"},
        {"send NoGUI", "|NoGUI|NoExp|"},
        {"send GUI", "|GUI|Exp|"},
        {"send STRECLI", "|STRECLI|00000000000000000000000000000000|"},
        {"send CHQUALITY VQ_Poor", "|CHQUALITY|VQ_Poor|"},
        {"send MonCHA 2 1", "|MonCHA|2|1|"},
        {"send MonCHA 2 1 0:800x600<1:1024x768<", "|MonCHA|2|1|0:800x600<1:1024x768<|"},
        {"send MonCHA two 1", nullptr},
        {"send CHQUALITY", nullptr},
        {"send CClose", nullptr},  // not in the catalogue: "hostclose" says goodbye
        {"send", nullptr},
        {"chat ", nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(THostCommands::IsCommand(c.line)) << c.line;
        std::string error;
        const auto command = THostCommands::Parse(c.line, &error);
        if (!c.frame) {
            EXPECT_FALSE(command) << c.line;
            EXPECT_FALSE(error.empty()) << c.line;
            continue;
        }
        ASSERT_TRUE(command) << c.line << ": " << error;
        EXPECT_EQ(command->kind, THostCommand::Frame);
        EXPECT_EQ(command->text, c.frame);
    }
    // Chat text is taken as written after the keyword, pipe and non-ASCII characters included,
    // with no frame around it.
    const auto chat = THostCommands::Parse("chat ciao | è");
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->kind, THostCommand::Chat);
    EXPECT_EQ(chat->text, "ciao | è");
    // Signalling lines are not commands.
    EXPECT_FALSE(THostCommands::IsCommand(R"({"command":"candidate"})"));
    // "sender" begins with "send" yet is not a command, so recognition needs the whole keyword.
    EXPECT_FALSE(THostCommands::IsCommand("sender"));
}

}  // namespace
}  // namespace orvane
