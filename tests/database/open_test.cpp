// Opening the database: creation on the first start, the refusal, the identification check,
// DOS-era names, damaged containers.
#include "db_fixture.h"

#include "records/paths.h"
#include "records/filesets.h"
#include "store/store.h"

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;
namespace st = gartling::store;

namespace {

// A database made of the program's six member sets whose plot member carries `ident` as its
// first resource (none when empty).
void MakeForeignDatabase(const fs::path& dir, std::string_view ident) {
    fs::create_directories(dir);
    std::string prefix = dir.string() + "/";
    st::Store s;
    // A failed ASSERT leaves only this helper; the calling test goes on with whatever was made so
    // far.
    ASSERT_EQ(st::create_container(s, kFileContainer, ContainerPath(prefix), kContainerGrowth,
                                   kContainerModeBits),
              0);
    for (int file : kMemberSetOrder) {
        ASSERT_EQ(st::create_set(s, MemberSet(file, prefix)), 0);
        // An empty `ident` leaves the plot member without any resource, which is the first case of
        // the refusal test below.
        if (file == kFilePlot && !ident.empty()) {
            auto bytes = IdentificationResource(ident);
            ASSERT_EQ(st::add_resource(s, kFilePlot, bytes.data(), bytes.size()), 0);
        }
    }
    // The container must be released before the test calls DbOpen: while another store has it
    // open, the open fails with the in-use text and not at the identification check.
    ASSERT_EQ(st::close_all(s), 0);
}

// Reads through the store of the records layer, so the database must be open. The text begins at
// byte 12 and runs to the first zero; "NB!GARTLING" lies in bytes 12 to 22. The zero fill ends the
// string when the resource is shorter than the area.
std::string FirstResourceText() {
    std::vector<std::uint8_t> area(kIdentArea, 0);
    EXPECT_EQ(st::read_first_app_resource(DbStore(), kFilePlot, area.data(), area.size()), 0);
    return std::string(reinterpret_cast<const char*>(area.data()) + 12);
}

} // namespace

TEST_F(DbTest, FirstStartAsksThenCreatesContainerMembersAndIdentification) {
    OpenNew();
    // The whole list is compared, so a second box would fail too. ASSERT, because the next line
    // takes the front of the recorded calls and needs at least one.
    ASSERT_EQ(rec.BoxIds(), std::vector<int>{kTextCreateQuestion});
    EXPECT_EQ(rec.calls.front().kind, kBoxYesNo);
    EXPECT_TRUE(fs::is_regular_file(Dir() / "daten" / "gartling.dat"));
    EXPECT_TRUE(fs::is_directory(Dir() / "Backup"));
    EXPECT_EQ(DbDirectory(), "daten/");
    EXPECT_EQ(FirstResourceText(), "NB!GARTLING");

    // The status line named the container and then each data member in order.
    std::vector<std::string> expected = {
        "daten/gartling.dat",         "daten/gartling.dat!gartling", "daten/gartling.dat!kulturen",
        "daten/gartling.dat!kultgrp", "daten/gartling.dat!duenger",  "daten/gartling.dat!mittel",
        "daten/gartling.dat!massnm"};
    // Seven texts, container first. A missing, additional or reordered line fails the comparison.
    EXPECT_EQ(rec.StatusTexts(), expected);

    // A second start opens what the first created, without asking.
    rec.calls.clear();
    // The recorder was emptied just before, so the boxes checked next can come only from this
    // second start.
    Reopen();
    EXPECT_TRUE(rec.BoxIds().empty());
    EXPECT_EQ(FirstResourceText(), "NB!GARTLING");
    Plot p;
    // The identification is a resource of the plot member, not a record, so a new database still
    // has no first plot.
    EXPECT_EQ(RecFirst(kFilePlot, kKeyPlotName, p), kDbNotFound);
}

TEST_F(DbTest, DirectoryArgumentGetsOneSeparator) {
    fs::create_directory(Dir() / "D1");
    fs::create_directory(Dir() / "D2");
    // "D1" must become "D1/", while "D2/" must stay as it is and not become "D2//".
    for (const char* arg : {"D1", "D2/"}) {
        DbReset();
        // The answer has to be waiting before DbOpen: the directory exists but holds no container,
        // so the creation question comes up.
        rec.Answer(kButtonYes);
        DbInitialise();
        DbOpen(arg);
        std::string name = arg;
        if (name.back() != '/') name += '/';
        EXPECT_EQ(DbDirectory(), name);
        EXPECT_TRUE(fs::is_regular_file(Dir() / name / "gartling.dat")) << arg;
        DbClose();
    }
    // A given directory takes the place of the default one, so nothing may appear under "daten".
    EXPECT_FALSE(fs::exists(Dir() / "daten"));
}

TEST_F(DbTest, DosEraNamesOpenAsTheyAre) {
    OpenNew();
    Plot p = MakePlot("Quartier 7");
    TxBegin();
    ASSERT_EQ(RecAdd(kFilePlot, p), 0);
    TxCommit();
    DbClose();
    // The file is renamed while its directory still has the old name; the other way round this
    // path would no longer exist. The database was closed before.
    fs::rename(Dir() / "daten" / "gartling.dat", Dir() / "daten" / "GARTLING.DAT");
    fs::rename(Dir() / "daten", Dir() / "DATEN");
    rec.calls.clear();
    Reopen();
    EXPECT_TRUE(rec.BoxIds().empty()); // found, so not created anew
    EXPECT_EQ(DbDirectory(), "DATEN/");
    ASSERT_EQ(RecFirst(kFilePlot, kKeyPlotName, p), 0);
    EXPECT_EQ(p.name, "Quartier 7");
    // An open that missed the upper-case name would have put a second, empty container here.
    EXPECT_FALSE(fs::exists(Dir() / "DATEN" / "gartling.dat"));
}

TEST_F(DbTest, DecliningToCreateEndsWithStatus255AndCreatesNothing) {
    // Forked, so that the child works in this test's directory.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The block runs in a child process, so the exit inside DbOpen does not end the test run. What
    // the child records in `rec` is lost to this process; the exit status, standard error and the
    // files on disk are what can be checked.
    EXPECT_EXIT(
        {
            rec.Answer(kButtonNo);
            DbInitialise();
            DbOpen("");
        },
        ::testing::ExitedWithCode(255), "");
    EXPECT_FALSE(fs::exists(Dir() / "daten" / "gartling.dat"));
}

TEST_F(DbTest, ForeignDatabaseIsRefusedWithWrongFileType) {
    // In this style the child starts the test program anew and runs this test from its beginning
    // up to the EXPECT_EXIT, so it builds its own foreign database before opening it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // No identification, another text, and the right text with one letter more: "NB!GARTLINGX"
    // shows that a matching beginning is not enough.
    for (const char* ident : {"", "NB!DUENGER", "NB!GARTLINGX"}) {
        fs::remove_all(Dir() / "daten");
        MakeForeignDatabase(Dir() / "daten", ident);
        // Boxes go to standard error here because the pattern is matched against that stream; the
        // recorder could not carry them out of the child.
        EXPECT_EXIT(
            {
                MessagesInstall(&kBoxesToStderr);
                DbInitialise();
                DbOpen("");
            },
            ::testing::ExitedWithCode(1), "box\\(8068\\)")
            << "identification '" << ident << "'";
    }
    // The program's own text is accepted.
    fs::remove_all(Dir() / "daten");
    MakeForeignDatabase(Dir() / "daten", "NB!GARTLING");
    Reopen();
    EXPECT_TRUE(rec.BoxIds().empty());
}

TEST_F(DbTest, DamagedContainerIsAFatalOpenError) {
    GTEST_FLAG_SET(death_test_style, "fast");
    fs::create_directory(Dir() / "daten");
    // The temporary stream is closed at the end of this statement, so all 3000 bytes are in the
    // file before the child opens it.
    std::ofstream(Dir() / "daten" / "gartling.dat") << std::string(3000, 'x');
    // The digits leave the error number open, and the dot stands for the byte of the umlaut. The
    // file exists, so the failure must come from opening, not from creating.
    EXPECT_EXIT(
        {
            MessagesInstall(&kBoxesToStderr);
            DbInitialise();
            DbOpen("");
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Fehler [0-9]+ beim .ffnen von Datei 28");
    // Nothing was written over the file.
    EXPECT_EQ(fs::file_size(Dir() / "daten" / "gartling.dat"), 3000u);
}

TEST_F(DbTest, OpeningTwiceClosesFirst) {
    OpenNew();
    DbOpen("");
    EXPECT_TRUE(DbIsOpen());
    EXPECT_EQ(DbClose(), 0);
    // One close is enough after two opens: opens are not counted.
    EXPECT_FALSE(DbIsOpen());
    EXPECT_EQ(DbClose(), 0); // closed: nothing to do
}

TEST_F(DbTest, UnreadableStartFilesBesideTheDatabaseEndTheOpen) {
    GTEST_FLAG_SET(death_test_style, "fast");
    // Start files that no recovery can read, in the database directory where they belong.
    fs::create_directories(Dir() / "daten");
    std::ofstream(Dir() / "daten" / "S0000000.FCS") << std::string(64, '\x5a');
    std::ofstream(Dir() / "daten" / "S0000001.FCS") << std::string(64, '\x5a');
    // The printed "init 0" must come before the box: DbInitialise still succeeds with these files
    // present, and the failure shows only in DbOpen. `(.|\n)*` spans whatever lines lie between.
    // No container exists yet, so the text may speak of opening or of creating.
    EXPECT_EXIT(
        {
            MessagesInstall(&kBoxesToStderr);
            int rc = DbInitialise();
            std::fprintf(stderr, "init %d\n", rc);
            DbOpen("");
        },
        ::testing::ExitedWithCode(1),
        "init 0\n(.|\n)*box\\(0\\):Fehler 634 beim (.ffnen|Erstellen) von Datei 28");
}

TEST_F(DbTest, ADatabaseAnotherProgramHasOpenIsRefusedInWordsAndLeftAlone) {
    GTEST_FLAG_SET(death_test_style, "fast");
    OpenNew();
    DbClose();
    const fs::path file = Dir() / "daten" / "gartling.dat";
    std::ifstream in(file, std::ios::binary);
    std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    st::Store other; // the other program: its own open of the file holds the lock
    // Taken in the parent before the child runs, and kept until the child has ended, so the
    // child's DbOpen meets a held lock.
    ASSERT_EQ(st::open_container(other, kFileContainer, file.string(), kContainerModeBits), 0);
    EXPECT_EXIT(
        {
            MessagesInstall(&kBoxesToStderr);
            DbInitialise();
            DbOpen("");
        },
        ::testing::ExitedWithCode(1), "box\\(0\\):Datenbank wird von einem anderen Programm");
    // Closed before the second reading, so that the comparison also covers anything the close
    // might write.
    st::close_all(other);
    std::ifstream again(file, std::ios::binary);
    std::string after((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(after, before);
}

// A database that cannot be written is refused at the open, before anything is typed, with its
// own text: neither the file nor its directory may be read-only.
TEST_F(DbTest, ReadOnlyDatabaseIsRefusedAtTheOpen) {
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    // The child repeats the test from the start, including the creation and the change of
    // permissions, before it reaches its DbOpen.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    OpenNew();
    ASSERT_EQ(DbClose(), 0);
    const fs::path dir = Dir() / "daten";
    const fs::path file = dir / "gartling.dat";
    const auto file_mode = fs::status(file).permissions();
    const auto dir_mode = fs::status(dir).permissions();
    const std::uintmax_t size = fs::file_size(file);
    for (const fs::path& locked : {file, dir}) {
        // Only the write bits go. The file can still be found and read, so the refusal is about
        // writing and not about a missing database.
        fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write |
                                    fs::perms::others_write,
                        fs::perm_options::remove);
        EXPECT_EXIT(
            {
                MessagesInstall(&kBoxesToStderr);
                DbInitialise();
                DbOpen("");
            },
            ::testing::ExitedWithCode(1), "box\\(8050\\)")
            << locked;
        // Both modes are put back whichever path was locked. The second round thus has a writable
        // file in a read-only directory, which shows that the directory alone is reason enough to
        // refuse.
        fs::permissions(file, file_mode);
        fs::permissions(dir, dir_mode);
    }
    EXPECT_EQ(fs::file_size(file), size);
    Reopen(); // writable again: opens as before
    EXPECT_TRUE(DbIsOpen());
}
