// What a host sends the remote explorer: list packs in both encodings, their
// lines as explorer rows, and the notices. Whatever parses keeps its bounds:
// no row whose name leaves its folder, a decoded list re-encodes to lines that
// decode the same, and sorting the rows is a strict weak ordering. The lines
// read as a folder answer ("S") place files only below the requested folder.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "transfer/folder_request.h"
#include "transfer/remote_listing.h"

using namespace orvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const bool hashJoined = data[0] & 1;
    const TCKindDevice kind = static_cast<TCKindDevice>(data[0] % 3);
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string error;
    std::vector<std::string> lines = DecodeList(body, hashJoined, &error);
    // Non-empty lines without the separator survive a round trip.
    std::vector<std::string> plain;
    for (const auto& l : lines)
        if (!l.empty() && l.find(hashJoined ? '#' : '\n') == std::string::npos &&
            (hashJoined || l.back() != '\r'))
            plain.push_back(l);
    if (DecodeList(EncodeList(plain, hashJoined), hashJoined) != plain)
        std::abort();

    // As a folder answer: a file lands below the requested folder or nowhere.
    const std::string device = kind == PC ? "PC" : "LNX";
    for (const auto& l : lines)
        if (auto f = ReadFolderAnswerLine(l, kind == PC ? "C:\\r" : "/r", "/op", "/op/r", device,
                                          nullptr))
            if ((f->localFolder != "/op/r" && f->localFolder.rfind("/op/r/", 0) != 0) ||
                f->localFolder.find("/../") != std::string::npos || f->size < 0)
                std::abort();

    if (hashJoined)
        lines = RejoinHashListing(lines);
    std::string folder;
    if (!SplitFolderLine(lines, folder))
        return 0;
    TListingAssembler assembler;
    assembler.Expect(folder);
    const auto whole = assembler.Add(folder, lines);
    if (!whole)
        return 0;
    TRemoteListing listing = ParseListing(whole->folder, whole->lines, kind);
    for (const auto& item : listing.items) {
        if (item.IsUp() || item.IsDrive())
            continue;
        if (item.caption.empty() || item.caption == "." || item.caption == ".." ||
            item.caption.find('/') != std::string::npos)
            std::abort();
        if (OpenedFolder(item, listing.folder, kind) && !item.IsDir())
            std::abort();
    }
    for (int column = 0; column < 5; ++column) {
        auto items = listing.items;
        SortItems(items, column, column & 1, listing.driveList);
        for (std::size_t i = 1; i < items.size(); ++i)
            if (CompareFiles(items[i], items[i - 1], column, column & 1, listing.driveList) < 0)
                std::abort();
        if (!items.empty() && !listing.driveList && !items.front().IsUp())
            std::abort();
    }
    RemoveEntries(listing.items, RejoinHashPaths(whole->lines, kind), listing.folder, kind);
    const auto names = SplitDeletedNames(folder);
    if (names.size() > 8)
        std::abort();
    return 0;
}
