// The host's folder as the explorer shows it: ".." first whatever the sort,
// names as plain text, renames that stay one component of the host, and the
// download entries a drag carries.
#include "ui/remote_files_model.h"
#include "ui/remote_files_view.h"

#include <gtest/gtest.h>

#include <QMimeData>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

namespace orvane {
namespace {

// Four entries of "/data/" parsed as a Linux host's listing; "Alpha", with 16 in its fourth field,
// is the entry the tests below treat as a folder.
TRemoteListing Listing() {
    return ParseListing(
        "/data/",
        {"F|zeta.txt|20240102030405|32|10", "F|Alpha|20240102030405|16|0",
         "F|<b>bold<b>.html|20240102030405|32|2048", "F|mid.bin|20230101000000|33|5000"},
        LINUX);
}

// Reads the name column's display text row by row, the ".." row included.
std::vector<std::string> Captions(const TRemoteFilesModel& m) {
    std::vector<std::string> out;
    for (int r = 0; r < m.rowCount(); ++r)
        out.push_back(m.data(m.index(r, lcName), Qt::DisplayRole).toString().toStdString());
    return out;
}

TEST(RemoteFilesModel, UpAndFoldersLeadInEitherDirection) {
    TRemoteFilesModel m;
    m.SetListing(Listing(), LINUX);
    // Ascending by name puts ".." first, then the folder, then the files.
    EXPECT_EQ(Captions(m),
              (std::vector<std::string>{"..", "Alpha", "<b>bold<b>.html", "mid.bin", "zeta.txt"}));
    // Descending by name reverses only the files; by size descending the files go 5000, 2048, 10,
    // while ".." and the folder still lead.
    m.sort(lcName, Qt::DescendingOrder);
    EXPECT_EQ(Captions(m),
              (std::vector<std::string>{"..", "Alpha", "zeta.txt", "mid.bin", "<b>bold<b>.html"}));
    m.sort(lcSize, Qt::DescendingOrder);
    EXPECT_EQ(Captions(m),
              (std::vector<std::string>{"..", "Alpha", "mid.bin", "<b>bold<b>.html", "zeta.txt"}));
    // ".." and drives cannot be renamed or dragged.
    EXPECT_FALSE(m.flags(m.index(0, lcName)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m.flags(m.index(0, lcName)) & Qt::ItemIsDragEnabled);
    // The header gives "Size" for the size column.
    EXPECT_EQ(m.headerData(lcSize, Qt::Horizontal, Qt::DisplayRole).toString(), "Size");
}

TEST(RemoteFilesModel, RenameStaysOneComponentAndAsksTheHostFirst) {
    TRemoteFilesModel m;
    m.SetListing(Listing(), LINUX);
    std::vector<std::pair<std::string, std::string>> sent;
    bool hostTakes = true;
    m.OnRename = [&](const std::string& from, const std::string& to) {
        sent.emplace_back(from, to);
        return hostTakes;
    };
    // After the ascending sort, rows 0 and 1 are ".." and Alpha, so zeta.txt is row 4.
    const int row = 4;  // zeta.txt
    ASSERT_EQ(m.Item(row)->caption, "zeta.txt");
    // Empty, ".", ".." and names holding "/" are refused before OnRename is called, so nothing is
    // sent.
    for (const char* bad : {"", "..", "a/b", "."})
        EXPECT_FALSE(m.setData(m.index(row, lcName), bad, Qt::EditRole)) << bad;
    EXPECT_TRUE(sent.empty());
    // A valid name sends the full old and new paths in the folder, then the row takes the new path
    // and a kind text from the new extension, "md" giving "MD File".
    EXPECT_TRUE(m.setData(m.index(row, lcName), "omega.md", Qt::EditRole));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0],
              std::make_pair(std::string("/data/zeta.txt"), std::string("/data/omega.md")));
    EXPECT_EQ(m.Item(row)->path, "/data/omega.md");
    EXPECT_EQ(m.Item(row)->kindText, "MD File");
    hostTakes = false;  // not sent: the row keeps its name
    // When OnRename returns false, setData fails.
    EXPECT_FALSE(m.setData(m.index(row, lcName), "other", Qt::EditRole));
    EXPECT_EQ(m.Item(row)->caption, "omega.md");
}

TEST(RemoteFilesModel, DraggedRowsCarryTheirDownloadEntries) {
    TRemoteFilesModel m;
    m.SetListing(Listing(), LINUX);
    // Rows 0, 1 and 3 are "..", Alpha and mid.bin: ".." is left out, the folder's entry is its
    // path with a leading ".", the file's is "path|size", and each ends in a newline.
    std::unique_ptr<QMimeData> data(m.mimeData({m.index(0, 0), m.index(1, 0), m.index(3, 0)}));
    EXPECT_EQ(data->data(kRemoteEntriesMime).toStdString(), "./data/Alpha\n/data/mid.bin|5000\n");
}

TEST(RemoteFilesModel, HostNoticesChangeOnlyTheShownFolder) {
    TRemoteFilesModel m;
    m.SetListing(Listing(), LINUX);
    // Only paths in the shown folder are removed and counted; folder paths use the same leading
    // ".".
    EXPECT_EQ(m.Remove({"/other/zeta.txt"}), 0u);
    EXPECT_EQ(m.Remove({"/data/zeta.txt", "./data/Alpha"}), 2u);
    EXPECT_EQ(Captions(m), (std::vector<std::string>{"..", "<b>bold<b>.html", "mid.bin"}));
    // A new folder's item is placed right after "..", ahead of the files.
    auto added = AddedFolderItem("/data/New2", "/data/", LINUX, std::chrono::system_clock::now());
    ASSERT_TRUE(added);
    m.Add(*added);
    EXPECT_EQ(Captions(m)[1], "New2");
}

TEST(RemoteFilesExplorer, LoadingPanelEventsClickSelectAndItsOwnLog) {
    test::TempDir tmp;
    TVRTCFilesExplorer explorer;
    explorer.SetDevice("LNX");
    explorer.SetLogActive(tmp.dir(), true, false);
    std::vector<std::pair<int, int>> loading;
    std::vector<std::string> selected;
    explorer.OnLoadingFolder = [&](int progress, int total) {
        loading.emplace_back(progress, total);
    };
    explorer.OnFileSelect = [&](const std::string& path) { selected.push_back(path); };
    explorer.resize(600, 400);
    explorer.show();

    // Up before the rows go in (".." counts), down once they are.
    explorer.UpdateFileList("/data/",
                            {"F|a.txt|20240102030405|32|10", "F|b.txt|20240102030405|32|20"});
    // Totals count ".." plus the rows, so two files give 3; progress is 1 before the rows go in
    // and equals the total after, and an empty folder reports {1, 1} twice.
    EXPECT_EQ(loading, (std::vector<std::pair<int, int>>{{1, 3}, {3, 3}}));
    loading.clear();
    explorer.UpdateFileList("/empty/", {});
    EXPECT_EQ(loading, (std::vector<std::pair<int, int>>{{1, 1}, {1, 1}}));

    // A single click on a row raises its path (the view's click signal).
    explorer.UpdateFileList("/data/", {"F|a.txt|20240102030405|32|10"});
    QModelIndex row;
    // The row is found by path because the sort decides its index.
    for (int r = 0; r < explorer.Model().rowCount(); ++r)
        if (explorer.Model().Item(r) && explorer.Model().Item(r)->path == "/data/a.txt")
            row = explorer.Model().index(r, 0);
    ASSERT_TRUE(row.isValid());
    // Emitting the view's clicked signal makes OnFileSelect receive the row's full path.
    emit explorer.clicked(row);
    EXPECT_EQ(selected, std::vector<std::string>{"/data/a.txt"});

    // The explorer writes its lines to its own log, "VRTCFEx.txt_<date>.log".
    std::string text;
    // Polls until a file whose name starts with "VRTCFEx.txt_" holds the line for the last /data/
    // listing, which had one element.
    EXPECT_TRUE(test::WaitFor([&] {
        for (const auto& f : std::filesystem::directory_iterator(tmp.path()))
            if (f.path().filename().string().rfind("VRTCFEx.txt_", 0) == 0)
                text = test::ReadFile(f.path());
        return text.find("[UpdateFileList] /data/: elements 1") != std::string::npos;
    })) << text;
}

}  // namespace
}  // namespace orvane
