#pragma once
// The file-transfer engine, one per side of a session: the queue of files
// waiting to start and its dispatcher, the records of files in transfer, the
// streaming sender and the chunk-by-chunk protocol, the final placement of
// received files, cancels, progress events and counters. The same engine runs
// on the viewer (the control side) and on a host.
//
// Threads: the receive entry points are called by the session's receive
// workers (never the main thread); chunk packs arrive in order on one worker.
// Events are delivered through `Deliver` (the main thread in the programs).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/component_log.h"
#include "app/thread_queue.h"
#include "transfer/file_access.h"
#include "transfer/file_control.h"
#include "transfer/file_maps.h"
#include "transfer/folder_request.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_messages.h"
#include "transfer/transfer_timeline.h"
#include "transfer/worker_pool.h"

namespace orvane {

// A file selected for transfer that has not started yet.
struct TFileInfo {
    std::string ID;
    std::string fileName;  // full path on the side that has the file
    std::string destPath;
    int64_t size = 0;
    std::string Host;
    std::string DeviceSource, DeviceDest;
    TTRansferType TransferType = TTUnknow;
    bool OnFileTrasnfer = false, OnClipboard = false;
    int attempt = 1;
    std::chrono::steady_clock::time_point offeredAt{};  // uploads: when the offer went out
    std::string wireName;  // uploads: the name the peer is given (UploadName)
    // Downloads: an existing file under the final name may be replaced (the
    // operator was asked); otherwise the file is refused.
    bool mayReplace = true;
};
using IFileInfo = std::shared_ptr<TFileInfo>;
using TFilesInfo = TFileMap<TFileInfo>;
using TFilesControl = TFileMap<TFileControl>;

// What the host-event carries (clipboard and drag-and-drop files, and
// everything on a host).
struct THostFileEvent {
    std::string idFile, idHost;
    int64_t fileSize = 0;
    std::string fileName, destPath;
    TTRansferType transferType = TTUnknow;
    TVRTCFileTrasnferStatus status = FTS_Transferring;
    int64_t bytesStep = 0, bytesTotal = 0;
    TFT_Event event = TFT_Add;
    bool onClipboard = false, dragAndDrop = false;
};

class TVRTCFileTransfer : public std::enable_shared_from_this<TVRTCFileTransfer> {
  public:
    // `hostRole`: this side is a host (it answers a viewer's requests).
    static std::shared_ptr<TVRTCFileTransfer> Create(std::shared_ptr<ITransferLink> link,
                                                     std::shared_ptr<IFileAccessPolicy> access,
                                                     bool hostRole);
    ~TVRTCFileTransfer();
    // Stops every transfer and thread; waits (bounded) for the workers.
    void Shutdown();

    // Events.
    std::function<void(const std::string& idFile, const std::string& idHost, int64_t fileSize,
                       const std::string& fileName, const std::string& destPath,
                       TTRansferType type)>
        OnAddFileToList;
    std::function<void(const std::string& idFile, int64_t step, int64_t fileSize, int64_t total)>
        OnSendBytes;
    std::function<void(const std::string& idFile, int64_t step, int64_t fileSize, int64_t total)>
        OnReceiveBytes;
    std::function<void(const std::string& idFile, const std::string& idHost, int64_t fileSize,
                       const std::string& fileName, uint32_t attributes,
                       TVRTCFileTrasnferStatus status, int attempt)>
        OnFileComplete;
    std::function<void(const THostFileEvent&)> OnTrasnferFileHostEvent;
    std::function<void()> OnStopReceiveClipboardFiles;
    // A host's answer to a folder request (host role only): the lines of the
    // folder's "S" list, sent by the owner.
    std::function<void(const std::string& idPeer, const std::vector<std::string>& lines)>
        OnSendFolderList;
    // How events reach their thread; default: the bound main thread.
    std::function<void(std::function<void()>)> Deliver;
    // Log lines (error flag); default: none.
    std::function<void(const std::string&, bool)> Log;

    void SetDebugOn(bool on);
    // The engine's own logs under `folder` (ending in '/'): "VRTC_FileTr" for
    // the engine's lines, "TControlPC" for the records of files in transfer
    // and "TFileInfo" for the files waiting to start. While they are off the
    // engine's lines go to `Log`.
    void SetLogActive(const std::string& folder, bool active, bool debugOn);
    // Stamps every step of every file on `timeline` (benches); nullptr: none.
    // Set before transfers start.
    void SetTimeline(std::shared_ptr<TTransferTimeline> timeline) {
        _timelineOwner = std::move(timeline);
        _timeline = _timelineOwner.get();
    }
    // How long a file being received may go without a chunk while its
    // connection lives (ReceiveIdleLimitMs; tests shorten it).
    void SetReceiveIdleLimit(std::chrono::milliseconds limit) {
        _receiveIdleLimitMs = limit.count();
    }
    // The folder for clipboard and drop transfers: $TMPDIR/OrvaneRemoteTemp/
    // when that is a private folder of this account, else one made for this
    // process.
    const std::string& TempPath() const { return _tempPath; }
    void SetTempPath(const std::string& path);
    IFileAccessPolicy& Access() { return *_access; }

    // Queuing (any thread; the work runs on a thread of its own).
    void StartThreadPrepareToTransferLocalFiles(std::vector<std::string> paths,
                                                const std::string& idHost,
                                                const std::string& destPath,
                                                const std::string& deviceSource,
                                                const std::string& deviceDest, bool onFileTransfer,
                                                bool onClipboard);
    void StartThreadPrepareToRequestRemoteFiles(std::vector<std::string> entries,
                                                const std::string& idHost,
                                                const std::string& destPath,
                                                const std::string& deviceType, bool onFileTransfer,
                                                bool onClipboard);
    void PrepareToTransferLocalFiles(const std::vector<std::string>& paths,
                                     const std::string& idHost, const std::string& destPath,
                                     const std::string& deviceSource, const std::string& deviceDest,
                                     bool onFileTransfer, bool onClipboard, int attempt);
    void PrepareToRequestRemoteFiles(const std::vector<std::string>& entries,
                                     const std::string& idHost, const std::string& destPath,
                                     const std::string& deviceType, bool onFileTransfer,
                                     bool onClipboard, int attempt);

    // Receive entry points (the session's receive workers). Messages are
    // handled in arrival order on the engine's own worker, never on the
    // engine thread that delivered them (answers may wait on that thread).
    void ReceiveMessage(const std::string& idPeer, const TFtMessage& m);
    // Waits until the messages received so far are handled (tests).
    bool FlushMessages(std::chrono::milliseconds timeout) { return _inbox->WaitIdle(timeout); }
    // One chunk pack (the frame tag removed), in arrival order.
    void DoWriteChunkReceived(const std::string& idPeer, std::string_view pack);
    // An "S" list: the files of a requested folder (viewer side).
    void ReceiveFolderList(const std::string& idPeer, const std::vector<std::string>& lines,
                           const std::string& device);

    // Cancels.
    void StopTransferFile(const std::string& idFile, TListCode list, TCallerRole role);
    void StopSendingAllFiles();
    void StopTransferDragAndDropFile(const std::string& idFile);
    void StopTransfer() { _StopTransfer = true; }
    // The transfer window stopped its files: no file of it holds a queue place
    // any more (clipboard and drop files waiting to start stay queued).
    void ResetNumFileInQueue() { _numFileInQueue = 0; }
    void ResetInfo();

    // Counters.
    int64_t TotalByteToReceive() const { return _TotalBytesToReceive; }
    int64_t TotalByteToSend() const { return _TotalBytesToSend; }
    int64_t BytesSended() const { return _BytesSended; }
    int64_t BytesReceived() const { return _BytesReceived; }
    int TotalFileToSend() const { return _TotalFileToSend; }
    int TotalFileToReceive() const { return _TotalFileToReceive; }
    int NumFileInQueue() const { return _numFileInQueue; }
    std::size_t WaitingFiles() const { return _listFiles.Count(); }
    std::size_t ActiveFiles() const { return _FilesInQueue.Count() + _RequestFile.Count(); }
    IFileControl TryGetFileInfo(TListCode list, const std::string& idFile) const;

    // Operations of the protocol, public for the tests that drive them.
    void RequestFile(int lungChunk, const std::string& idDest, const std::string& fileName,
                     int64_t fSize, const std::string& destPath, int attempt, TCallerRole role,
                     const std::string& deviceSource, const std::string& deviceDest,
                     bool onFileTransfer, bool onClipboard, bool mayReplace = true);
    void SendFile(const IFileInfo& info);
    bool WriteFileChunk(const std::string& idFile, std::string_view data, int64_t chunk,
                        TCallerRole role, std::string& why);
    TVRTCFileTrasnferStatus FileTransferStatus(const std::string& idFile, TCallerRole role);
    void DeleteFileFromList(const std::string& idFile, TVRTCFileTrasnferStatus status,
                            TListCode list, TCallerRole role);

  private:
    TVRTCFileTransfer(std::shared_ptr<ITransferLink> link,
                      std::shared_ptr<IFileAccessPolicy> access, bool hostRole);
    TFilesControl& List(TListCode code) {
        return code == TListCode::Queue ? _FilesInQueue : _RequestFile;
    }
    const TFilesControl& List(TListCode code) const {
        return code == TListCode::Queue ? _FilesInQueue : _RequestFile;
    }
    void Write(const std::string& line, bool error = false);
    // A line of a record's log ("TControlPC") or a waiting file's ("TFileInfo"):
    // errors, and the rest only with debugging on.
    void RecordLog(const std::string& line, bool error = false);
    void InfoLog(const std::string& line, bool error = false);
    void Debug(const std::string& line) {
        if (_debugOn)
            Write(line);
    }
    void Raise(std::function<void()> fn);
    void Mark(const std::string& idFile, const std::string& step) {
        if (TTransferTimeline* t = _timeline.load(std::memory_order_relaxed))
            t->Mark(idFile, step);
    }
    bool Timed() const { return _timeline.load(std::memory_order_relaxed) != nullptr; }
    bool Send(const std::string& idPeer, TFtMessage m);
    bool AcceptsJson(const std::string& idPeer) const;
    // Runs `work` on a thread of its own that keeps the engine alive.
    void Spawn(std::function<void()> work);

    // Dispatcher.
    void DispatcherLoop();
    void Wake();
    void ExpireOffers();
    void ExpireStalled();
    void TakeFolderAnswer(const std::string& idPeer, const std::vector<std::string>& lines,
                          const std::string& device);
    // Queues one file to download (any thread).
    void QueueDownload(const IFileInfo& info);
    // Queues one local path for upload; `inFolder`: found inside a folder
    // being uploaded (a link there is not followed).
    void QueueLocalPath(const std::string& path, const std::string& idHost, const std::string& dest,
                        const std::string& deviceSource, const std::string& deviceDest,
                        bool onFileTransfer, bool onClipboard, int attempt, bool inFolder,
                        int depth);

    // Handlers.
    void HandleMessage(const std::string& idPeer, const TFtMessage& m);
    void OnSendMeFile(const std::string& idPeer, const TFtMessage& m);
    void OnReceiveFile(const std::string& idPeer, const TFtMessage& m);
    void OnSendMeDir(const std::string& idPeer, const TFtMessage& m);
    void OnInfoFile(const std::string& idPeer, const TFtMessage& m);
    void OnSendFile(const std::string& idPeer, const TFtMessage& m);
    void OnProgFile(const TFtMessage& m);
    void OnEndMessage(const std::string& idPeer, const TFtMessage& m);
    void OnStopMessage(const std::string& idPeer, const TFtMessage& m);
    void OnRcpFile(const std::string& idPeer, const TFtMessage& m);

    void SendFileInfo(const std::string& idPeer, const TFtMessage& request, TCallerRole role);
    void StartRequestChunks(const IFileControl& rec, TCallerRole role);
    void Close0kFileTransfer(const IFileControl& rec, TCallerRole role);
    void StartFinalizer(const IFileControl& rec, TCallerRole role);
    void FinalizeFile(const IFileControl& rec, TCallerRole role);
    void SetFileInError(const std::string& idFile, TCallerRole role);
    void SetFileInUse(const std::string& idFile, TCallerRole role);
    void FailOffer(const std::string& idFile, TVRTCFileTrasnferStatus status);
    bool RefuseChunkSource(const std::string& idPeer, const std::string& idFile, TCallerRole role);

    // Streaming: pace and send the chunks, then report the end (and, with
    // debugging on, how long the channel took to drain, at most DrainWaitMs).
    enum class TStreamEnd { Done, Stopped, Failed };
    struct TStreamRun {
        TStreamEnd end = TStreamEnd::Done;
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        uint64_t channel = 0;
        int64_t sentTotal = 0, waitedTotal = 0, waitedLongest = 0;
    };
    void SendCompleteFile(const IFileControl& rec, TCallerRole role);
    TStreamEnd StreamChunks(const IFileControl& rec, TCallerRole role, TStreamRun& run);
    void ReportStreamEnd(const IFileControl& rec, TCallerRole role, const TStreamRun& run);
    void DrainAfterStream(const IFileControl& rec, const TStreamRun& run, TCallerRole role);
    // Transfer channels, kept open between files.
    uint64_t TakeChannel(const std::string& idPeer);
    void ReleaseChannel(const std::string& idPeer, uint64_t channel, bool reusable);
    void CloseIdleChannels();
    int64_t MaxSendQueueOf(uint64_t channel);
    // Chunk by chunk.
    void ReqFileChunk(const IFileControl& rec, TCallerRole role, int64_t n);
    void RequestChunkLoop(IFileControl rec, TCallerRole role, int64_t n, std::string checksum);
    void SendFileChunk(const std::string& idPeer, const TFtMessage& m);
    void OnChecksumOk(const std::string& idPeer, const TFtMessage& m);
    void AfterChunkWritten(const std::string& idPeer, const IFileControl& rec, TCallerRole role,
                           int64_t n);

    // Progress and ends.
    void ReportProgress(const IFileControl& rec, bool sending, int64_t step, int64_t total);
    void ReportEnd(const IFileControl& rec, TVRTCFileTrasnferStatus status);
    void ReportInfo(const IFileInfo& info, TVRTCFileTrasnferStatus status, TFT_Event event);
    THostFileEvent HostEvent(const IFileControl& rec) const;
    void RaiseHostEvent(const THostFileEvent& ev);

    const std::shared_ptr<ITransferLink> _link;
    const std::shared_ptr<IFileAccessPolicy> _access;
    const bool _hostRole;
    std::string _tempPath;
    std::atomic<bool> _debugOn{false};
    TComponentLog _log{logstem::kFileTransfer}, _recordLog{logstem::kControls},
        _infoLog{logstem::kFileInfo};
    std::shared_ptr<TTransferTimeline> _timelineOwner;
    std::atomic<TTransferTimeline*> _timeline{nullptr};
    std::atomic<int64_t> _receiveIdleLimitMs{ReceiveIdleLimitMs};

    TFilesInfo _listFiles;  // waiting to start, by identifier
    std::mutex _orderMutex;
    // The waiting files in the order they were queued, clipboard files apart
    // (they do not wait behind the queue): starting one never scans the rest.
    std::deque<std::string> _order, _clipboardOrder;
    void PushOrder(const IFileInfo& info);
    IFileInfo TakeNextToStart();
    TFilesInfo _offers;  // uploads offered to the peer, not yet requested
    TFilesControl _FilesInQueue, _RequestFile;
    std::mutex _CS;

    std::atomic<int64_t> _TotalBytesToSend{0}, _TotalBytesToReceive{0}, _BytesSended{0},
        _BytesReceived{0};
    std::atomic<int> _TotalFileToSend{0}, _TotalFileToReceive{0};
    std::atomic<int> _numFileInQueue{0};
    std::atomic<bool> _PreparingQueue{false}, _StopTransfer{false}, _terminateAllThread{false};

    std::mutex _wakeMutex;
    std::condition_variable _wakeCv;
    bool _wake = false;
    std::thread _dispatcher;
    std::mutex _workersMutex;
    std::condition_variable _workersCv;
    int _workers = 0;
    TWorkerPool _pool;
    std::unique_ptr<TThreadPool<std::function<void()>>> _inbox;
    TFolderRequests _folders;  // folders asked for with SendMeDir
    std::mutex _channelsMutex;
    std::map<std::string, std::vector<uint64_t>> _idleChannels;
    std::map<uint64_t, int64_t> _maxSendQueue;  // by channel, once known
};

// "|DCreated|" + folder + "|" and the other small frames the host side sends.
std::string FolderCreatedFrame(const std::string& folder);

}  // namespace orvane
