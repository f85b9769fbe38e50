// The transfer window with 10 000 entries, on the main thread as the viewer
// runs it (Qt's offscreen platform, real widgets):
//  1. the host's "L" list of a folder with 10 000 files, as it comes off the
//     wire, until the explorer has painted it;
//  2. 10 000 files queued the way the engine announces them (one posted call
//     each) with the 150 ms poller running: the main thread's longest stall,
//     measured by a 1 ms heartbeat timer.
// Usage: bench_transfer_window [entries]

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "session/file_lists.h"
#include "transfer/host_file_browser.h"
#include "transfer/transfer_queue.h"
#include "ui/remote_files_view.h"
#include "ui/transfer_queue_view.h"

using namespace orvane;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 10000;

    // A host folder with `entries` files.
    const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                       ("orvane-window-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "many");
    for (int i = 0; i < entries; ++i)
        std::ofstream(root / "many" / ("file" + std::to_string(i) + ".txt")) << i;
    THostFileBrowser host(root.string(), "LNX");
    std::string why;
    const auto lines = host.List("/many/", &why);
    if (!lines) {
        std::fprintf(stderr, "listing failed: %s\n", why.c_str());
        return 1;
    }
    const std::string pack = EncodeList(*lines, true);

    // 1. From the received pack to the painted explorer.
    TVRTCFilesExplorer explorer;
    explorer.SetDevice("LNX");
    explorer.resize(900, 600);
    explorer.show();
    app.processEvents();
    QElapsedTimer t;
    t.start();
    std::vector<std::string> received = RejoinHashListing(DecodeList(pack, true));
    std::string folder;
    SplitFolderLine(received, folder);
    explorer.UpdateFileList(folder, received);
    explorer.grab();  // lays out and paints what the screen would show
    const double listingMs = t.nsecsElapsed() / 1e6;
    std::printf(
        "listing: %d entries from the received pack to the painted view: %.1f ms (%d rows)\n",
        entries, listingMs, explorer.Model().rowCount());

    // 2. Queueing 10 000 files with the poller running.
    TTransferQueue queue;
    TTransferQueueView view(queue);
    view.resize(1100, 300);
    view.show();
    QTimer poller;
    QObject::connect(&poller, &QTimer::timeout, [&] { queue.PollOnce(); });
    poller.start(150);
    qint64 longest = 0, last = 0;
    QElapsedTimer clock;
    clock.start();
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last)
            longest = std::max(longest, now - last);
        last = now;
    });
    heartbeat.start(1);
    for (int i = 0; i < entries; ++i)
        QMetaObject::invokeMethod(
            &app,
            [&queue, i] {
                queue.FTOnAddFileToList(
                    "id" + std::to_string(i), "123456789", 1000 + i,
                    "/home/op/tree/d" + std::to_string(i / 100) + "/f" + std::to_string(i), "/tmp/",
                    TTSend);
            },
            Qt::QueuedConnection);
    QElapsedTimer total;
    total.start();
    while (queue.RowCount() < entries && total.elapsed() < 60000)
        app.processEvents(QEventLoop::AllEvents, 50);
    // A few more poller rounds and paints with the full list.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        app.processEvents(QEventLoop::AllEvents, 50);
    std::printf("queue: %d files queued in %lld ms; the main thread's longest stall: %.1f ms\n",
                queue.RowCount(), static_cast<long long>(total.elapsed()), longest / 1e6);
    std::filesystem::remove_all(root);
    return 0;
}
