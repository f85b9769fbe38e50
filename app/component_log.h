#pragma once
// The logs of single components (viewer control, panels, file transfer, file
// explorer, ...): one numbered log file per component under the session's log
// folder, "<folder><stem>_yyyymmdd.log". A component owns a TComponentLog,
// switches it on with the folder its window hands it, and writes through it;
// nothing is written (and no file appears) while it is off.
//
// Components that name the same file in one process (many file records, say)
// share one writer, so their lines keep one numbering and one order.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace orvane {

class TTxtFileLog;

// The component log stems: the file names support engineers look for.
namespace logstem {
inline constexpr const char* kViewer = "VRTC_WView";  // viewer control
inline constexpr const char* kDesktopControl = "VRTC_DControl";
inline constexpr const char* kFileTransfer = "VRTC_FileTr";  // transfer engine
inline constexpr const char* kControls = "TControlPC";       // controls list, file control
inline constexpr const char* kFileInfo = "TFileInfo";        // queued file
inline constexpr const char* kVideoRecorder = "VRTC_VideoRec";
inline constexpr const char* kPanel2D = "VRTC_D2D";          // 2D render panel
inline constexpr const char* kPanelOpenGL = "VRTC_OpenGL";   // OpenGL render panel
inline constexpr const char* kFileExplorer = "VRTCFEx.txt";  // ".txt" stays inside the name
}  // namespace logstem

class TComponentLog {
  public:
    explicit TComponentLog(std::string stem);
    ~TComponentLog();

    TComponentLog(const TComponentLog&) = delete;
    TComponentLog& operator=(const TComponentLog&) = delete;

    // Takes the switches the owner hands over. Switched on with a known folder
    // (ending in '/'), the log opens (once; a later folder does not move it).
    // Switched off, the log closes.
    void SetLogActive(const std::string& logPath, bool active, bool debugOn);
    void SetDebugOn(bool debugOn);

    // Writes one line when the log is open and the line is an error, debug is
    // on, or the caller wants it however. Any thread; never throws, never waits.
    void WriteLog(const std::string& text, bool error = false, bool writeHowever = false);

    bool IsOpen() const;
    bool DebugOn() const;
    // The file stem as given, and the folder the log writes to (empty when closed).
    const std::string& Stem() const { return _stem; }
    std::string LogPath() const;

  private:
    const std::string _stem;
    mutable std::mutex _mutex;
    std::shared_ptr<TTxtFileLog> _log;
    std::string _logPath;
    bool _debugOn = false;
};

// Waits (bounded in all) until every open component log has written its
// queued lines. Called before the process ends.
void GF_FlushComponentLogs(std::chrono::milliseconds timeout);

}  // namespace orvane
