/*
 * Checks how remote listing lines become display rows and how those rows are sorted, opened and
 * changed. ParseListing turns "F|name|time|attr|size" file lines into TRemoteItem rows, with a
 * ".." row put first. When the folder is empty it instead reads "D|drive|capacity|free|kind|name"
 * drive lines, with no ".." row. DecodeList, EncodeList and the Rejoin helpers carry those lines
 * as CR LF or "#" separated text. SplitListingParts and TListingAssembler cut large listings into
 * parts and rebuild them. The path helpers decide where "..", a folder or a change notice leads on
 * PC and on Linux or Mac hosts.
 */
#include "transfer/remote_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace orvane {
namespace {

// Gathers the captions in row order, so a whole sort result can be compared as one vector.
std::vector<std::string> Captions(const std::vector<TRemoteItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items)
        out.push_back(i.caption);
    return out;
}

TEST(RemoteListing, FileLinesBecomeRows) {
    // Each line holds F, the name, a 14-digit yyyymmddhhmmss time, attribute bits and a byte size.
    // The expected "a|b.txt" shows that a "|" inside the name survives while the four trailing
    // fields are split off.
    const std::vector<std::string> lines = {
        "F|notes.txt|20241213210500|33|1073741824",
        "F|big.iso|20240101000000|32|1073741825",
        "F|docs|20230704120000|16|0",
        "F|a|b.txt|20241213210500|32|5",             // "|" inside the name
        "F|réunion #3 ünï.pdf|20241213210500|39|0",  // non-ASCII, "#", spaces
        "F|noext|20241213210500|32|",                // size left out
        "F|nodate.bin||32|7",                        // time left out
    };
    const auto l = ParseListing("/home/u", lines, LINUX);
    ASSERT_EQ(l.error, "");
    // One row per line, plus the ".." row in front.
    ASSERT_EQ(l.items.size(), lines.size() + 1);
    EXPECT_TRUE(l.items[0].IsUp());
    EXPECT_EQ(l.items[0].kindText, "Up");
    EXPECT_EQ(l.items[0].imageKey, "Up");

    // Attribute bits become letters: 33 = 32 + 1 gives "AR", and 39 = 32 + 4 + 2 + 1 gives "ARHS".
    // A 16 marks a folder, shown with no letters and no size. Sizes use the list format:
    // 1,073,741,824 bytes is still "1,048,576 KB", one byte more is "1 GB", and 5 or 7 bytes round
    // up to "1 KB".
    const struct {
        const char *caption, *image, *kind, *size, *date, *attr, *path, *itemKind;
    } want[] = {
        {"notes.txt", "TXT", "TXT File", "1,048,576 KB", "13/12/2024 21:05", "AR",
         "/home/u/notes.txt", "file"},
        {"big.iso", "ISO", "ISO File", "1 GB", "01/01/2024 00:00", "A", "/home/u/big.iso", "file"},
        {"docs", "File Folder", "File Folder", "", "04/07/2023 12:00", "", "/home/u/docs", "dir"},
        {"a|b.txt", "TXT", "TXT File", "1 KB", "13/12/2024 21:05", "A", "/home/u/a|b.txt", "file"},
        {"réunion #3 ünï.pdf", "PDF", "PDF File", "0 KB", "13/12/2024 21:05", "ARHS",
         "/home/u/réunion #3 ünï.pdf", "file"},
        {"noext", "*", "File", "", "13/12/2024 21:05", "A", "/home/u/noext", "file"},
        {"nodate.bin", "BIN", "BIN File", "1 KB", "", "A", "/home/u/nodate.bin", "file"},
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const TRemoteItem& it = l.items[i + 1];
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(it.caption, want[i].caption);
        EXPECT_EQ(it.imageKey, want[i].image);
        EXPECT_EQ(it.kindText, want[i].kind);
        EXPECT_EQ(it.sizeText, want[i].size);
        EXPECT_EQ(it.dateText, want[i].date);
        EXPECT_EQ(it.attrText, want[i].attr);
        EXPECT_EQ(it.path, want[i].path);
        EXPECT_EQ(it.itemKind, want[i].itemKind);
    }
    // items[6] is "noext" and items[7] is "nodate.bin": a field that was left out is flagged as
    // missing rather than read as zero.
    EXPECT_FALSE(l.items[6].hasSize);
    EXPECT_FALSE(l.items[7].hasDate);
    // Only sizes that were given add up; the folder's 0 and the missing size add nothing.
    EXPECT_EQ(l.directorySize, 1073741824ULL + 1073741825ULL + 5 + 7);

    // A PC folder gets "\" paths.
    const auto pc = ParseListing("C:\\Users", {"F|a.txt|20241213210500|32|1"}, PC);
    EXPECT_EQ(pc.items[1].path, "C:\\Users\\a.txt");
    // A trailing "\" on the folder is not doubled when the name is joined to it.
    EXPECT_EQ(ParseListing("C:\\Users\\", {"F|a.txt||32|1"}, PC).items[1].path, "C:\\Users\\a.txt");
}

TEST(RemoteListing, DriveList) {
    // An empty folder means a drive list: drive, capacity, free bytes, media kind and display
    // name. Everything after the kind, "|" included, is the name.
    const auto l = ParseListing(
        "",
        {"D|C:|500107862016|123456789|3|Local Disk (C:)", "D|E:|0|0|5|", "D|Z:|10|5|9|net|share"},
        PC);
    ASSERT_EQ(l.error, "");
    ASSERT_EQ(l.items.size(), 3u);  // no ".." in the drive list
    EXPECT_TRUE(l.driveList);
    EXPECT_EQ(l.items[0].caption, "Local Disk (C:)");
    // Drive paths get a trailing "\" so that they open at the drive root.
    EXPECT_EQ(l.items[0].path, "C:\\");
    EXPECT_EQ(l.items[0].itemKind, "drv");
    EXPECT_EQ(l.items[0].kindText, "Fixed");
    // The image key is "*" followed by the media kind number.
    EXPECT_EQ(l.items[0].imageKey, "*3");
    // Capacity 500,107,862,016 / 2^30 ≈ 465.8 rounds to "466 GB". The free 123,456,789 bytes go
    // into dateText as 120,563.3 KB, rounded up to "120,564 KB".
    EXPECT_EQ(l.items[0].sizeText, "466 GB");
    EXPECT_EQ(l.items[0].dateText, "120,564 KB");
    EXPECT_EQ(l.items[1].caption, "E:");  // no display name: the drive
    EXPECT_EQ(l.items[1].kindText, "CD/DVD-ROM");
    EXPECT_EQ(l.items[2].kindText, "unknown");  // kind out of range
    EXPECT_EQ(l.items[2].caption, "net|share");
    const char* const texts[] = {"unknown", "not exists", "Removable", "Fixed",
                                 "Remote",  "CD/DVD-ROM", "RAM Disk",  "unknown"};
    // Kinds 1 to 6 have names; 0 and 7 read "unknown", as does 9 above.
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ(MediaTypeText(k), texts[k]);
}

TEST(RemoteListing, MalformedLineEndsTheListingKeepingWhatCameBefore) {
    const struct {
        std::string folder, bad;
    } cases[] = {
        {"/d", "F|x|20241213210500|32"},                       // too few fields
        {"/d", "X|x|20241213210500|32|1"},                     // not a file line
        {"/d", "F|x|2024121321050|32|1"},                      // short time
        {"/d", "F|x|20241313210500|32|1"},                     // month 13
        {"/d", "F|x|20241213210500|A|1"},                      // attributes not a number
        {"/d", "F|x|20241213210500|32|-1"},                    // negative size
        {"/d", "F|x|20241213210500|32|99999999999999999999"},  // overflows
        {"/d", "F||20241213210500|32|1"},                      // empty name
        {"/d", "F|..|20241213210500|16|0"},                    // climbs
        {"/d", "F|a/b|20241213210500|32|1"},                   // separator inside a name
        {"C:\\d", "F|a\\b|20241213210500|32|1"},               // separator inside a name (PC)
        {"/d", "F|a\nb|20241213210500|32|1"},                  // control character
        {"/d", "D|C:|1|1|3|disk"},                             // a drive in a folder listing
        {"", "F|x|20241213210500|32|1"},                       // a file in the drive list
        {"", "D|C:|x|1|3|disk"},                               // bad capacity
        {"", "D|CC|1|1|3|disk"},                               // not a drive
        {"/d", "F|" + std::string(70000, 'n') + "|20241213210500|32|1"},  // over 64 KiB
    };
    // Each bad line sits between two good ones. Parsing stops at the bad line and sets error,
    // keeping the rows before it and dropping the good line after it.
    for (const auto& c : cases) {
        const bool drives = c.folder.empty();
        const std::string good = drives ? "D|C:|1|1|3|disk" : "F|ok.txt|20241213210500|32|1";
        const auto l = ParseListing(c.folder, {good, c.bad, good},
                                    c.folder.rfind("C:", 0) == 0 || drives ? PC : LINUX);
        SCOPED_TRACE(c.bad.substr(0, 60));
        EXPECT_NE(l.error, "");
        EXPECT_EQ(l.items.size(), drives ? 1u : 2u);  // ".." and the first good line
    }
}

TEST(RemoteListing, LineCountIsBounded) {
    std::string body;
    // Ten lines past the cap. DecodeList keeps the folder line plus kMaxListEntries entries and
    // reports the excess in error.
    for (std::size_t i = 0; i < kMaxListEntries + 10; ++i)
        body += "a\n";
    std::string error;
    const auto lines = DecodeList(body, false, &error);
    EXPECT_EQ(lines.size(), kMaxListEntries + 1);  // the folder line and the entries
    EXPECT_NE(error.find("more than"), std::string::npos);
}

TEST(RemoteListing, Codecs) {
    // Lines: CR LF each, empty lines dropped; a bare LF is accepted too.
    EXPECT_EQ(DecodeList("/f\r\nF|a|1|32|1\r\n\r\nF|b|1|32|2\r\n", false),
              (std::vector<std::string>{"/f", "F|a|1|32|1", "F|b|1|32|2"}));
    EXPECT_EQ(DecodeList("/f\nF|a", false), (std::vector<std::string>{"/f", "F|a"}));
    EXPECT_EQ(DecodeList("", false), std::vector<std::string>{});
    // The drive list's folder line is empty, and stays.
    EXPECT_EQ(DecodeList("\r\nD|C:|1|1|3|c\r\n", false),
              (std::vector<std::string>{"", "D|C:|1|1|3|c"}));
    // With the second argument true, "#" separates lines. A leading "#" yields the empty folder
    // line of the drive list, and the empty pieces from a trailing "##" are dropped, as the next
    // case shows.
    EXPECT_EQ(DecodeList("#D|C:|1|1|3|c", true), (std::vector<std::string>{"", "D|C:|1|1|3|c"}));
    EXPECT_EQ(DecodeList("/f#F|a|1|32|1##", true), (std::vector<std::string>{"/f", "F|a|1|32|1"}));
    const std::vector<std::string> lines = {"C:\\d", "F|ü #x|20241213210500|32|1"};
    // In CR LF encoding every line ends with CR LF, and the "#" and non-ASCII text inside a line
    // pass unchanged. In "#" encoding the "#" only separates, so there is no trailing "#".
    EXPECT_EQ(EncodeList(lines, false), "C:\\d\r\nF|ü #x|20241213210500|32|1\r\n");
    EXPECT_EQ(DecodeList(EncodeList(lines, false), false), lines);
    EXPECT_EQ(EncodeList(lines, true), "C:\\d#F|ü #x|20241213210500|32|1");

    // A "#" in a name or folder split the "#" encoding: put back together.
    const std::vector<std::string> hashed = {"/my#dir", "F|a#b|20241213210500|32|1",
                                             "F|c#F|d|20241213210500|32|1",
                                             "F|e|20241213210500|32|2"};
    // Splitting "#"-encoded text also splits names and folders that hold a "#". The round trip
    // shows the pieces glued back with "#", even "c#F|d", whose second half looks like a line of
    // its own.
    EXPECT_EQ(RejoinHashListing(DecodeList(EncodeList(hashed, true), true)), hashed);
    EXPECT_EQ(RejoinHashListing(DecodeList("/x#+", true)), (std::vector<std::string>{"/x#+"}));
    // In path lists "d" and "b" are glued onto the piece before them, while pieces starting "/",
    // "./", ".C:\" or "\\" stay separate.
    EXPECT_EQ(RejoinHashPaths({"/a#b", "./c", "d", "/e"}, LINUX),
              (std::vector<std::string>{"/a#b", "./c#d", "/e"}));
    EXPECT_EQ(RejoinHashPaths({"C:\\a", "b", ".C:\\c", "\\\\srv\\x"}, PC),
              (std::vector<std::string>{"C:\\a#b", ".C:\\c", "\\\\srv\\x"}));

    std::vector<std::string> withFolder = {"/f", "F|a|1|32|1"};
    std::string folder;
    // SplitFolderLine moves the first line out into folder and leaves only the entries; with no
    // lines it returns false.
    ASSERT_TRUE(SplitFolderLine(withFolder, folder));
    EXPECT_EQ(folder, "/f");
    EXPECT_EQ(withFolder, std::vector<std::string>{"F|a|1|32|1"});
    std::vector<std::string> none;
    EXPECT_FALSE(SplitFolderLine(none, folder));
}

TEST(RemoteListing, LargeListingsGoInPartsUnderTheLimit) {
    std::vector<std::string> entries;
    for (int i = 0; i < 10000; ++i)
        entries.push_back("F|file" + std::to_string(i) + ".txt|20241213210500|32|" +
                          std::to_string(i));
    // 10,000 entries exceed a 200,000-byte budget, so the listing is split. Each part repeats the
    // folder line, and every part but the last ends with kListContinues.
    const auto parts = SplitListingParts("/big", entries, 200000);
    ASSERT_GT(parts.size(), 1u);
    std::vector<std::string> back;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        EXPECT_LE(EncodeList(parts[p], false).size(), 200000u);
        EXPECT_EQ(parts[p].front(), "/big");
        const bool last = p + 1 == parts.size();
        EXPECT_EQ(parts[p].back() == kListContinues, !last);
        // Strip the folder line, and the kListContinues marker unless this is the last part, so
        // that the concatenated middles equal the entries.
        back.insert(back.end(), parts[p].begin() + 1, parts[p].end() - (last ? 0 : 1));
    }
    EXPECT_EQ(back, entries);

    // The receiver puts the parts back together; a part for another folder starts over.
    TListingAssembler assembler;
    // Only folders passed to Expect are assembled.
    for (const char* asked : {"/old", "/big", "/one"})
        assembler.Expect(asked);
    // A continued part leaves "/old" unfinished. The first "/big" part then starts over instead of
    // joining it.
    EXPECT_FALSE(assembler.Add("/old", {"F|x|20241213210500|32|1", kListContinues}));
    std::optional<TListingAssembler::TListing> whole;
    for (const auto& part : parts) {
        EXPECT_FALSE(whole);
        // Add takes the lines without the folder line. It returns a listing only when the part
        // without kListContinues arrives.
        whole = assembler.Add(part.front(), {part.begin() + 1, part.end()});
    }
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->folder, "/big");
    EXPECT_EQ(whole->lines, entries);
    EXPECT_EQ(whole->error, "");
    const auto single = assembler.Add("/one", {"F|y|20241213210500|32|1"});
    ASSERT_TRUE(single);
    EXPECT_EQ(single->lines.size(), 1u);
    // An empty listing is one part holding just the folder line.
    EXPECT_EQ(SplitListingParts("/e", {}, 200000), (std::vector<std::vector<std::string>>{{"/e"}}));
}

TEST(RemoteListing, OnlyAskedListingsAreHeldAndTheyAreBounded) {
    TListingAssembler assembler;
    // Each entry is 2 + 60,000 + 20 = 60,022 bytes, so a part of 100 entries is about 6 MB.
    const std::string entry = "F|" + std::string(60000, 'n') + "|20241213210500|32|1";
    std::string refused;
    // Parts nobody asked for are not held, however many come.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(assembler.Add("C:\\flood", {entry, kListContinues}, &refused));
    EXPECT_NE(refused.find("not asked for"), std::string::npos);
    // An asked folder is answered once (trailing separator and case aside).
    assembler.Expect("C:\\Docs");
    refused.clear();
    // Folder matching ignores case and a trailing "\". A match uses up the Expect, so the repeat
    // on the next line is refused.
    auto whole = assembler.Add("c:\\docs\\", {"F|a|20241213210500|32|1"}, &refused);
    ASSERT_TRUE(whole);
    EXPECT_EQ(refused, "");
    EXPECT_FALSE(assembler.Add("C:\\Docs", {"F|b|20241213210500|32|1"}, &refused));
    // Parts of an asked listing are held up to the byte bound, then cut.
    assembler.Expect("/big");
    // This is enough parts to pass kMaxListingBytes by about two parts. A listing is still
    // returned, cut to the bound, with an error that mentions bytes.
    const std::size_t parts = kMaxListingBytes / (entry.size() * 100) + 2;
    std::optional<TListingAssembler::TListing> done;
    for (std::size_t p = 0; p < parts; ++p) {
        std::vector<std::string> lines(100, entry);
        if (p + 1 < parts)
            lines.push_back(kListContinues);
        done = assembler.Add("/big", std::move(lines));
    }
    ASSERT_TRUE(done);
    EXPECT_LE(done->lines.size() * entry.size(), kMaxListingBytes);
    EXPECT_NE(done->error.find("bytes"), std::string::npos);
}

TEST(RemoteListing, SortingKeepsUpAndFoldersFirst) {
    // Two folders, four files with mixed-case and non-ASCII names, and c.log with neither date nor
    // size.
    const auto l = ParseListing("/d",
                                {"F|b.txt|20240101000000|32|300", "F|Zeta|20200101000000|16|0",
                                 "F|a.TXT|20230101000000|32|100", "F|alpha|20250101000000|16|0",
                                 "F|c.log||32|", "F|ÿlast|20240101000000|32|5"},
                                LINUX);
    ASSERT_EQ(l.error, "");
    // In every case ".." stays first and folders stay before files, each group ordered by the
    // column. Names compare without case, so "alpha" precedes "Zeta" and "a.TXT" precedes "b.txt".
    // c.log, with no date and no size, leads the files in every size and date case.
    const struct {
        int column;
        bool descending;
        std::vector<std::string> order;
    } cases[] = {
        {lcName, false, {"..", "alpha", "Zeta", "a.TXT", "b.txt", "c.log", "ÿlast"}},
        {lcName, true, {"..", "Zeta", "alpha", "ÿlast", "c.log", "b.txt", "a.TXT"}},
        // The missing size is 0 ascending, the largest descending.
        {lcSize, false, {"..", "Zeta", "alpha", "c.log", "ÿlast", "a.TXT", "b.txt"}},
        {lcSize, true, {"..", "Zeta", "alpha", "c.log", "b.txt", "a.TXT", "ÿlast"}},
        {lcDate, false, {"..", "Zeta", "alpha", "c.log", "a.TXT", "b.txt", "ÿlast"}},
        {lcDate, true, {"..", "alpha", "Zeta", "c.log", "b.txt", "ÿlast", "a.TXT"}},
        {lcType, false, {"..", "Zeta", "alpha", "ÿlast", "c.log", "b.txt", "a.TXT"}},
    };
    for (const auto& c : cases) {
        auto items = l.items;
        SortItems(items, c.column, c.descending, false);
        EXPECT_EQ(Captions(items), c.order) << c.column << (c.descending ? " desc" : " asc");
    }

    // Drive list: names by path, capacity and free space as numbers.
    const auto d = ParseListing("", {"D|D:|300|5|3|data", "D|C:|100|50|3|system"}, PC);
    auto drives = d.items;
    // For drive rows the name column sorts by drive path (C: before D:), size sorts by capacity
    // (300 over 100) and date by free bytes (50 over 5).
    SortItems(drives, lcName, false, true);
    EXPECT_EQ(Captions(drives), (std::vector<std::string>{"system", "data"}));
    SortItems(drives, lcSize, true, true);
    EXPECT_EQ(Captions(drives), (std::vector<std::string>{"data", "system"}));
    SortItems(drives, lcDate, true, true);
    EXPECT_EQ(Captions(drives), (std::vector<std::string>{"system", "data"}));

    // A strict weak ordering on shuffled rows of every kind: irreflexive,
    // asymmetric and transitive on every triple.
    std::vector<TRemoteItem> all = l.items;
    all.insert(all.end(), d.items.begin(), d.items.end());
    // Columns 0 to 6 reach past the named ones, and rows of both listings are mixed, so the
    // ordering must hold for any column and any pair of row kinds.
    for (int column = 0; column <= 6; ++column)
        for (bool desc : {false, true})
            for (const auto& a : all)
                for (const auto& b : all) {
                    const int ab = CompareFiles(a, b, column, desc, false);
                    // Swapping the arguments must give exactly the negated result, not only the
                    // opposite sign.
                    EXPECT_EQ(ab, -CompareFiles(b, a, column, desc, false));
                    for (const auto& c : all) {
                        if (ab < 0 && CompareFiles(b, c, column, desc, false) < 0) {
                            EXPECT_LT(CompareFiles(a, c, column, desc, false), 0);
                        }
                    }
                }
}

TEST(RemoteListing, PathRulesPcAgainstLinux) {
    const struct {
        std::string folder;
        TCKindDevice kind;
        std::string up;
    } ups[] = {
        {"C:\\", PC, ""},
        {"C:", PC, ""},
        {"C:\\Users\\", PC, "C:\\"},
        {"C:\\Users\\me", PC, "C:\\Users\\"},
        {"\\", PC, ""},
        {"", PC, ""},
        {"/", LINUX, "/"},
        {"/home/", LINUX, "/"},
        {"/home/me/", LINUX, "/home/"},
        {"/home/me", MAC, "/home/"},
    };
    // Going up from a drive root or from "\" gives "", the drive list, while Linux "/" stays "/".
    // Results keep a trailing separator, and a folder without one still loses its last name.
    for (const auto& c : ups)
        EXPECT_EQ(OneLevelUp(c.folder, c.kind), c.up) << c.folder;

    EXPECT_EQ(ChildPath("C:\\d", "x", PC), "C:\\d\\x");
    EXPECT_EQ(ChildPath("/d/", "x", LINUX), "/d/x");
    EXPECT_EQ(RenamedPath("C:\\d\\old.txt", "new.txt", PC), "C:\\d\\new.txt");
    EXPECT_EQ(RenamedPath("/d/old", "new", LINUX), "/d/new");
    // "MAC" and "LNX" pick their own kinds, and "AND" falls back to PC.
    EXPECT_EQ(KindOfDevice("MAC"), MAC);
    EXPECT_EQ(KindOfDevice("LNX"), LINUX);
    EXPECT_EQ(KindOfDevice("AND"), PC);

    auto folder = ParseListing("C:\\d", {"F|sub|20240101000000|16|0", "F|f.txt||32|12"}, PC);
    auto drives = ParseListing("", {"D|C:|1|1|3|sys"}, PC);
    // items[0] is "..", items[1] the folder "sub" and items[2] the file. Opening ".." from a drive
    // root gives the drive list "", opening a drive gives its root, and a file opens nothing.
    EXPECT_EQ(OpenedFolder(folder.items[1], "C:\\d\\", PC), "C:\\d\\sub\\");
    EXPECT_EQ(OpenedFolder(folder.items[0], "C:\\d\\", PC), "C:\\");
    EXPECT_EQ(OpenedFolder(folder.items[0], "C:\\", PC), "");
    EXPECT_EQ(OpenedFolder(drives.items[0], "", PC), "C:\\");
    EXPECT_EQ(OpenedFolder(folder.items[2], "C:\\d\\", PC), std::nullopt);

    // Selection and deletion never carry ".." or drives.
    std::vector<TRemoteItem> sel = folder.items;
    sel.push_back(drives.items[0]);
    // ".." and the drive are left out. A folder goes as "." plus its path, and a file as its path,
    // "|" and its size.
    EXPECT_EQ(SelectedEntries(sel), (std::vector<std::string>{".C:\\d\\sub", "C:\\d\\f.txt|12"}));
    // Delete entries take the same shape without the size.
    EXPECT_EQ(DeleteEntries(sel), (std::vector<std::string>{".C:\\d\\sub", "C:\\d\\f.txt"}));
    // Only file sizes count: 12 for f.txt.
    EXPECT_EQ(SelectedSize(folder.items), 12u);
}

TEST(RemoteListing, NoticesTouchOnlyTheCurrentFolder) {
    auto l = ParseListing("/d",
                          {"F|sub|20240101000000|16|0", "F|f1|20240101000000|32|1",
                           "F|f2|20240101000000|32|2", "F|keep|20240101000000|32|3"},
                          LINUX);
    // A "D" list answering ".folder", "file1", "file2": plus one entry elsewhere.
    const std::size_t n =
        RemoveEntries(l.items, {"./d/sub", "/d/f1", "/d/f2", "/other/keep"}, "/d/", LINUX);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(Captions(l.items), (std::vector<std::string>{"..", "keep"}));

    auto pc = ParseListing("C:\\d\\", {"F|x.txt||32|1"}, PC);
    EXPECT_EQ(RemoveEntries(pc.items, {"C:\\d\\x.txt"}, "C:\\d\\", PC), 1u);
    // EntryInFolder returns the path only when its parent is the given folder; under "/" a direct
    // child is found.
    EXPECT_EQ(EntryInFolder("C:\\e\\x.txt", "C:\\d", PC), std::nullopt);
    EXPECT_EQ(EntryInFolder("/x", "/", LINUX), "/x");

    // Names are split on "<" with empty pieces dropped; the ten-name line keeps 8.
    EXPECT_EQ(SplitDeletedNames("a<b<<c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(SplitDeletedNames("1<2<3<4<5<6<7<8<9<10").size(), 8u);

    const auto now = std::chrono::system_clock::from_time_t(1734123900);  // 2024-12-13 21:05 UTC
    // The new folder row is dated from now and captioned with the last name of the path.
    const auto made = AddedFolderItem("/d/New2", "/d/", LINUX, now);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->caption, "New2");
    EXPECT_EQ(made->path, "/d/New2");
    EXPECT_EQ(made->dateText, "13/12/2024 21:05");
    EXPECT_TRUE(made->IsDir());
    // A trailing "\" is stripped before the name is taken, and the current folder matches with or
    // without its own trailing "\".
    EXPECT_EQ(AddedFolderItem("C:\\d\\New\\", "C:\\d", PC, now)->caption, "New");
    EXPECT_FALSE(AddedFolderItem("/elsewhere/New", "/d/", LINUX, now));
    // With an empty current folder, the drive list, no folder row is made.
    EXPECT_FALSE(AddedFolderItem("/d/New", "", LINUX, now));
    // Presence is checked by caption.
    EXPECT_TRUE(FileIsInActualFolder(l.items, "keep"));
    EXPECT_FALSE(FileIsInActualFolder(l.items, "New2"));

    // 2048 bytes format as "2 KB". "/d" counts as the current folder "/d/", while "/e" does not.
    const auto file = AddedFileItem("/d", "up.txt", 2048, "20241213210500", 32, "/d/", LINUX);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->sizeText, "2 KB");
    EXPECT_FALSE(AddedFileItem("/e", "up.txt", 1, "20241213210500", 32, "/d/", LINUX));
}

TEST(RemoteListing, ReceivedListActions) {
    EXPECT_EQ(ListActionFor('L'), TListAction::ShowListing);
    EXPECT_EQ(ListActionFor('D'), TListAction::RemoveEntries);
    EXPECT_EQ(ListActionFor('S'), TListAction::StartDownload);
    EXPECT_EQ(ListActionFor('R'), TListAction::DeleteOnHost);
    EXPECT_EQ(ListActionFor('Q'), TListAction::Ignore);
    // When the first flag is false the device code is ignored and lines parse as PC.
    EXPECT_EQ(ListParsingKind(false, "LNX"), PC);
    EXPECT_EQ(ListParsingKind(true, "LNX"), LINUX);
    EXPECT_EQ(ListParsingKind(true, "MAC"), MAC);
    EXPECT_EQ(ListParsingKind(true, "PC"), PC);
}

TEST(RemoteListing, LoadingPanelShowsWhileEntriesArePutIn) {
    // The panel is 32 high and shows its text while 1 ≤ progress < total. At or past the total, or
    // with a total of 0, it is hidden with no text.
    const struct {
        int progress, total, height;
        const char* text;
    } cases[] = {
        {1, 120, 32, "Loading 1 of 120 .."},
        {51, 120, 32, "Loading 51 of 120 .."},
        {120, 120, 0, ""},
        {0, 0, 0, ""},
        {5, 3, 0, ""},
    };
    for (const auto& c : cases) {
        const TLoadingPanel p = LoadingPanel(c.progress, c.total);
        EXPECT_EQ(p.height, c.height) << c.progress << "/" << c.total;
        EXPECT_EQ(p.text, c.text) << c.progress << "/" << c.total;
    }
}

}  // namespace
}  // namespace orvane
