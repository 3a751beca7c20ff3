// The rules that keep references sound when master data is deleted, and the fatal ends of the
// record operations.
#include "db_fixture.h"

#include "store/io.h"

#include <cerrno>

namespace st = gartling::store;

namespace {

// Adds one record in a transaction of its own and returns the number it was given, which must be
// read before the next add. EXPECT is used because ASSERT cannot stand in a function that returns
// a value.
template <class R> std::int32_t Add(int file, const R& r) {
    TxBegin();
    EXPECT_EQ(RecAdd(file, r), 0);
    TxCommit();
    return RecLastAddedNumber();
}

// Returns 0 when the record is gone and 1 when it is still in use. The transaction is committed in
// both cases, so a refused delete leaves none open.
int Delete(int number_key, std::int32_t number) {
    TxBegin();
    int rc = DbDeleteMaster(number_key, number);
    TxCommit();
    return rc;
}

} // namespace

TEST_F(DbTest, PlotWithACropStaysWithMessageAndOneWithOnlyMeasuresGoes) {
    OpenNew();
    std::int32_t used = Add(kFilePlot, MakePlot("Belegt"));
    std::int32_t free = Add(kFilePlot, MakePlot("Frei"));
    // This crop is what holds the first plot; the second plot is named by a measure alone, which
    // does not hold it.
    Add(kFileCrop, MakeCrop("Linde", used));
    DbMeasureRemark().clear();
    TxBegin();
    ASSERT_EQ(RecAdd(kFileMeasure, MakeMeasure(kMeasureOtherWork, free, 3), 95), 0);
    TxCommit();

    // Drops the calls recorded so far, so that the count and the indexes below refer to the delete
    // alone.
    rec.calls.clear();
    EXPECT_EQ(Delete(kKeyPlotNumber, used), 1);
    ASSERT_EQ(rec.calls.size(), 3u);
    EXPECT_EQ(rec.calls[0].fn, MessageCall::wait);
    EXPECT_EQ(rec.calls[0].id, kTextCheckPlotInUse);
    // The wait notice must be closed before the box appears, not after it.
    EXPECT_EQ(rec.calls[1].fn, MessageCall::wait_close);
    EXPECT_EQ(rec.calls[2].fn, MessageCall::box);
    EXPECT_EQ(rec.calls[2].id, kTextPlotInUse);
    EXPECT_EQ(NameExists(kKeyPlotName, "Belegt"), 1);

    rec.calls.clear();
    EXPECT_EQ(Delete(kKeyPlotNumber, free), 0);
    EXPECT_TRUE(rec.BoxIds().empty());
    // A wait that was opened and not closed would leave this above 0.
    EXPECT_EQ(rec.waits_open, 0);
    EXPECT_EQ(NameExists(kKeyPlotName, "Frei"), 0);
}

TEST_F(DbTest, CropWithAMeasureStaysSilentlyAndOneWithoutGoes) {
    OpenNew();
    std::int32_t used = Add(kFileCrop, MakeCrop("Mit", 4));
    std::int32_t free = Add(kFileCrop, MakeCrop("Ohne", 4));
    // A measure of a crop numbered just below `free` must not count for it.
    DbMeasureRemark() = "held by an editor";
    TxBegin();
    ASSERT_EQ(RecAdd(kFileMeasure, MakeMeasure(kMeasureOtherWork, 4, used, 1995), 95), 0);
    TxCommit();

    // From here on just the messages of the two deletes are recorded.
    rec.calls.clear();
    EXPECT_EQ(Delete(kKeyCropNumber, used), 1);
    EXPECT_TRUE(rec.BoxIds().empty());
    EXPECT_EQ(rec.Of(MessageCall::wait).size(), 1u);
    EXPECT_EQ(rec.Of(MessageCall::wait)[0].id, kTextCheckCropInUse);
    EXPECT_EQ(rec.waits_open, 0);
    // Looking for measures of the crop must not disturb the shared remark text, or an open editor
    // would lose what it holds.
    EXPECT_EQ(DbMeasureRemark(), "held by an editor");
    Crop c;
    EXPECT_EQ(RecFind(kKeyCropNumber, used, c), 0);

    // The measure still names the crop numbered just below, so this succeeds only if the search
    // stops at the exact number.
    EXPECT_EQ(Delete(kKeyCropNumber, free), 0);
    EXPECT_EQ(RecFind(kKeyCropNumber, free, c), kDbNotFound);
}

// Two crops belong to the group to be deleted and one to another group, so the test sees both that
// the change reaches more than one crop and that it does not reach too far.
TEST_F(DbTest, DeletedGroupLeavesItsCropsWithoutGroupAndOthersAlone) {
    OpenNew();
    std::int32_t gone = Add(kFileGroup, MakeGroup("Koniferen"));
    std::int32_t kept = Add(kFileGroup, MakeGroup("Rosen"));
    std::int32_t a = Add(kFileCrop, MakeCrop("Fichte", 4, 2020, gone));
    std::int32_t b = Add(kFileCrop, MakeCrop("Kiefer", 4, 2020, gone));
    std::int32_t r = Add(kFileCrop, MakeCrop("Rambler", 4, 2020, kept));

    EXPECT_EQ(Delete(kKeyGroupNumber, gone), 0);
    CropGroup g;
    EXPECT_EQ(RecFind(kKeyGroupNumber, gone, g), kDbNotFound);
    Crop c;
    for (std::int32_t n : {a, b}) {
        ASSERT_EQ(RecFind(kKeyCropNumber, n, c), 0);
        // Group 0 means no group. The crop itself stays and can still be found by its number.
        EXPECT_EQ(c.group, 0) << c.name;
    }
    ASSERT_EQ(RecFind(kKeyCropNumber, r, c), 0);
    EXPECT_EQ(c.group, kept);
    // The lookup by group must follow the change too; a stale entry would still find a crop under
    // the deleted number.
    EXPECT_EQ(RecFind(kKeyCropGroup, gone, c), kDbNotFound);
}

TEST_F(DbTest, FertiliserAndAgentGoWithoutCheck) {
    OpenNew();
    std::int32_t f = Add(kFileFertiliser, MakeFertiliser("Kali"));
    std::int32_t a = Add(kFileAgent, MakeAgent("Spritzmittel"));
    Measure m = MakeMeasure(kMeasureFertilising, 4, 3);
    // The measure names the fertiliser by number and also carries a copy of its name. The number
    // does not hold the fertiliser back, unlike a crop that names a plot.
    BlockSet(m, fertilising::fertiliser, f);
    BlockSet(m, fertilising::fertiliser_name, "Kali");
    TxBegin();
    ASSERT_EQ(RecAdd(kFileMeasure, m, 99), 0);
    TxCommit();
    EXPECT_EQ(Delete(kKeyFertiliserNumber, f), 0);
    EXPECT_EQ(Delete(kKeyAgentNumber, a), 0);
    EXPECT_EQ(NameExists(kKeyFertiliserName, "Kali"), 0);
    EXPECT_EQ(NameExists(kKeyAgentName, "Spritzmittel"), 0);
    // The measure keeps its copy.
    Measure r;
    ASSERT_EQ(RecFirst(kFileMeasure, kKeyMeasureNumber, r), 0);
    EXPECT_EQ(BlockGet(r, fertilising::fertiliser_name), "Kali");
}

TEST_F(DbTest, DeletingAMissingRecordIsFatal) {
    // In this style the child runs the test program again up to the death statement instead of
    // going on from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenNew();
    // The boxes are sent to standard error because the pattern is matched against what the child
    // writes there. The dot in "L.schen" takes the single code page 850 byte of the umlaut, and
    // [46] takes one digit, 4 or 6.
    EXPECT_EXIT(
        {
            MessagesInstall(&kBoxesToStderr);
            TxBegin();
            RecDelete(kKeyCropNumber, 77);
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Fehler 101 beim L.schen in Datei [46]\n");
}

namespace {

// Reads of the database file fail once the switch is on.
bool g_fail_reads = false;
// Errors are reported as a negative errno value in the result. While the switch is off the call
// goes on to the normal function, so the database can be set up first.
ssize_t FailingPread(void* ctx, int fd, void* buf, size_t n, uint64_t off) {
    if (g_fail_reads) return -EIO;
    return st::posix_io().pread(ctx, fd, buf, n, off);
}
bool g_fail_syncs = false;
// Works like FailingPread, with a switch of its own, so a test can let reads succeed and make just
// the sync fail.
int FailingSync(void* ctx, int fd) {
    if (g_fail_syncs) return -EIO;
    return st::posix_io().sync(ctx, fd);
}
// Copies the normal functions and replaces two of them. The table is static because set_io is
// given its address, which must stay valid after this function returns.
const st::IoOps& FailingIo() {
    static st::IoOps ops = [] {
        st::IoOps o = st::posix_io();
        o.pread = FailingPread;
        o.sync = FailingSync;
        return o;
    }();
    return ops;
}

} // namespace

TEST_F(DbTest, StoreReadErrorEndsWithItsTextAndStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The steps run in the child, so the replaced functions do not reach other tests. The database
    // is closed and opened again after the adds, so that the last crop has to be read from the
    // file. Only then are the boxes redirected and the switch turned on: failing earlier would end
    // the child during the open.
    EXPECT_EXIT(
        {
            st::set_io(&FailingIo());
            OpenNew();
            // Enough crops that the last one lies on pages the open does not read.
            TxBegin();
            for (int i = 0; i < 300; ++i) {
                Crop c = MakeCrop("Ahorn " + std::to_string(i), 4);
                // Makes each record long: 300 crops carry 24000 bytes in this field alone, which
                // spreads them over many pages.
                c.method = std::string(80, 'm');
                RecAdd(kFileCrop, c);
            }
            TxCommit();
            std::int32_t last = RecLastAddedNumber();
            DbClose();
            DbReset();
            DbInitialise();
            DbOpen("");
            MessagesInstall(&kBoxesToStderr);
            g_fail_reads = true;
            Crop c;
            RecFind(kKeyCropNumber, last, c);
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Fehler 600 beim Lesen von Datei [4-8]\n");
}

TEST_F(DbTest, FailedCommitEndsTheProgramInsteadOfReportingSuccess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The sync fails only after the database has been created. If TxCommit came back, the child
    // would print the last line and leave the block without exiting, which fails the test. The
    // pattern accepts any error number, and the dot in "Ver.ndern" takes the byte of the umlaut.
    EXPECT_EXIT(
        {
            st::set_io(&FailingIo());
            OpenNew();
            MessagesInstall(&kBoxesToStderr);
            g_fail_syncs = true;
            TxBegin();
            RecAdd(kFilePlot, MakePlot("Nie"));
            TxCommit();
            std::fprintf(stderr, "commit reported as done\n");
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Fehler [0-9]+ beim Ver.ndern in Datei");
}
