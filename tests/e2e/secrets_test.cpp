// No secret reaches a log or a terminal: a whole session of the real programs
// with every secret set to a value of its own (the database password, the ICE
// credentials of HELLO, the host password, the operator's token, the
// administrator password typed for elevation), the features that use them
// worked, then every file the session wrote is searched for each secret, as
// is and in base64.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"
#include "tests/support/xvfb.h"
#include "ui/ui_log_lines.h"

// Xlib last: its macros clash with other names.
#include <X11/keysym.h>

#include "tests/support/x11_input.h"

namespace orvane {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

const std::string kTitle = "123 456 789";
constexpr int kInfoHeight = 36;  // the information panel above the side menu
constexpr int kMenuWidth = 48;
constexpr int kElevateButton =
    11;  // its place in the side menu (after the diagnostics entry), once the host is not elevated

std::string Base64(const std::string& in) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned val = 0;
    int bits = -6;
    for (unsigned char c : in) {
        val = (val << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(abc[(val >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6)
        out.push_back(abc[((val << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4)
        out.push_back('=');
    return out;
}

struct Secret {
    const char* what;
    std::string value;
};

class Secrets : public ::testing::Test {
  protected:
    std::string ViewerLog() {
        std::string all;
        std::error_code ec;
        for (auto& f : fs::directory_iterator(tmp.path() / "data/OrvaneRemote/Logs", ec))
            if (f.path().filename().string().rfind("RAZUvovuv", 0) == 0)
                all += test::ReadFile(f.path());
        return all;
    }
    std::size_t LogCount(const std::string& text) {
        const std::string log = ViewerLog();
        std::size_t n = 0;
        for (auto p = log.find(text); p != std::string::npos; p = log.find(text, p + 1))
            ++n;
        return n;
    }
    bool ViewerLogged(const std::string& text, seconds timeout = seconds(40)) {
        return test::WaitFor([&] { return ViewerLog().find(text) != std::string::npos; }, timeout);
    }
    std::string Out() { return test::ReadFile(tmp.path() / "pipe.txt"); }
    bool ParentGot(const std::string& text) {
        return test::WaitFor([&] { return Out().find(text) != std::string::npos; }, seconds(30));
    }
    void Click(int px, int py) { ASSERT_TRUE(test::ClickAt(x.Display(), kTitle, px, py)); }

    test::TempDir tmp;
    test::Xvfb x{"1280x800x24"};
};

TEST_F(Secrets, NoSecretIsWrittenAnywhereAfterAFullSession) {
    ASSERT_TRUE(x.Started());
    const Secret dbPassword{"database password", "DbPw4417Qx"},
        iceUser{"ICE user", "IceUser2291Zk"}, icePassword{"ICE password", "IcePw8830Wv"},
        hostPassword{"host password", "HostPw5523Jm"},
        operatorToken{"operator token", "OpToken6614Rb"},
        elevation{"elevation password", "elevpw7731yt"},
        brokenLine{"password in a malformed pipe line", "BrokenLinePw3391Qd"},
        relayed{"ICE password in an invalid signalling message", "IcePwdRelay5521Xy"};
    const Secret all[] = {dbPassword,    iceUser,   icePassword, hostPassword,
                          operatorToken, elevation, brokenLine,  relayed};

    fs::create_directories(tmp.path() / "host-files/C/Shared");
    fs::create_directories(tmp.path() / "tmpdir");
    fs::create_directories(tmp.path() / "data/OrvaneRemote/Logs");
    test::WriteFile(tmp.path() / "host-files/C/Shared/note.txt", "a file for the viewer\n");
    const std::string host = std::string(ORVANE_BIN_DIR) +
                             "/orvane-host --engine " ORVANE_ENGINE_DIR
                             " --id 123456789 --viewer-id viewer --files " +
                             (tmp.path() / "host-files").string() + " --events " +
                             (tmp.path() / "host-events.jsonl").string() + " --log " +
                             (tmp.path() / "host-logs").string() + "/";
    fs::create_directories(tmp.path() / "host-logs");
    test::ChildProcess parent(
        std::string(ORVANE_BIN_DIR) + "/orvane-parent",
        {"--auto-ack", "--out", (tmp.path() / "pipe.txt").string(), "--host", host, "--ice",
         "turn:127.0.0.1:3478?transport=udp," + iceUser.value + "," + icePassword.value, "--set",
         "hostpassword=" + hostPassword.value, "--set", "OperatorToken=" + operatorToken.value,
         "--set", "dbuserpath=" + (tmp.path() / "db").string() + "/", "--", "-idhost=123456789",
         "-id=viewer", "-debug=1", "-device=PC", "-language=English"},
        {{"HOME", (tmp.path() / "home").string()},
         {"ORVANE_ENGINE_DIR", ORVANE_ENGINE_DIR},
         {"ORVANE_DB_PASSWORD", dbPassword.value},
         {"TMPDIR", (tmp.path() / "tmpdir").string()},
         {"XDG_DATA_HOME", (tmp.path() / "data").string()},
         {"XDG_RUNTIME_DIR", tmp.path().string()},
         {"QT_QPA_PLATFORM", "xcb"},
         {"DISPLAY", x.Display()}},
        (tmp.path() / "parent-stderr.txt").string(), true);
    ASSERT_TRUE(parent.started());
    fs::create_directories(tmp.path() / "db");

    // Connected with the ICE servers of HELLO; the history row written in the encrypted database.
    ASSERT_TRUE(
        ViewerLogged("[TDesktopView.SetIceServers] url : turn:127.0.0.1:3478?transport=udp"));
    ASSERT_TRUE(ParentGot("\"command\":\"CONTOHOST\""))
        << test::ReadFile(tmp.path() / "parent-stderr.txt");
    ASSERT_TRUE(ViewerLogged("[TDesktopView] InsertHistory 123456789"));

    // A file, a chat message.
    ASSERT_TRUE(parent.WriteStdin(
        R"({"command":"RECLFI","namefile":"C:\\Shared\\note.txt","filesize":"22"})"
        "\n"));
    ASSERT_TRUE(test::WaitFor(
        [&] { return Out().find(R"("status":"COMPLETED")") != std::string::npos; }, seconds(30)));
    ASSERT_TRUE(parent.WriteStdin(R"({"command":"SENDCHATMSG","text":"hello from the operator"})"
                                  "\n"));

    // A parent line cut by a control character inside a password, and signalling
    // messages that are invalid while carrying ICE credentials: each is logged by
    // where and what is wrong, never by its text.
    ASSERT_TRUE(parent.WriteStdin("{\"command\":\"HELLO\",\"hostpassword\":\"" + brokenLine.value +
                                  "\x01\"}\n"));
    ASSERT_TRUE(
        parent.WriteStdin(R"({"command":"message","type":"candidate","payload":{"candidate":)"
                          R"("a=ice-pwd:)" +
                          relayed.value +
                          R"("}})"
                          "\n"));
    ASSERT_TRUE(ViewerLogged("must be escaped"))
        << ViewerLog().substr(ViewerLog().size() > 3000 ? ViewerLog().size() - 3000 : 0);
    ASSERT_TRUE(ViewerLogged(ui_lines::kInvalidPeerMessage + std::string("no \"from\"")));

    // The host says it runs without administrator rights: the operator elevates, typing the
    // password (the typing helper types lower-case letters and digits).
    ASSERT_TRUE(parent.WriteStdin(
        R"({"command":"message","from":"123456789","type":"init","device":"PC","IsNotElevated":"1"})"
        "\n"));
    const int width = test::WindowSize(x.Display(), kTitle).first;
    ASSERT_GT(width, 400);
    const std::string command = "[TDesktopView.RunCommand] scGPCharGlyphButton_autoElevate";
    for (int attempt = 0; attempt < 5 && LogCount(command) == 0; ++attempt) {
        const std::size_t opened = LogCount(ui_lines::kMenuExpand);
        Click(width - 4 - 17, kInfoHeight + 4 + 17);
        test::WaitFor([&] { return LogCount(ui_lines::kMenuExpand) > opened; }, seconds(5));
        Click(width - kMenuWidth / 2, kInfoHeight + 6 + kElevateButton * 42 + 20);
        test::WaitFor([&] { return LogCount(command) > 0; }, seconds(5));
    }
    ASSERT_GT(LogCount(command), 0u)
        << ViewerLog().substr(ViewerLog().size() > 3000 ? ViewerLog().size() - 3000 : 0);
    ASSERT_TRUE(
        test::WaitFor([&] { return test::HasFocus(x.Display(), "Orvane Remote"); }, seconds(20)));
    test::TypeText(x.Display(), "admin");
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Tab));
    test::TypeText(x.Display(), elevation.value);
    ASSERT_TRUE(test::TapKey(x.Display(), XK_Return));
    // The credentials go to the parent, as they must; nowhere else.
    ASSERT_TRUE(ParentGot("\"command\":\"AUTOELEVATE\"")) << Out();
    EXPECT_NE(Out().find(elevation.value), std::string::npos);

    ASSERT_TRUE(parent.WriteStdin("{\"command\":\"DISEXT\"}\n"));
    ASSERT_EQ(parent.Wait(seconds(30)), 0);
    ASSERT_TRUE(fs::exists(tmp.path() / "db/orvane_remote_db.s3db"));

    // Every file the session wrote: logs, database, downloads, temporary and runtime folders,
    // the host's logs and events, the programs' captured output. The pipe transcript is the
    // parent's side of the pipe, where AUTOELEVATE carries the password by design: not searched.
    int searched = 0;
    for (auto it = fs::recursive_directory_iterator(tmp.path(),
                                                    fs::directory_options::skip_permission_denied);
         it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file() || it->path() == tmp.path() / "pipe.txt")
            continue;
        ++searched;
        const std::string content = test::ReadFile(it->path());
        for (const Secret& s : all) {
            EXPECT_EQ(content.find(s.value), std::string::npos) << s.what << " in " << it->path();
            EXPECT_EQ(content.find(Base64(s.value)), std::string::npos)
                << s.what << " (base64) in " << it->path();
        }
    }
    EXPECT_GT(searched, 5);
}

}  // namespace
}  // namespace orvane
