/*
 * Puts the link's shared globals back to fixed starting values around every test and writes the
 * program log to a file in this test's temporary folder. SetUp resets the state and then creates
 * the log. TearDown drops the log first and resets again, so no test sees values another test left
 * behind.
 */
#pragma once
// Resets the link's process-wide state and captures the program log.

#include <gtest/gtest.h>

#include "app/settings.h"
#include "app/txtlog.h"
#include "tests/support/temp_dir.h"

namespace orvane::test {

inline void ResetLinkState() {
    GV_HelloReceived = false;
    GV_WindowInitialized = false;
    GV_ActionDone = false;
    GV_NoteSuccess = false;
    GV_FatherPipeID = -1;
    GV_GuidHost.clear();
    GV_Device.clear();
    GV_IdHost = "123456789";
    GV_HostPassword.clear();
    GV_DbUserPath.clear();
    GV_ThumbnailWidth = GV_ThumbnailHeight = 0;
}

class PipeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetLinkState();
        GV_Debug = true;
        GV_Log = std::make_unique<TTxtFileLog>(tmp.dir() + "program", ".log", false);
    }
    void TearDown() override {
        GV_Log.reset();
        GV_Debug = false;
        ResetLinkState();
    }
    // Flushes with a ten-second limit before reading, so every line written so far is in the file.
    std::string Log() {
        GV_Log->Flush(std::chrono::seconds(10));
        return ReadFile(tmp.dir() + "program.log");
    }
    bool Logged(const std::string& text) { return Log().find(text) != std::string::npos; }

    TempDir tmp;
};

}  // namespace orvane::test
