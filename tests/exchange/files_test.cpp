// The exchange and backup files without a screen: what they carry, what a damaged or foreign
// file gives, the backup round trip with numbers and references, an interrupted backup.
#include "database/db_fixture.h"

#include "exchange/exchange.h"
#include "exchange/exchange_files.h"
#include "support/md_util.h"
#include "records/database_dump.h"
#include "store/check.h"
#include "store/store.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace st = gartling::store;

namespace {

// Serves as the path callback of BackupMembers and to find the same files afterwards. Member 5
// gives Backup/5.dat, and the tests look for its temporary file under that name plus ".neu".
std::string PathOf(int member) {
    return "Backup/" + std::to_string(member) + ".dat";
}

// Gives each test a newly created open database and an empty Backup directory. The paths here are
// relative, so database ("daten") and backups lie side by side below the working directory, and
// "daten" can be removed without touching the backups.
class ExchangeFilesTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        OpenNew();
        fs::create_directory("Backup");
    }
    // The database as one JSON text, so that two states can be compared by comparing strings.
    static std::string Dump() {
        std::string out;
        DumpDatabase(out, RecordLayout::none, DumpFormat::json);
        return out;
    }
    // Fills the database with linked records of every kind (numbers with gaps).
    void Fill() {
        // The records are added in the order of their references: plot and group before the crop,
        // the crop before its measure. Each number must be fetched with RecLastAddedNumber before
        // the next add replaces it.
        TxBegin();
        RecAdd(kFilePlot, MakePlot("Acker"));
        const std::int32_t plot = RecLastAddedNumber();
        RecAdd(kFilePlot, MakePlot("Wiese"));
        RecDelete(kKeyPlotNumber, RecLastAddedNumber()); // a gap in the numbering
        RecAdd(kFileGroup, MakeGroup("Obst"));
        const std::int32_t group = RecLastAddedNumber();
        RecAdd(kFileCrop, MakeCrop("Apfel", plot, 2020, group));
        const std::int32_t crop = RecLastAddedNumber();
        // RecAdd has no parameter for the remark; it is handed over through this shared buffer and
        // so must be set before the add. The same holds for DbMeasureRemark below.
        DbMasterRemark() = "Bemerkung";
        RecAdd(kFileFertiliser, MakeFertiliser("Kalk"));
        RecAdd(kFileAgent, MakeAgent("Kupferkalk"));
        DbMeasureRemark() = "auf dem Acker";
        Measure m = MakeMeasure(kMeasureFertilising, plot, crop);
        BlockSet(m, fertilising::fertiliser_name, std::string("Kalk"));
        RecAdd(kFileMeasure, m, MeasureDetailLength(kMeasureFertilising));
        RecAdd(kFileMeasure, MakeMeasure(kMeasureOtherWork, plot, 0),
               MeasureDetailLength(kMeasureOtherWork)); // without crop: not backed up
        TxCommit();
    }
    // Taking the array by reference keeps its length in the type: the loop covers exactly
    // kBackupMembers flags, and an array of another size does not compile.
    static int AllMembers(int (&flags)[kBackupMembers]) {
        for (int& f : flags)
            f = 1;
        return 0;
    }
    // Backs every member up, then restores them into a new, empty database, which stays open.
    void BackupThenRestoreIntoNewDatabase() {
        int flags[kBackupMembers];
        AllMembers(flags);
        int failed = 0;
        ASSERT_EQ(BackupMembers(DbStore(), flags, PathOf, nullptr, &failed), 0);
        // After a successful backup the temporary file must be gone, with only the finished one
        // left.
        EXPECT_FALSE(fs::exists(PathOf(0) + ".neu"));
        // The old database is closed and its directory removed before the new one is made, so what
        // is found later can only come from the backup files.
        DbClose();
        DbReset();
        fs::remove_all("daten");
        OpenNew();
        // All members are read and checked before the first one is restored, so an unreadable file
        // stops the helper while the new database is still empty.
        std::vector<BackupContent> contents(kBackupMembers);
        for (int i = 0; i < kBackupMembers; ++i) {
            ASSERT_EQ(BackupRead(DbStore(), i, PathOf(i), &contents[i]), kXfOk) << i;
            EXPECT_FALSE(contents[i].renumbered);
        }
        // One transaction holds the whole restore. Members go in by index, so plots (0) come
        // before crops (1), and measures (5), which refer to both, come last.
        TxBegin();
        for (int i = 0; i < kBackupMembers; ++i)
            BackupRestoreMember(i, contents[i]);
        TxCommit();
        // The comparisons that follow then work on the database as opened again, not on the state
        // left by the restoring transaction.
        Reopen();
    }
};

// Also fixes the naming rule: a name without an extension gets ".dat", the extension begins at the
// first dot of the last path component ("a.b.c" gives ".b.c"), and a dot in a directory name does
// not count.
TEST_F(ExchangeFilesTest, ExchangeFileCarriesTheDefinitionsWithoutNumbers) {
    st::Store& s = DbStore();
    const ExchangeName name = ExchangeFileName("DUENGER");
    EXPECT_EQ(name.full(), "DUENGER.dat");
    EXPECT_EQ(ExchangeFileName("a.b.c").ext, ".b.c");
    EXPECT_EQ(ExchangeFileName("dir.x/datei").full(), "dir.x/datei.dat");
    ASSERT_EQ(ExchangeCreate(s, RecordLayout::fertiliser, name), 0);
    Fertiliser f = MakeFertiliser("Kalk");
    // A number that must not travel: after reading, the same definition has number 0.
    f.number = 17;
    ASSERT_EQ(ExchangeAdd(s, f, "erste"), 0);
    ASSERT_EQ(ExchangeAdd(s, MakeFertiliser("Blaukorn"), ""), 0);
    // The file must be closed under the same file constant and name it was made with before it can
    // be read back.
    ASSERT_EQ(StandaloneClose(s, kFileFertiliserExchange, name.full()), 0);

    ExchangeDefinitions d;
    ASSERT_EQ(ExchangeRead(s, RecordLayout::fertiliser, name, &d), kXfOk);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d.name(0), "Kalk"); // stored order
    EXPECT_EQ(d.fertilisers[0].number, 0);
    EXPECT_FLOAT_EQ(d.fertilisers[0].nitrogen, 12.5f);
    EXPECT_EQ(d.remarks[0], "erste");
    EXPECT_EQ(d.name(1), "Blaukorn");
    // The same file asked for as agents: another layout and another identification.
    EXPECT_EQ(ExchangeRead(s, RecordLayout::agent, name, &d), kXfWrongType);
    // The refused read must also empty the result, which still held the two fertilisers of the
    // successful read.
    EXPECT_EQ(d.size(), 0u);
}

TEST_F(ExchangeFilesTest, ForeignOrDamagedExchangeFilesAreRefused) {
    st::Store& s = DbStore();
    const ExchangeName agents = ExchangeFileName("MITTEL.DAT");
    ASSERT_EQ(ExchangeCreate(s, RecordLayout::agent, agents), 0);
    ASSERT_EQ(ExchangeAdd(s, MakeAgent("Schwefel"), ""), 0);
    ASSERT_EQ(StandaloneClose(s, kFileAgentExchange, agents.full()), 0);
    const auto whole = fs::file_size(agents.full());
    ExchangeDefinitions d;
    // The undamaged file is read first, so the refusals below are due to the damage and not to the
    // way the file was made.
    ASSERT_EQ(ExchangeRead(s, RecordLayout::agent, agents, &d), kXfOk);
    EXPECT_EQ(ExchangeRead(s, RecordLayout::fertiliser, ExchangeFileName("MITTEL.DAT"), &d),
              kXfWrongType);
    // A file that is not there gives kXfUnreadable; one that is there with the wrong content gives
    // kXfWrongType.
    EXPECT_EQ(ExchangeRead(s, RecordLayout::agent, ExchangeFileName("FEHLT"), &d), kXfUnreadable);

    // Each case changes a copy in place through its path; the original stays whole for the next
    // case.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> damage;
    };
    const Case cases[] = {
        {"truncated", [&](const std::string& p) { fs::resize_file(p, whole / 2); }},
        {"empty", [](const std::string& p) { fs::resize_file(p, 0); }},
        {"text", [](const std::string& p) { std::ofstream(p) << "Apfel;Birne\n"; }},
        {"absurd record length",
         [&](const std::string& p) {
             // The last record's header: its total length becomes huge.
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Reading through stream buffer iterators leaves the stream's end-of-file and fail
             // flags unset, so the seekp below still works on the same stream.
             std::string bytes((std::istreambuf_iterator<char>(f)), {});
             // Searching from the end finds the marker of the last record. The length field begins
             // right behind its two bytes, hence the offset of 2 below.
             const std::size_t at = bytes.rfind(std::string("\xFA\xFA", 2));
             ASSERT_NE(at, std::string::npos);
             f.seekp(static_cast<std::streamoff>(at + 2));
             // Read as a little-endian 32-bit number this is 0x7FFFFFFF, or 2147483647, the
             // largest positive signed value and far more than the file holds.
             f.write("\xFF\xFF\xFF\x7F", 4);
         }},
    };
    for (const Case& c : cases) {
        fs::copy_file(agents.full(), "copy.dat", fs::copy_options::overwrite_existing);
        c.damage("copy.dat");
        // Even the file cut to zero bytes counts as the wrong type, not as unreadable, because it
        // exists.
        EXPECT_EQ(ExchangeRead(s, RecordLayout::agent, ExchangeFileName("copy.dat"), &d),
                  kXfWrongType)
            << c.what;
        EXPECT_EQ(d.size(), 0u) << c.what;
    }
}

TEST_F(ExchangeFilesTest, DefinitionWithoutNameIsDamage) {
    StoredList records;
    std::vector<std::uint8_t> buf;
    // Three blanks count as no name. Converting to the stored form still accepts them; it is
    // ExchangeCheck that refuses the record.
    ASSERT_EQ(FertiliserToStored(MakeFertiliser("   "), "", buf), kRecOk);
    records.push(buf);
    ExchangeDefinitions d;
    EXPECT_EQ(ExchangeCheck(RecordLayout::fertiliser, records, &d), kXfWrongType);
}

// The read walk reuses one buffer: records longer than it, and short ones after long ones, come
// back with exactly their own bytes.
TEST_F(ExchangeFilesTest, StandaloneReadGivesEveryRecordItsOwnLength) {
    // The lengths include the buffer size itself and one byte more, the boundary where a longer
    // buffer is needed. The 12 and 13 after long records would show bytes left over from the
    // record before.
    const std::size_t lengths[] = {5000, 12, kMeasureBuffer, kMeasureBuffer + 1, 13, 60000, 12};
    const ExchangeName name = ExchangeFileName("laengen.dat");
    std::vector<std::vector<std::uint8_t>> written;
    {
        // The writing store lives only in this block, so the read below starts with a store that
        // knows nothing of the file.
        st::Store s;
        ASSERT_EQ(StandaloneCreate(s, BackupFile(0), RecordLayout::plot, name), 0);
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            std::vector<std::uint8_t> r(lengths[i]);
            // The bytes run from 1 to 250 and start 31 further on for each record: record 0 starts
            // with 1, record 1 with 32, record 2 with 63. At the same position neighbouring
            // records differ, so a leftover byte cannot pass as the right one.
            for (std::size_t k = 0; k < r.size(); ++k)
                r[k] = static_cast<std::uint8_t>(1 + (i * 31 + k) % 250);
            ASSERT_EQ(StandaloneAppend(s, BackupFile(0), r), 0);
            written.push_back(std::move(r));
        }
        ASSERT_EQ(StandaloneClose(s, BackupFile(0), name.full()), 0);
    }
    st::Store s;
    StoredList read;
    ASSERT_EQ(StandaloneRead(s, BackupFile(0), RecordLayout::plot, name, "", &read), kXfOk);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        const auto r = read[i];
        EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()), written[i]) << "record " << i;
    }
}

TEST_F(ExchangeFilesTest, BackupAndRestoreKeepNumbersAndReferences) {
    Fill();
    const std::string before = Dump();
    BackupThenRestoreIntoNewDatabase();
    // The dump of the original up to the measures, one of which was not backed up.
    const std::string& want = before;
    const std::string after = Dump();
    // Keeps the text before the "measures" key. The measures must be left out because Fill adds
    // one without a crop, which is in the first dump but not in the backup.
    const auto cut = [](const std::string& dump) {
        return dump.substr(0, dump.find("\"measures\""));
    };
    EXPECT_EQ(cut(after), cut(want));
    const auto measures_after = All<Measure>(kFileMeasure, kKeyMeasureNumber);
    ASSERT_EQ(measures_after.size(), 1u);
    // Follows the references by number from the measure to its crop and from there to plot and
    // group; a record restored under another number would break the chain here.
    const MeasureHead h = MeasureHeadGet(measures_after[0]);
    Crop crop;
    ASSERT_EQ(RecFind(kKeyCropNumber, h.crop, crop), kDbOk);
    Plot plot;
    ASSERT_EQ(RecFind(kKeyPlotNumber, crop.plot, plot), kDbOk);
    EXPECT_EQ(plot.name, "Acker");
    CropGroup group;
    ASSERT_EQ(RecFind(kKeyGroupNumber, crop.group, group), kDbOk);
    EXPECT_EQ(group.name, "Obst");
}

TEST_F(ExchangeFilesTest, RestoreEqualsTheOriginalDumpWhenEveryMeasureIsBackedUp) {
    Fill();
    TxBegin();
    Measure m;
    for (int rc = RecFirst(kFileMeasure, kKeyMeasureNumber, m); rc == kDbOk;
         rc = RecNext(kFileMeasure, kKeyMeasureNumber, m))
        if (MeasureHeadGet(m).crop == 0) {
            // Removes the one measure of Fill that a backup leaves out. The walk ends at once, so
            // RecNext is not asked to go on from a deleted record.
            RecDelete(kKeyMeasureNumber, MeasureHeadGet(m).number);
            break;
        }
    TxCommit();
    // Taken after the deletion, so this time the whole dumps must agree, measures included.
    const std::string before = Dump();
    BackupThenRestoreIntoNewDatabase();
    EXPECT_EQ(Dump(), before);
}

// The backup as single adds would write it: every record along the number index read and added
// one by one (measures as BackupKeepsMeasure), the file closed and synced.
int BackupBySingleAdds(int member, const std::string& path) {
    const RecordLayout layout = BackupLayout(member);
    // Two different file constants: data is the database file that is read, file the backup file
    // that is written.
    const int data = BackupDataFile(member), file = BackupFile(member);
    const int key = RecordLayoutInfoOf(layout).number_key;
    // The output has a store of its own, apart from DbStore(), in which the walk along the number
    // index goes on.
    st::Store out;
    int rc = StandaloneCreate(out, file, layout, {path, ""});
    std::vector<std::uint8_t> buf(1 << 16);
    // A failed create is carried into the loop: rc is then not 0, the loop does not run and the
    // error is returned below.
    for (rc = rc ? rc : st::read_first(DbStore(), key); rc == 0;
         rc = st::read_next(DbStore(), key)) {
        std::size_t length = 0;
        if ((rc = st::read_current(DbStore(), data, buf.data(), buf.size(), &length))) break;
        // The head is copied for every layout but evaluated only for measures, since the layout is
        // tested first. A skipped record still moves the walk on, as continue runs the read_next
        // of the loop head.
        Measure m;
        std::copy_n(buf.begin(), kMeasureHead, m.bytes.begin());
        if (layout == RecordLayout::measure && !BackupKeepsMeasure(MeasureHeadGet(m))) continue;
        if ((rc = StandaloneAppend(out, file, {buf.data(), length}))) break;
    }
    // Running out of records is the one good end of the walk; any other code comes from a failed
    // create, read or append and goes to the caller before the file is closed.
    if (rc != st::kErrNoRecord) return rc;
    return StandaloneClose(out, file, path);
}

TEST_F(ExchangeFilesTest, BackupFilesAreByteForByteWhatSingleAddsWrite) {
    Fill();
    // Enough measures for several growth steps and write runs, one in seven not backed up.
    TxBegin();
    const std::int32_t plot = All<Plot>(kFilePlot, kKeyPlotNumber)[0].number;
    const std::int32_t crop = All<Crop>(kFileCrop, kKeyCropNumber)[0].number;
    // Every i divisible by 7 gets crop 0, which is 1500 of the 10500 measures; the other 9000
    // belong to the crop and are backed up.
    for (int i = 0; i < 10500; ++i)
        RecAdd(kFileMeasure, MakeMeasure(kMeasureOtherWork, plot, i % 7 ? crop : 0),
               MeasureDetailLength(kMeasureOtherWork));
    TxCommit();
    const std::string path = "Backup/datei.dat";
    for (int member = 0; member < kBackupMembers; ++member) {
        std::vector<std::uint8_t> single, bulk;
        std::size_t count = 0;
        // Both files carry their name and the time of their making: they are made under the
        // same name one after the other, and again when the clock moved on in between.
        for (int attempt = 0; attempt < 5; ++attempt) {
            fs::remove(path);
            // If the clock still shows this second after both files are written, they carry the
            // same time and can be compared. Otherwise both are made again, at most five times in
            // all.
            const std::time_t began = std::time(nullptr);
            ASSERT_EQ(BackupBySingleAdds(member, path), 0) << member;
            std::ifstream in(path, std::ios::binary);
            single.assign(std::istreambuf_iterator<char>(in), {});
            fs::remove(path);
            ASSERT_EQ(BackupWrite(DbStore(), member, path, &count), 0) << member;
            if (std::time(nullptr) == began) break;
        }
        std::ifstream in(path, std::ios::binary);
        bulk.assign(std::istreambuf_iterator<char>(in), {});
        ASSERT_FALSE(single.empty());
        EXPECT_TRUE(bulk == single)
            << "member " << member << ": " << bulk.size() << " bytes against " << single.size();
        st::CheckResult check;
        // Equal bytes only show that both ways agree; the store's own check and the read below
        // show that the file is sound and holds the reported number of records.
        ASSERT_EQ(st::check_file(path, &check), 0);
        EXPECT_EQ(check.problems, std::vector<std::string>{}) << member;
        EXPECT_EQ(check.records, count) << member;
        BackupContent content;
        ASSERT_EQ(BackupRead(DbStore(), member, path, &content), kXfOk) << member;
        EXPECT_EQ(content.records.size(), count) << member;
        // Measures: 9000 from the loop above and the one with a crop from Fill. The other members
        // have one record each, as Fill deletes its second plot.
        EXPECT_EQ(count, member == 5 ? 9001u : 1u) << member;
        if (member == 5) {
            EXPECT_GT(bulk.size(), 1u << 20) << "more than one write run";
        }
        fs::remove(path);
    }
}

TEST_F(ExchangeFilesTest, BackupCheckRules) {
    // Builds the list straight from stored forms, so BackupCheck can be given combinations that no
    // database would have to hold.
    auto list = [](std::initializer_list<Plot> plots) {
        StoredList l;
        for (const Plot& p : plots) {
            std::vector<std::uint8_t> buf;
            PlotToStored(p, buf);
            l.push(buf);
        }
        return l;
    };
    auto plot = [](const char* name, std::int32_t number) {
        Plot p = MakePlot(name);
        p.number = number;
        return p;
    };
    struct Case {
        const char* what;
        StoredList records;
        int result;
        bool renumbered;
    };
    // Numbers are either all 0, which means numbering anew, or all positive and distinct; a
    // mixture is refused. Names are compared without regard to letter case and trailing blanks, so
    // "Acker" and "ACKER " are the same name although their numbers 1 and 2 differ.
    const Case cases[] = {
        {"numbered", list({plot("A", 4), plot("B", 9)}), kXfOk, false},
        {"older backup without numbers", list({plot("A", 0), plot("B", 0)}), kXfOk, true},
        {"numbers mixed with none", list({plot("A", 0), plot("B", 9)}), kXfWrongType, false},
        {"number twice", list({plot("A", 9), plot("B", 9)}), kXfWrongType, false},
        {"negative number", list({plot("A", -1)}), kXfWrongType, false},
        {"name twice in other letter case", list({plot("Acker", 1), plot("ACKER ", 2)}),
         kXfWrongType, false},
        {"empty file", list({}), kXfOk, false},
    };
    for (const Case& c : cases) {
        BackupContent out;
        EXPECT_EQ(BackupCheck(0, c.records, &out), c.result) << c.what;
        EXPECT_EQ(out.renumbered, c.renumbered) << c.what;
        // A refused list must hand over no records at all, not the ones that were good up to the
        // fault.
        EXPECT_EQ(out.records.size(), c.result == kXfOk ? c.records.size() : 0u) << c.what;
    }
    // A stored form too short for its layout, and a measure the backup would never write.
    StoredList short_record;
    short_record.push(std::vector<std::uint8_t>(3, 0));
    BackupContent out;
    EXPECT_EQ(BackupCheck(0, short_record, &out), kXfWrongType);
    StoredList no_crop;
    std::vector<std::uint8_t> buf;
    Measure m = MakeMeasure(kMeasureOtherWork, 1, 0);
    MeasureHead h = MeasureHeadGet(m);
    // With a proper number in place, the crop 0 is what is left to be refused.
    h.number = 5;
    MeasureHeadSet(m, h);
    MeasureToStored(m, MeasureDetailLength(kMeasureOtherWork), "", 2024, buf);
    no_crop.push(buf);
    EXPECT_EQ(BackupCheck(5, no_crop, &out), kXfWrongType);
}

TEST_F(ExchangeFilesTest, OlderBackupWithoutNumbersIsNumberedAnew) {
    StoredList plots;
    for (const char* name : {"Acker", "Wiese"}) {
        std::vector<std::uint8_t> buf;
        PlotToStored(MakePlot(name), buf); // number 0, as older installations wrote them
        plots.push(buf);
    }
    BackupContent content;
    ASSERT_EQ(BackupCheck(0, plots, &content), kXfOk);
    EXPECT_TRUE(content.renumbered);
    TxBegin();
    BackupRestoreMember(0, content);
    TxCommit();
    // Read along the number index. "Acker" in first place therefore shows that new numbers are
    // given in the order of the file.
    const auto back = All<Plot>(kFilePlot, kKeyPlotNumber);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_GT(back[0].number, 0);
    EXPECT_LT(back[0].number, back[1].number);
    EXPECT_EQ(back[0].name, "Acker");
}

TEST_F(ExchangeFilesTest, FailedBackupLeavesThePreviousFiles) {
    Fill();
    int flags[kBackupMembers];
    AllMembers(flags);
    int failed = 0;
    ASSERT_EQ(BackupMembers(DbStore(), flags, PathOf, nullptr, &failed), 0);
    const auto old_size = fs::file_size(PathOf(1));
    TxBegin();
    // A second crop makes a new crop file differ from the old one, so the checks below can tell
    // whether it was replaced.
    RecAdd(kFileCrop, MakeCrop("Birne", 0));
    TxCommit();
    // The measures' temporary file cannot be made: a directory is in its way.
    fs::create_directory(PathOf(5) + ".neu");
    // The entry inside keeps the directory from being removed as an empty one would be.
    fs::create_directory(PathOf(5) + ".neu/x");
    // The measures are the last member, so the others come before the failure. That the crops
    // still have their old file shows that no file is replaced until all are written.
    EXPECT_NE(BackupMembers(DbStore(), flags, PathOf, nullptr, &failed), 0);
    // The failure is reported as the file constant, not as the member index 5.
    EXPECT_EQ(failed, kFileBackupMeasure);
    EXPECT_EQ(fs::file_size(PathOf(1)), old_size);
    // Temporary files of members written before the failure are cleared away too.
    EXPECT_FALSE(fs::exists(PathOf(1) + ".neu"));
    BackupContent crops;
    ASSERT_EQ(BackupRead(DbStore(), 1, PathOf(1), &crops), kXfOk);
    EXPECT_EQ(crops.records.size(), 1u);
}

TEST_F(ExchangeFilesTest, BackupKilledWhileWritingLeavesThePreviousBackupReadable) {
    TxBegin();
    RecAdd(kFilePlot, MakePlot("Acker"));
    const std::int32_t plot = RecLastAddedNumber();
    RecAdd(kFileCrop, MakeCrop("Apfel", plot));
    const std::int32_t crop = RecLastAddedNumber();
    TxCommit();
    // Only the measures are ticked. There are none yet, so this first backup is a valid file with
    // 0 records, easily told from a later one with 20000.
    int flags[kBackupMembers] = {0, 0, 0, 0, 0, 1};
    int failed = 0;
    ASSERT_EQ(BackupMembers(DbStore(), flags, PathOf, nullptr, &failed), 0);
    TxBegin();
    for (int i = 0; i < 20000; ++i)
        RecAdd(kFileMeasure, MakeMeasure(kMeasureOtherWork, plot, crop),
               MeasureDetailLength(kMeasureOtherWork));
    TxCommit();
    // fork copies output that is still buffered, and parent and child could then both write it.
    fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child never leaves this loop, so it cannot return into the test framework and run
        // further tests; only a signal ends it.
        for (;;)
            BackupMembers(DbStore(), flags, PathOf, nullptr, &failed);
    }
    // Killed while a new measure file is being written (the child keeps writing new ones).
    bool writing = false;
    // Waits in steps of a millisecond, at most 10000 of them, so a child that never starts writing
    // does not hang the test.
    for (int waited = 0; waited < 10000 && !writing; ++waited) {
        writing = fs::exists(PathOf(5) + ".neu");
        if (!writing) usleep(1000);
    }
    // A few milliseconds more let the child get beyond merely creating the file.
    usleep(5000);
    kill(child, SIGKILL);
    // Checked only after the kill, so the child is ended in either case.
    EXPECT_TRUE(writing);
    int status = 0;
    // Besides collecting the child's status, this makes sure it is gone before the backup is read.
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    BackupContent content;
    ASSERT_EQ(BackupRead(DbStore(), 5, PathOf(5), &content), kXfOk);
    // Either the old backup or a complete new one, never a cut-off file.
    EXPECT_TRUE(content.records.size() == 0 || content.records.size() == 20000u)
        << content.records.size();
}

// Tests the tick rule of the backup dialog by itself; it needs no database and no files, hence no
// fixture.
TEST(BackupTicks, DependencyRules) {
    const BackupAvailable all{true, true, true, true, true, true};
    BackupAvailable no_crops = all;
    no_crops[1] = false;
    struct Case {
        const char* what;
        BackupFlags before;
        int changed;
        int ticked;
        BackupAvailable available;
        BackupFlags after;
    };
    // Order: plots, crops, crop groups, fertilisers, agents, measures.
    const Case cases[] = {
        {"measures ticks all", {0, 0, 0, 0, 0, 0}, 5, 1, all, {1, 1, 1, 1, 1, 1}},
        {"unticking fertilisers unticks measures",
         {1, 1, 1, 1, 1, 1},
         3,
         0,
         all,
         {1, 1, 1, 0, 1, 0}},
        {"groups tick crops and plots", {0, 0, 0, 0, 0, 0}, 2, 1, all, {1, 1, 1, 0, 0, 0}},
        {"crops tick plots", {0, 0, 0, 0, 0, 0}, 1, 1, all, {1, 1, 0, 0, 0, 0}},
        {"unticking plots leaves crops", {1, 1, 0, 0, 0, 0}, 0, 0, all, {0, 1, 0, 0, 0, 0}},
        {"a missing file is never ticked", {0, 0, 0, 0, 0, 0}, 2, 1, no_crops, {0, 0, 1, 0, 0, 0}},
        {"measures tick what is there", {0, 0, 0, 0, 0, 0}, 5, 1, no_crops, {1, 0, 1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        BackupFlags f = c.before;
        // The changed tick is set before the rule runs, as BackupTickRule gets only its index and
        // reads the new value from the flags.
        f[c.changed] = c.ticked;
        BackupTickRule(f, c.changed, c.available);
        EXPECT_EQ(f, c.after) << c.what;
    }
}

} // namespace
