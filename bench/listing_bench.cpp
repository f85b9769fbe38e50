// The remote explorer with 10 000 entries: the host's listing of a folder
// (one readdir pass), and on the viewer the decoding, parsing and sorting of
// the list it receives. Prints the median and the slowest of several runs.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "transfer/host_file_browser.h"
#include "transfer/remote_listing.h"

using namespace orvane;
namespace fs = std::filesystem;

namespace {

// Timings of one measured step in milliseconds, as picked by Time from its sorted runs.
struct Figures {
    double median, worst;
};

// Runs fn `runs` times, times each run on the steady clock, sorts the times and returns the middle
// one and the largest. With 9 runs the median is ms[4], the fifth fastest. runs must be at least
// 1, because ms[ms.size() / 2] and ms.back() need an element.
Figures Time(int runs, const std::function<void()>& fn) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

}  // namespace

int main() {
    constexpr int kEntries = 10000;
    // mkdtemp rewrites the XXXXXX inside this array, so it must be a writable char array rather
    // than a literal; if it fails, main returns 1 before anything is created.
    char pattern[] = "/tmp/orvane-listing-bench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "many");
    for (int i = 0; i < kEntries; ++i) {
        // Every 50th index is a folder (0, 50, …, 9950), which gives 200 folders and 9800 files.
        // File i holds i % 997 bytes, so file 1000 has 3 bytes; sizes vary and the size sort has
        // real work to do.
        if (i % 50 == 0)
            fs::create_directories(root / "many" / ("folder " + std::to_string(i)));
        else
            std::ofstream(root / "many" / ("document number " + std::to_string(i) + ".txt"))
                << std::string(i % 997, 'x');
    }

    THostFileBrowser host(root.string(), "LNX");
    std::vector<std::string> lines;
    const Figures list = Time(9, [&] {
        std::string why;
        // Each run replaces lines, so after timing it holds the listing from the last run, which
        // the viewer-side steps reuse.
        lines = *host.List("/many/", &why);
    });
    std::string body;
    const Figures answer = Time(9, [&] {
        // Times the host's whole answer to a list request for /many/: the listing plus encoding
        // every part of a.lists into one body.
        const auto a = host.HandleFrame(TTextFrame("|GListFileOO|/many/|"));
        body.clear();
        for (const auto& part : a.lists)
            body += EncodeList(part, true);
    });

    // Drops the first line List returned and puts the folder in front as "/many/#" instead;
    // SplitFolderLine takes it back off into folder.
    lines.erase(lines.begin());
    const std::string encoded = "/many/#" + EncodeList(lines, true);
    std::size_t rows = 0;
    const Figures parse = Time(9, [&] {
        auto decoded = RejoinHashListing(DecodeList(encoded, true));
        std::string folder;
        SplitFolderLine(decoded, folder);
        auto listing = ParseListing(folder, decoded, LINUX);
        SortItems(listing.items, lcName, true, false);
        // The row count from the last run, printed beside kEntries.
        rows = listing.items.size();
    });
    // Parsed once outside the timing. Both re-sorts work in place on this same vector, so after
    // its first run each timed sort gets input already in the order it asks for.
    std::vector<TRemoteItem> items = ParseListing("/many/", lines, LINUX).items;
    const Figures sortSize = Time(9, [&] { SortItems(items, lcSize, false, false); });
    const Figures sortDate = Time(9, [&] { SortItems(items, lcDate, true, false); });

    std::printf("entries                                   %d (%zu rows with \"..\")\n", kEntries,
                rows);
    std::printf("host: list the folder (readdir + fstatat) median %.2f ms, worst %.2f ms\n",
                list.median, list.worst);
    std::printf("host: answer GListFileOO (list + parts)   median %.2f ms, worst %.2f ms\n",
                answer.median, answer.worst);
    std::printf("viewer: decode + parse + sort by name     median %.2f ms, worst %.2f ms\n",
                parse.median, parse.worst);
    std::printf("viewer: re-sort by size                   median %.2f ms, worst %.2f ms\n",
                sortSize.median, sortSize.worst);
    std::printf("viewer: re-sort by date                   median %.2f ms, worst %.2f ms\n",
                sortDate.median, sortDate.worst);
    // The error_code overload keeps a failed removal from throwing; main returns 0 regardless.
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
