// One database, one user, its log beside it: a second process refused while the first has the
// database open, recovery from any working directory and only onto the file it logged, a
// flagged database rebuilt when its log is gone, the new host's resource chain head, read-only
// opens, and the status log naming the file that failed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "store/bytes.h"
#include "store/check.h"
#include "store/internal.h"
#include "store/rebuild.h"
#include "store/status_log.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

namespace fs = std::filesystem;

// Used to search CTSTATUS.FCS for a message; the whole file is read afresh on each call, so text
// the store wrote just before is looked at too.
std::string text_of(const std::string& path) {
    auto b = file_bytes(path);
    return std::string(b.begin(), b.end());
}

// Reads the whole file, changes the bytes in memory and writes everything back. The bound check
// keeps a patch from growing the file: at + n may equal the size but not pass it. A failed ASSERT
// returns from this helper alone, and the calling test goes on.
void poke(const std::string& path, uint64_t at, const void* bytes, size_t n) {
    auto b = file_bytes(path);
    ASSERT_LE(at + n, b.size());
    std::memcpy(b.data() + at, bytes, n);
    put_bytes(path, b);
}

// One of the three names is enough for true, so a false result means that the log and both start
// files are gone.
bool has_own_files(const std::string& dir) {
    for (const char* n : {"L0000001.FCS", "S0000000.FCS", "S0000001.FCS"})
        if (fs::exists(dir + "/" + n)) return true;
    return false;
}

// Adds `rows` records named prefix0, prefix1 ... to set A, one transaction each.
void add_rows(st::Store& s, Model& m, const std::string& prefix, int rows) {
    // Each row is a transaction of its own, so a crash after n rows leaves n commits for recovery
    // to count. The model gets a row after its commit has gone through; a failed step ends the
    // loop with the model still at the last committed row. Batches added to one database need
    // different prefixes, because the model is keyed by the name.
    for (int i = 0; i < rows; ++i) {
        std::string name = prefix + std::to_string(i);
        auto rec = make_record(uint32_t(i), 0, name, 20);
        ASSERT_EQ(st::begin_transaction(s), 0);
        ASSERT_EQ(st::add_record(s, kSetA, rec.data(), rec.size()), 0);
        ASSERT_EQ(st::commit_transaction(s), 0);
        m[kSetA][name] = Row{uint32_t(i), rec.size()};
    }
}

// Ends with a shutdown, so the tests start from a database that was closed properly, and whatever
// log they find later comes from their own sessions.
void fresh(const std::string& dir, Model* m, int rows) {
    Db db(dir);
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    add_rows(db.s, *m, "FIRST", rows);
    ASSERT_EQ(st::shutdown(db.s), 0);
}

// Runs `work` in a child that has the database open, then ends the child without closing
// anything, as a crash does. The child's status is returned (0: work went through).
int crash_after(const std::string& dir, const std::function<void(Db&)>& work) {
    // The child works on a copy of the parent's memory. Whatever `work` adds to a Model is lost
    // with the child, so a caller that expects the new rows after recovery has to put them into
    // its own model again.
    pid_t pid = fork();
    if (pid == 0) {
        Db db(dir);
        if (db.init() || db.open()) _exit(3);
        work(db);
        // _exit runs no destructors, so neither Db nor Store gets a chance to close or write
        // anything. Failed assertions inside `work` would otherwise stay unseen in the parent;
        // status 4 carries them over, while 3 means that the database did not open.
        _exit(::testing::Test::HasFailure() ? 4 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 100 stands for a child ended by a signal, a value the child's own exits above do not use.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

// A child that holds the database open (read-only or for writing) until told to end.
struct Holder {
    pid_t pid = -1;
    // Write end of the pipe on which the child waits; a byte sent here, or closing it, lets the
    // child go on to its shutdown.
    int to_child = -1;
    // Two pipes keep parent and child in step: `up` brings the child's answer, 'y' or 'n', and
    // `down` takes the signal to end. The constructor returns after the answer has been read, so
    // by then the database is held and a test needs no waiting time before it tries a second open.
    explicit Holder(const std::string& dir, bool read_only) {
        int up[2], down[2];
        EXPECT_EQ(pipe(up), 0);
        EXPECT_EQ(pipe(down), 0);
        pid = fork();
        if (pid == 0) {
            // The child gives up the ends it does not use. If it kept down[1], its own copy would
            // hold the pipe open and the read below could not see end of file when the parent goes
            // away.
            close(up[0]);
            close(down[1]);
            Db db(dir);
            db.s.read_only = read_only;
            char ok = db.init() == 0 && db.open() == 0 ? 'y' : 'n';
            if (write(up[1], &ok, 1) != 1) _exit(2);
            char c;
            // Blocks while the database stays open. End of file returns 0 and counts as the signal
            // too; a read error alone leads to status 2.
            if (read(down[0], &c, 1) < 0) _exit(2);
            // Leaves by _exit so that the child does not return from the constructor and run the
            // rest of the test a second time.
            _exit(st::shutdown(db.s) == 0 ? 0 : 1);
        }
        // Must come before the read from `up`: with the parent's copy of the write end still open,
        // a child that died without answering would leave that read waiting for ever instead of
        // returning 0.
        close(up[1]);
        close(down[0]);
        to_child = down[1];
        char ok = 0;
        EXPECT_EQ(read(up[0], &ok, 1), 1);
        EXPECT_EQ(ok, 'y') << "the holder could not open the database";
        close(up[0]);
    }
    // To be called once for each holder, as there is no destructor that does it. Waiting for the
    // child makes sure that the database has been released on return; 0 means its shutdown
    // succeeded.
    int end() {
        char c = 'x';
        EXPECT_EQ(write(to_child, &c, 1), 1);
        close(to_child);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    }
};

// Changes the working directory of the whole process for one scope. Declare it ahead of the stores
// that depend on it, since objects are destroyed in reverse order and these then close before the
// directory changes back.
struct Cwd {
    std::string old;
    explicit Cwd(const std::string& to) {
        char b[PATH_MAX];
        // If the old directory cannot be read, "." makes the destructor's chdir stay where it is.
        old = getcwd(b, sizeof b) ? b : ".";
        EXPECT_EQ(chdir(to.c_str()), 0);
    }
    ~Cwd() { EXPECT_EQ(chdir(old.c_str()), 0); }
};

// --- one user at a time --------------------------------------------------------------------

TEST(SingleUser, SecondUserRefusedWhileTheFirstHasTheDatabaseAndNothingChanges) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 5);
    struct Case {
        const char* name;
        bool holder_read_only;
        bool second_read_only;
    } cases[] = {{"writer, then writer", false, false},
                 {"writer, then reader", false, true},
                 {"reader, then writer", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the holder starts, so the comparison further down covers the holder's own
        // opening as well as the refused one.
        auto before = snapshot_dir(d.path(), "gartling.dat");
        Holder holder(d.path(), c.holder_read_only);
        Db second(d.path());
        second.s.read_only = c.second_read_only;
        // Initialising does not touch the database yet and must succeed; the refusal belongs to
        // the opening of the container.
        ASSERT_EQ(second.init(), 0);
        EXPECT_EQ(st::open_container(second.s, kContainer, second.container(), 0x232),
                  st::kErrInUse);
        EXPECT_EQ(second.s.last_error, st::kErrInUse);
        // Left out for a holder that reads, because readers do not exclude each other and the
        // check would be let in.
        if (!c.holder_read_only) { // the checker is a reader as well
            st::CheckResult res;
            EXPECT_EQ(st::check_file(second.container(), &res), st::kErrInUse);
        }
        EXPECT_EQ(snapshot_dir(d.path(), "gartling.dat"), before);
        // Says something for the reading holder alone: it must have created no log or start file.
        // A writer has its log there, and the condition is false for it whatever exists.
        EXPECT_FALSE(has_own_files(d.path()) && c.holder_read_only);
        EXPECT_EQ(holder.end(), 0);
    }
    // Two readers at once are fine, and the first user's records are all there.
    Holder reader(d.path(), true);
    Db db(d.path());
    db.s.read_only = true;
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.open(), 0);
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_EQ(reader.end(), 0);
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
}

TEST(SingleUser, AStoreInTheSameProcessIsRefusedToo) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 3);
    // Both stores live in one process here. Locks made with fcntl belong to the process and do not
    // conflict inside it, so the test with a forked holder does not cover this case.
    Db first(d.path());
    ASSERT_EQ(first.init(), 0);
    ASSERT_EQ(first.open(), 0);
    Db second(d.path());
    ASSERT_EQ(second.init(), 0);
    EXPECT_EQ(second.open(), st::kErrInUse);
    add_rows(first.s, m, "MORE", 3); // the first goes on undisturbed
    ASSERT_EQ(st::shutdown(first.s), 0);
    // The same store object that was refused is used again: a refusal must leave nothing behind
    // that hinders a later open.
    ASSERT_EQ(second.open(), 0);
    expect_matches(second.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(second.s), 0);
}

TEST(SingleUser, TheErrorsTheUserMustActOnHaveTextsOfTheirOwn) {
    // The texts are compared with each other and not with fixed wording, so they can be reworded
    // as long as they stay different.
    EXPECT_STRNE(st::error_text(st::kErrInUse), st::error_text(st::kErrLogForeign));
    EXPECT_STRNE(st::error_text(st::kErrInUse), st::error_text(999));
}

// --- the log beside the database -----------------------------------------------------------

TEST(LogBeside, CrashRecoveredFromAnotherWorkingDirectory) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 2);
    fs::create_directories(d.file("one"));
    fs::create_directories(d.file("two"));
    // The child fills its own copy of this model, and the loop after waitpid repeats the four rows
    // here. Names, numbers and the length argument 20 have to agree with add_rows.
    Model after = m;
    pid_t pid = fork();
    if (pid == 0) {
        // Every step has its own exit status from 2 to 5, but the parent asks for 0 alone.
        if (chdir(d.file("one").c_str()) != 0) _exit(2);
        st::Store s; // status log in the working directory, as the program has it
        if (st::initialise(s)) _exit(3);
        Db db(d.path());
        if (st::open_container(s, kContainer, db.container(), 0x232) ||
            st::open_set(s, member_def(d.path(), kSetA, "alpha.dat")))
            _exit(4);
        add_rows(s, after, "LATE", 4);
        _exit(::testing::Test::HasFailure() ? 5 : 0); // crash: nothing closed
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 4; ++i) {
        auto rec = make_record(uint32_t(i), 0, "LATE" + std::to_string(i), 20);
        after[kSetA]["LATE" + std::to_string(i)] = Row{uint32_t(i), rec.size()};
    }
    // The log and start files are beside the database, none in the working directory.
    EXPECT_TRUE(fs::exists(d.file("L0000001.FCS")));
    // The status log follows the working directory, while the log and start files follow the
    // database; otherwise a start from another directory would not find them.
    EXPECT_FALSE(fs::exists(d.file("one/L0000001.FCS")));
    {
        Cwd cwd(d.file("two"));
        st::Store s;
        ASSERT_EQ(st::initialise(s), 0);
        Db db(d.path());
        ASSERT_EQ(st::open_container(s, kContainer, db.container(), 0x232), 0);
        ASSERT_EQ(st::open_set(s, member_def(d.path(), kSetA, "alpha.dat")), 0);
        ASSERT_EQ(st::open_set(s, member_def(d.path(), kSetB, "beta.dat")), 0);
        // One for each LATE row, as add_rows commits them singly. The two FIRST rows were closed
        // properly before and are not counted.
        EXPECT_EQ(st::txn_stats(s).recovered_transactions, 4u);
        expect_matches(s, kSetA, after[kSetA]);
        ASSERT_EQ(st::shutdown(s), 0);
        EXPECT_NE(text_of(d.file("two/CTSTATUS.FCS")).find("Automatic recovery completed"),
                  std::string::npos);
    }
    // After recovery and a proper shutdown the log has served its purpose, and none of the three
    // files may remain.
    EXPECT_FALSE(has_own_files(d.path()));
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
}

TEST(LogBeside, TwoDatabasesUsedFromOneDirectoryKeepTheirOwnLogs) {
    TempDir d;
    Model m1, m2;
    fs::create_directories(d.file("a"));
    fs::create_directories(d.file("b"));
    fresh(d.file("a"), &m1, 2);
    fresh(d.file("b"), &m2, 3);
    ASSERT_EQ(crash_after(d.file("a"), [&](Db& db) { add_rows(db.s, m1, "A", 2); }), 0);
    auto own = snapshot_dir(d.file("a"), "L0000001.FCS");
    // Without this the comparison at the end could hold between two empty snapshots and prove
    // nothing.
    ASSERT_EQ(own.size(), 1u);
    // Using the other database (from the same working directory) leaves the log alone.
    Db other(d.file("b"));
    ASSERT_EQ(other.init(), 0);
    ASSERT_EQ(other.open(), 0);
    add_rows(other.s, m2, "B", 2);
    ASSERT_EQ(st::shutdown(other.s), 0);
    EXPECT_EQ(snapshot_dir(d.file("a"), "L0000001.FCS"), own);
}

// --- replay only onto the logged file ------------------------------------------------------

TEST(LogIdentity, ACopyPutInPlaceIsNeitherReplayedOntoNorIsTheLogTouched) {
    struct Case {
        const char* name;
        bool new_inode; // renamed into place, or copied over the file
    } cases[] = {{"copied over the file", false}, {"renamed into place", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir d;
        Model m;
        fresh(d.path(), &m, 3);
        // The copy is a complete, properly closed database. Nothing inside it is damaged, so the
        // refusal has to come from comparing it with what the log says about its file.
        std::vector<uint8_t> older = file_bytes(d.file("gartling.dat"));
        {
            Db db(d.path()); // a later clean session: the copy is older than what the log follows
            ASSERT_EQ(db.init(), 0);
            ASSERT_EQ(db.open(), 0);
            add_rows(db.s, m, "SECOND", 3);
            ASSERT_EQ(st::shutdown(db.s), 0);
        }
        // Leaves three commits in a log that follows the newer state. Replayed onto the older
        // copy, its pages would mix two states of the database.
        ASSERT_EQ(crash_after(d.path(), [&](Db& db) { add_rows(db.s, m, "LOST", 3); }), 0);
        auto own = snapshot_dir(d.path(), "L0000001.FCS");
        auto s0 = snapshot_dir(d.path(), "S0000000.FCS"), s1 = snapshot_dir(d.path(), "S0000001.FCS");
        // The two ways differ in whether the name leads to a new inode. The refusal must come in
        // both, so an inode number by itself is not enough to recognise the logged file.
        if (c.new_inode) {
            put_bytes(d.file("copy.tmp"), older);
            fs::rename(d.file("copy.tmp"), d.file("gartling.dat"));
        } else {
            put_bytes(d.file("gartling.dat"), older);
        }
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        // Refusing must come before any write: the copy, the log and both start files are compared
        // byte for byte below, so that the right file can still be put back and recovered.
        EXPECT_EQ(db.open(), st::kErrLogForeign);
        EXPECT_EQ(file_bytes(d.file("gartling.dat")), older);
        EXPECT_EQ(snapshot_dir(d.path(), "L0000001.FCS"), own);
        EXPECT_EQ(snapshot_dir(d.path(), "S0000000.FCS"), s0);
        EXPECT_EQ(snapshot_dir(d.path(), "S0000001.FCS"), s1);
        EXPECT_NE(text_of(d.file("CTSTATUS.FCS")).find("belongs to another file"),
                  std::string::npos);
        // A second try refuses again; nothing was recovered halfway.
        EXPECT_EQ(db.open(), st::kErrLogForeign);
        EXPECT_EQ(file_bytes(d.file("gartling.dat")), older);
    }
}

TEST(LogIdentity, ARemovedFileStopsRecoveryAndTheLogStays) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 2);
    ASSERT_EQ(crash_after(d.path(), [&](Db& db) { add_rows(db.s, m, "X", 2); }), 0);
    auto own = snapshot_dir(d.path(), "L0000001.FCS");
    fs::remove(d.file("gartling.dat"));
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    // Creating is tried, since there is no file to open. A new file under the old name would be
    // foreign to the log just the same, so none may appear.
    EXPECT_EQ(db.create(), st::kErrLogForeign);
    EXPECT_FALSE(fs::exists(d.file("gartling.dat")));
    EXPECT_EQ(snapshot_dir(d.path(), "L0000001.FCS"), own);
}

// --- rebuild without the log ---------------------------------------------------------------

TEST(LogLost, AFlaggedDatabaseIsRebuiltAndKeepsWhatReachedItsFile) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 4);
    // The child's commits reach its log; their pages wait for a checkpoint that never comes,
    // and only the update flags go to the file at once. With the log lost, the file holds the
    // last checkpoint's state, flagged: the rebuild keeps that (the child's model is its own).
    ASSERT_EQ(crash_after(d.path(), [&](Db& db) { add_rows(db.s, m, "AFTER", 6); }), 0);
    for (const char* n : {"L0000001.FCS", "S0000000.FCS", "S0000001.FCS"})
        fs::remove(d.file(n));
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    // The container opens although its log is gone; the refusal comes from the set that was in
    // update. Compare the damaged host further down, where this call itself fails.
    ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
    for (auto [set, member] : {std::pair{kSetA, "alpha.dat"}, std::pair{kSetB, "beta.dat"}}) {
        auto def = member_def(d.path(), set, member);
        // Set A must be flagged, as the child changed it. Nothing is asked of set B's result
        // beyond success or kErrNotClosed, and it is rebuilt in the second case.
        int r = st::open_set(db.s, def);
        if (set == kSetA) {
            EXPECT_EQ(r, st::kErrNotClosed); // the set the child changed
        }
        if (r == st::kErrNotClosed) {
            ASSERT_EQ(st::rebuild_set(db.s, def), 0);
            r = st::open_set(db.s, def);
        }
        ASSERT_EQ(r, 0) << member;
    }
    // The model still holds the four FIRST rows, because the AFTER rows went into the child's copy
    // of it.
    expect_matches(db.s, kSetA, m[kSetA]);
    expect_matches(db.s, kSetB, m[kSetB]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    // A fresh store opens everything without a rebuild, which shows that no flag was left behind.
    Db again(d.path());
    ASSERT_EQ(again.init(), 0);
    EXPECT_EQ(again.open(), 0);
}

TEST(LogLost, ADamagedHostIsNotClearedAndStaysFlagged) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 4);
    ASSERT_EQ(crash_after(d.path(), [&](Db& db) { add_rows(db.s, m, "AFTER", 2); }), 0);
    for (const char* n : {"L0000001.FCS", "S0000000.FCS", "S0000001.FCS"})
        fs::remove(d.file(n));
    // The host's logical end pointing behind the last record: the record walk stops short.
    auto b = file_bytes(d.file("gartling.dat"));
    // Moves the end stored at offset 8 back by 40 bytes, through get32 and put32 so that the byte
    // order of the file is kept.
    uint32_t end = st::get32(b.data() + 8);
    uint8_t shorter[4];
    st::put32(shorter, end - 40);
    poke(d.file("gartling.dat"), 8, shorter, 4);
    // Read after the damage was done: the comparison below then shows that the refused open wrote
    // nothing, the update flag included.
    auto damaged = file_bytes(d.file("gartling.dat"));
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    EXPECT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), st::kErrNotClosed);
    EXPECT_EQ(file_bytes(d.file("gartling.dat")), damaged);
    EXPECT_NE(text_of(d.file("CTSTATUS.FCS")).find("no log to recover"), std::string::npos);
}

TEST(LogLost, StaleSortFilesAreRemovedByTheNextRebuild) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 3);
    std::string stale = d.file(st::sort_file_name(0x123456789a));
    put_bytes(stale, std::vector<uint8_t>(1000, 7));
    // Begins with "sw" like a sort file but does not have the rest of the form, so clearing away
    // stale files by the first two letters would wrongly take it.
    put_bytes(d.file("sw-not-ours.txt"), {1});
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
    st::RebuildOptions opt;
    opt.sort_memory = 64; // through the sort file
    ASSERT_EQ(st::rebuild_set(db.s, member_def(d.path(), kSetA, "alpha.dat"), ".dat", ".idx", &opt),
              0);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(d.file("sw-not-ours.txt")));
    for (auto& e : fs::directory_iterator(d.path())) {
        std::string n = e.path().filename().string();
        // Form of a sort file name: "sw", six characters, a dot, two more, 11 in all as in
        // swabcdef.12. The size is tested first and keeps n[8] inside the string. This covers the
        // rebuild's own sort file as well as the stale one.
        EXPECT_FALSE(n.size() == 11 && n.rfind("sw", 0) == 0 && n[8] == '.') << n;
    }
}

// --- the host's resource chain head --------------------------------------------------------

TEST(HostResources, ANewHostHasItsChainHeadBehindTheDirectoryRecord) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 1);
    auto b = file_bytes(d.file("gartling.dat"));
    // Keeps the two-byte read at 786 below inside the buffer.
    ASSERT_GE(b.size(), 1024u);
    EXPECT_EQ(st::get32(b.data() + 12), 786u); // 512 + 18 + 128 + 128
    EXPECT_EQ(st::get16(b.data() + 786), uint16_t(st::kMarkResource));
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    // A host written without the head (earlier builds) opens and checks as well.
    uint8_t zero[4] = {};
    // Clears the pointer at offset 12 and leaves the head itself in place, so the host looks as if
    // it had no chain.
    poke(d.file("gartling.dat"), 12, zero, 4);
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.open(), 0);
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
}

// --- read-only opens -----------------------------------------------------------------------

struct WriteWatch {
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    int writable_opens = 0, writes = 0;
    // Starts from a full copy of the posix table, so calls not replaced here go straight through.
    // set_io gets a pointer to `ops`, and ctx points to this object: it has to stay at its address
    // and outlive the stores that use it.
    WriteWatch() {
        ops = st::posix_io();
        ops.ctx = this;
        ops.open = [](void* ctx, const char* path, int flags) -> int {
            // Counts the request before it is carried out, so an attempt to open for writing shows
            // up even if it fails.
            if (!(flags & st::kIoReadOnly)) static_cast<WriteWatch*>(ctx)->writable_opens++;
            return st::posix_io().open(nullptr, path, flags);
        };
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            static_cast<WriteWatch*>(ctx)->writes++;
            return st::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        previous = st::set_io(&ops);
    }
    ~WriteWatch() { st::set_io(previous); }
};

TEST(ReadOnly, AReadOnlyStoreReadsAndChecksWithoutOpeningAnythingForWriting) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 5);
    auto before = file_bytes(d.file("gartling.dat"));
    // Installed after the database has been built, which keeps the writes of the set-up out of the
    // counts.
    WriteWatch watch;
    {
        st::Store s;
        s.read_only = true;
        st::InitParams p;
        p.dir = d.path();
        ASSERT_EQ(st::initialise(s, p), 0);
        ASSERT_EQ(st::open_container(s, kContainer, d.file("gartling.dat"), 0x232), 0);
        ASSERT_EQ(st::open_set(s, member_def(d.path(), kSetA, "alpha.dat")), 0);
        expect_matches(s, kSetA, m[kSetA]);
        auto rec = make_record(1, 0, "NO", 3);
        // Both attempts to change something must be refused by the read-only store itself; the
        // counters below show that neither got as far as a write.
        EXPECT_EQ(st::add_record(s, kSetA, rec.data(), rec.size()), st::kErrReadOnly);
        EXPECT_EQ(st::create_container(s, 90, d.file("new.dat"), 4096, 0x232), st::kErrReadOnly);
        ASSERT_EQ(st::shutdown(s), 0);
    }
    // Runs while the watch is still in place, so the checker's openings through this table are
    // counted too.
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    EXPECT_EQ(watch.writable_opens, 0);
    EXPECT_EQ(watch.writes, 0);
    EXPECT_EQ(file_bytes(d.file("gartling.dat")), before);
    EXPECT_FALSE(has_own_files(d.path()));
}

// --- failures named and reported -----------------------------------------------------------

// Fails writes to one file (by name) with ENOSPC, or directory syncs.
struct FileFull {
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    // Compared with the path as an exact string at the moment of opening, so it has to be set
    // before the store opens the file.
    std::string victim;
    // pwrite is given a descriptor and no path; this set remembers which descriptors belong to the
    // victim.
    std::set<int> victim_fds;
    // Both start switched off, so a test can open its database normally and let the failures begin
    // at a chosen step.
    bool armed = false, fail_dir_sync = false;
    FileFull() {
        ops = st::posix_io();
        ops.ctx = this;
        ops.open = [](void* ctx, const char* path, int flags) -> int {
            auto* self = static_cast<FileFull*>(ctx);
            int fd = st::posix_io().open(nullptr, path, flags);
            if (fd >= 0 && self->victim == path) self->victim_fds.insert(fd);
            return fd;
        };
        ops.close = [](void* ctx, int fd) -> int {
            // Forgotten before the close, because the system may give the same number to the next
            // file opened, whose writes would then fail in the victim's place.
            static_cast<FileFull*>(ctx)->victim_fds.erase(fd);
            return st::posix_io().close(nullptr, fd);
        };
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            auto* self = static_cast<FileFull*>(ctx);
            // Errors go back as negative errno values, not as -1 with errno set.
            if (self->armed && self->victim_fds.count(fd)) return -ENOSPC;
            return st::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        ops.sync_dir = [](void* ctx, const char* dir) -> int {
            if (static_cast<FileFull*>(ctx)->fail_dir_sync) return -EIO;
            return st::posix_io().sync_dir(nullptr, dir);
        };
        previous = st::set_io(&ops);
    }
    ~FileFull() { st::set_io(previous); }
};

TEST(Failures, TheStatusLogNamesTheDataFileWhoseWriteFailed) {
    TempDir d;
    Model m;
    fresh(d.path(), &m, 2);
    FileFull full;
    full.victim = d.file("gartling.dat");
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.open(), 0);
    // From here on writes to the database fail while those to the log still succeed, which is what
    // lets the commit below hold.
    full.armed = true;
    auto rec = make_record(9, 0, "FULL", 10);
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
    EXPECT_EQ(st::commit_transaction(db.s), 0); // durable in the log: the commit holds
    // The failed page write comes to light with the next transaction: the store takes no new work
    // after it.
    EXPECT_EQ(st::begin_transaction(db.s), st::kErrLayerFailed);
    std::string log = text_of(d.file("CTSTATUS.FCS"));
    EXPECT_NE(log.find("of " + d.file("gartling.dat") + " failed"), std::string::npos) << log;
    // The log beside the database was written without error and must not be blamed.
    EXPECT_EQ(log.find("L0000001.FCS failed"), std::string::npos) << log;
    st::shutdown(db.s);
    // Has to be off before the second store opens, since recovery writes the logged pages into
    // this very file.
    full.armed = false;
    // Expected although its page write failed: the commit returned 0, so recovery has to bring the
    // record back.
    m[kSetA]["FULL"] = Row{9, rec.size()};
    Db again(d.path());
    ASSERT_EQ(again.init(), 0);
    ASSERT_EQ(again.open(), 0);
    expect_matches(again.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(again.s), 0);
}

TEST(Failures, AFailedDirectorySyncFailsTheCreation) {
    TempDir d;
    FileFull io;
    io.fail_dir_sync = true;
    st::Store s;
    // A new file's name is durable once its directory has been synced. If that fails, the file
    // could vanish in a power loss, so creation may not report success.
    EXPECT_EQ(st::create_container(s, kContainer, d.file("gartling.dat"), 4096, 0x232),
              st::kErrSync);
    st::FileSetDef plain;
    plain.name = d.file("plain");
    plain.file_number = 60;
    plain.record_length = 8;
    // The same rule for a set with files of its own outside a container.
    EXPECT_EQ(st::create_set(s, plain), st::kErrSync);
    st::close_all(s);
}

TEST(Failures, AStatusLogThatCannotBeWrittenIsReportedOnStandardError) {
    // In this style the death test's child runs the test program again from its start, instead of
    // continuing from a fork in the middle of the test.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir d;
    // The pattern is matched against standard error alone, so the line printed to standard output
    // cannot satisfy it; the exit status must be 10 as well.
    EXPECT_EXIT(
        {
            st::own_files_dir(d.file("missing/dir"));
            std::printf("data on standard output\n");
            st::status_log("anything");
        },
        ::testing::ExitedWithCode(10), "status log failure: ");
}

// The program's hook gives the terminal back before the end; it gets the text to write.
TEST(Failures, AStatusLogFailureRunsTheFatalHookWithItsText) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TempDir d;
    // The bar is escaped because a plain one means "or" in the pattern, and "terminal restored" by
    // itself would then be enough. Hook and statement run in the child, so the hook does not stay
    // set for later tests.
    EXPECT_EXIT(
        {
            st::own_files_dir(d.file("missing/dir"));
            st::set_fatal_hook(
                [](void*, const std::string& text) {
                    // Prints the text it was given directly behind the bar; the match thus shows
                    // that the hook received the whole message, from its leading newline on.
                    std::fprintf(stderr, "terminal restored|%s", text.c_str());
                },
                nullptr);
            st::status_log("anything");
        },
        ::testing::ExitedWithCode(10), "terminal restored\\|\nstatus log failure: ");
}

} // namespace
} // namespace txntest
