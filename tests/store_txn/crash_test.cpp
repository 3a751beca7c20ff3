// Crashes: a child process killed at random moments, a simulated power loss that drops every
// unsynced write (and tears the last one), and injected I/O failures. After each, recovery must
// bring back exactly the committed transactions, with a clean structure.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ostream>
#include <string>

#include "store/bytes.h"
#include "store/internal.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

using Clock = std::chrono::steady_clock;

// Interrupts the store in three ways and compares what a reopening brings back with a model kept
// in memory. The transactions come from a seeded generator, so the kill test can work out in the
// parent what its child did, given the seed and the last index sent through a pipe. The power-loss
// and failure tests stay in one process and put a faulty I/O table under the store for the length
// of a block. Afterwards verify() recovers and compares; when the fate of one commit is unknown,
// the state with it or without it is accepted, but nothing in between.
void fresh_database(const std::string& dir) {
    Db db(dir);
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    ASSERT_EQ(st::shutdown(db.s), 0);
}

// Runs random transactions forever, reporting the index of each one after its commit returned.
[[noreturn]] void child(const std::string& dir, Model model, uint32_t seed, int out) {
    Db db(dir);
    // Each step has its own exit code, which the parent prints if the child ends before it is
    // killed. _exit skips the exit handlers and stream buffers inherited from the test process.
    if (db.init()) _exit(2);
    if (db.open()) _exit(3);
    std::mt19937 rng(seed);
    std::vector<Op> ops;
    // Counts aborted transactions too, as continue still reaches ++i. If 0 and 2 commit and 1
    // aborts, the pipe carries 0 and 2, and the parent replays all three to keep its generator in
    // step.
    for (uint32_t i = 0;; ++i) {
        bool commit = random_transaction(rng, model, &ops, 200);
        if (st::begin_transaction(db.s)) _exit(4);
        for (auto& op : ops)
            if (apply_op(db.s, op)) _exit(5);
        if (!commit) {
            if (st::abort_transaction(db.s)) _exit(6);
            continue;
        }
        if (st::commit_transaction(db.s)) _exit(7);
        // Comes after the commit has returned, so an index in the pipe proves a commit. The
        // reverse does not hold: a kill between the two lines leaves a durable commit unreported.
        // Writes this small go into a pipe whole, so the parent does not see half an index.
        if (write(out, &i, sizeof i) != sizeof i) _exit(8);
    }
}

// Opens the database (recovering it) and compares it with the model; "" when equal.
std::string verify(const std::string& dir, const Model& m, bool check_structure) {
    Db db(dir);
    int r = db.init();
    if (r) {
        // When the start fails, the end of the status log goes into the message. The size is
        // compared first because the subtraction is unsigned: 1000 characters start at 400, while
        // 500 start at 0.
        auto log = snapshot_dir(dir, "CTSTATUS.FCS");
        std::string text(log["CTSTATUS.FCS"].begin(), log["CTSTATUS.FCS"].end());
        return "initialise: " + std::to_string(r) + "\n" +
               text.substr(text.size() > 600 ? text.size() - 600 : 0);
    }
    if ((r = db.open()))
        return "open: " + std::to_string(r) + " file " + std::to_string(db.s.last_file);
    for (int set : {kSetA, kSetB}) {
        auto it = m.find(set);
        // A set the model does not mention is compared with an empty one, so rows that should not
        // exist are found as well.
        std::string d =
            differences(db.s, set, it == m.end() ? std::map<std::string, Row>{} : it->second);
        if (!d.empty()) return d;
    }
    // The store is shut down before the structure checker looks at the file.
    if ((r = st::shutdown(db.s))) return "shutdown: " + std::to_string(r);
    if (check_structure) {
        auto p = check_problems(dir + "/gartling.dat");
        if (!p.empty()) return "structure: " + p[0];
    }
    return "";
}

TEST(Crash, KilledAtRandomMomentsKeepsExactlyTheReportedCommits) {
    TempDir d;
    fresh_database(d.path());
    Model model;
    std::mt19937 master(20261222);
    // Bounds the running time, yet at least 200 kills are expected at the end, so a round may take
    // about 225 ms on average before the test fails for slowness.
    const auto deadline = Clock::now() + std::chrono::seconds(45);
    int kills = 0, unreported_present = 0;
    for (int round = 0; round < 220 && Clock::now() < deadline; ++round) {
        // Drawn before the fork, so parent and child both know it. The parent later builds a
        // second generator from it and must call random_transaction with the same limit of 200, or
        // the replay would part from what the child did.
        uint32_t seed = master();
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            child(d.path(), model, seed, fds[1]);
        }
        // The parent must give up its own writing end; while it stayed open, the read loop below
        // would wait forever instead of meeting the end of the pipe.
        close(fds[1]);
        // Waits 0 to 11999 microseconds, so the kill can also strike while the child is still
        // opening or recovering the database.
        usleep(useconds_t(master() % 12000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Only the kill may end the child; an exit of its own means a store call or the report
        // failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself with " << WEXITSTATUS(status);
        kills++;
        // Stays at -1 when nothing was reported. The loop below compares in int64_t for that
        // reason, and then replays nothing.
        int64_t last = -1;
        uint32_t idx;
        while (read(fds[0], &idx, sizeof idx) == sizeof idx)
            last = idx;
        close(fds[0]);
        // The model after every reported commit, and after the one that may have become durable
        // without being reported.
        std::mt19937 rng(seed);
        std::vector<Op> ops;
        Model reported = model;
        uint32_t i = 0;
        for (; int64_t(i) <= last; ++i)
            random_transaction(rng, reported, &ops, 200);
        // Goes on with the same generator to the next transaction that commits. The child runs one
        // at a time, so this is the only one that can be durable without a report; aborted ones on
        // the way are passed over.
        Model next = reported;
        while (!random_transaction(rng, next, &ops, 200))
            ;
        std::string diff = verify(d.path(), reported, round % 10 == 0);
        if (!diff.empty()) {
            // Works on files the first verify() has already recovered. The structure check is
            // always on here, while the usual path does it every tenth round.
            std::string diff2 = verify(d.path(), next, true);
            ASSERT_EQ(diff2, "") << "round " << round << ": neither the reported state (" << diff
                                 << ") nor the next one";
            model = next;
            unreported_present++;
        } else {
            model = reported;
        }
    }
    EXPECT_GE(kills, 200);
    EXPECT_EQ(verify(d.path(), model, true), "");
    RecordProperty("kills", kills);
    RecordProperty("unreported_but_durable", unreported_present);
}

// Reads the four bytes at 108, which need a file of at least 112; a shorter one counts as 0.
uint32_t header_sequence(const std::vector<uint8_t>& file) {
    return file.size() >= 112 ? st::get32(file.data() + 108) : 0;
}

struct PowerCase {
    bool tear;
    // Exclusive upper bound for the randomly chosen halt; a small one makes early halts more
    // frequent.
    long max_halt;
};

// Builds names such as "TornHaltBelow60". They also name the test instances, where only letters,
// digits and underscores are allowed.
std::string case_name(const PowerCase& c) {
    return std::string(c.tear ? "Torn" : "Whole") + "HaltBelow" + std::to_string(c.max_halt);
}
// The parameter as the test lists print it: its name, the same in every build.
void PrintTo(const PowerCase& c, std::ostream* out) {
    *out << case_name(c);
}

class PowerLoss : public ::testing::TestWithParam<PowerCase> {};

TEST_P(PowerLoss, DropsUnsyncedWritesAndRecovers) {
    TempDir d;
    fresh_database(d.path());
    Model model;
    std::mt19937 master(GetParam().tear ? 99 : 42);
    const std::string file = d.file("gartling.dat");
    std::vector<uint8_t> older; // the file as it was one round earlier
    int refused = 0;
    for (int round = 0; round < 40; ++round) {
        // committed follows the commits that returned success, attempted also takes in one that
        // failed. They differ only when the round ends in a failing commit.
        Model committed = model, attempted = model;
        std::vector<uint8_t> at_start = file_bytes(file);
        bool any_commit = false;
        {
            PowerLossIo pl;
            // With a bound of 60 this gives 0 to 59. A low value can stop the machine during init
            // or open, in which case dead keeps the loop from starting.
            pl.halt_at = long(master() % uint32_t(GetParam().max_halt));
            Db db(d.path());
            bool dead = db.init() != 0 || db.open() != 0;
            std::vector<Op> ops;
            while (!dead) {
                // A copy, so an aborted transaction is dropped simply by not taking it over.
                Model work = committed;
                bool commit = random_transaction(master, work, &ops, 60);
                if (st::begin_transaction(db.s)) break;
                for (auto& op : ops)
                    if (apply_op(db.s, op)) {
                        // The break leaves only the loop over the operations; the flag ends the
                        // outer one.
                        dead = true;
                        break;
                    }
                if (dead) break;
                if (!commit) {
                    st::abort_transaction(db.s);
                    continue;
                }
                // Has to be set before the commit: if that fails, its outcome is open, and
                // attempted is the second state accepted below.
                attempted = work;
                if (st::commit_transaction(db.s)) break;
                committed = work;
                any_commit = true;
            }
            st::shutdown(db.s); // everything fails now: the machine has stopped
            pl.power_loss(GetParam().tear);
        }
        // Now and then the older copy is put in place of the file the log follows: the start
        // refuses to replay onto it and leaves the copy and the log as they are.
        if (round % 3 == 1 && any_commit && !older.empty() && header_sequence(older) <
                                                                 header_sequence(at_start)) {
            // Kept aside and put back after the refused start, since the comparison further down
            // has to recover the file this round really left.
            std::vector<uint8_t> real = file_bytes(file);
            auto own = snapshot_dir(d.path(), "L0000001.FCS");
            auto s0 = snapshot_dir(d.path(), "S0000000.FCS"), s1 = snapshot_dir(d.path(), "S0000001.FCS");
            put_bytes(file, older);
            {
                Db db(d.path());
                ASSERT_EQ(db.init(), 0);
                EXPECT_EQ(db.open(), st::kErrLogForeign) << "round " << round;
            }
            EXPECT_EQ(file_bytes(file), older) << "round " << round;
            EXPECT_EQ(snapshot_dir(d.path(), "L0000001.FCS"), own);
            EXPECT_EQ(snapshot_dir(d.path(), "S0000000.FCS"), s0);
            EXPECT_EQ(snapshot_dir(d.path(), "S0000001.FCS"), s1);
            put_bytes(file, real);
            refused++;
        }
        // Taken over after the swap above, so that round 4, for instance, uses the file as it was
        // when round 3 began.
        older = at_start;
        // A commit whose sync failed may still have reached the disk whole; never in part.
        std::string diff = verify(d.path(), committed, true);
        if (diff.empty()) {
            model = committed;
        } else {
            ASSERT_EQ(verify(d.path(), attempted, true), "") << "round " << round << ": " << diff;
            model = attempted;
        }
    }
    // Only 13 of the 40 rounds (1, 4, up to 37) can try the older copy, and those without a commit
    // or with an equal sequence are skipped. This makes sure the refusal was tested at all.
    EXPECT_GE(refused, 3);
}

INSTANTIATE_TEST_SUITE_P(Txn, PowerLoss,
                         ::testing::Values(PowerCase{false, 400}, PowerCase{true, 400},
                                           PowerCase{true, 60}),
                         [](const auto& info) { return case_name(info.param); });

// An I/O table that fails from a chosen write on, in one of several ways.
struct Failing {
    enum Kind { kEio, kShortThenNoSpace, kNoSpace, kSyncFails };
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    Kind kind = kEio;
    // Writes still let through once armed: with 3, three succeed and the fourth is the first to
    // fail.
    long writes_left = -1;
    bool armed = false;
    Failing() {
        ops = st::posix_io();
        // The table points back at this object and the store is given the table's address, so the
        // object must stay in place while it is installed.
        ops.ctx = this;
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            auto* f = static_cast<Failing*>(ctx);
            // The order of the conditions matters: the counter moves only when armed and when
            // writes are meant to fail. It is tested before it drops, so 0 already fails and
            // leaves -1.
            if (f->armed && f->kind != kSyncFails && f->writes_left-- <= 0) {
                if (f->kind == kEio) return -EIO;
                if (f->kind == kNoSpace) return -ENOSPC;
                // The counter is -1 only at the first failing write when it started at 0 or more.
                // That one stores half its bytes and returns the smaller count; n > 1 keeps the
                // half from being empty.
                if (f->writes_left == -1 && n > 1) // this one short, the rest fail
                    return st::posix_io().pwrite(nullptr, fd, buf, n / 2, off);
                return -ENOSPC;
            }
            return st::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        ops.sync = [](void* ctx, int fd) -> int {
            auto* f = static_cast<Failing*>(ctx);
            if (f->armed && f->kind == kSyncFails) return -EIO;
            return st::posix_io().sync(nullptr, fd);
        };
        previous = st::set_io(&ops);
    }
    ~Failing() { st::set_io(previous); }
};

struct FailCase {
    const char* name;
    Failing::Kind kind;
    // Has no effect with kSyncFails, which lets writes pass and fails every sync once armed.
    long after_writes;
};

void PrintTo(const FailCase& c, std::ostream* out) {
    *out << c.name;
}

class InjectedFailure : public ::testing::TestWithParam<FailCase> {};

TEST_P(InjectedFailure, OperationFailsLayerStopsFilesRecover) {
    TempDir d;
    fresh_database(d.path());
    Model model;
    std::mt19937 rng(5);
    std::vector<Op> ops;
    Model next;
    {
        // Declared before the Db, so it is destroyed after it and the store does not lose its I/O
        // table while closing.
        Failing io;
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.open(), 0);
        // Five transactions commit before the failure is armed, so recovery has earlier data to
        // keep.
        for (int i = 0; i < 5; ++i) {
            Model work = model;
            // Draws until a transaction is meant to commit, starting from the unchanged model each
            // time.
            while (!random_transaction(rng, work, &ops, 100))
                work = model;
            ASSERT_EQ(st::begin_transaction(db.s), 0);
            for (auto& op : ops)
                ASSERT_EQ(apply_op(db.s, op), 0);
            ASSERT_EQ(st::commit_transaction(db.s), 0);
            model = work;
        }
        io.writes_left = GetParam().after_writes;
        io.armed = true;
        // Tells where the failure showed: 1 at the begin, 2 in an operation, 3 at the commit.
        int failed_at = 0;
        for (int i = 0; i < 50 && !failed_at; ++i) {
            // Declared outside the block because the check after the restart needs it: it holds
            // the model with the failing transaction included.
            next = model;
            while (!random_transaction(rng, next, &ops, 100))
                next = model;
            if (st::begin_transaction(db.s)) {
                failed_at = 1;
                break;
            }
            // Does not stop at the first error, so the remaining operations also run against the
            // failed layer.
            for (auto& op : ops)
                if (apply_op(db.s, op)) failed_at = 2;
            if (failed_at) break;
            if (st::commit_transaction(db.s)) {
                failed_at = 3;
                break;
            }
            model = next;
        }
        ASSERT_NE(failed_at, 0) << "no failure reached";
        // Once failed, the layer accepts no further change.
        EXPECT_NE(st::begin_transaction(db.s), 0);
        st::shutdown(db.s); // ends in order; may itself report the failure
    }
    // The next start recovers: the failed transaction is either whole or absent.
    std::string diff = verify(d.path(), model, true);
    if (!diff.empty()) {
        EXPECT_EQ(verify(d.path(), next, true), "") << diff;
    }
    // And the database is usable again.
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.open(), 0);
    auto rec = make_record(1, 0, "AFTER", 3);
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
    ASSERT_EQ(st::commit_transaction(db.s), 0);
    ASSERT_EQ(st::shutdown(db.s), 0);
}

// The counts place the first failing write: the first, the eighth, the fourth (cut in half) and
// the second. For the failing sync the count is unused.
INSTANTIATE_TEST_SUITE_P(Txn, InjectedFailure,
                         ::testing::Values(FailCase{"FirstWriteFails", Failing::kEio, 0},
                                           FailCase{"LaterWriteFails", Failing::kEio, 7},
                                           FailCase{"ShortWriteThenDiskFull",
                                                    Failing::kShortThenNoSpace, 3},
                                           FailCase{"DiskFull", Failing::kNoSpace, 1},
                                           FailCase{"SyncFails", Failing::kSyncFails, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace txntest
