// Begin, commit and abort; durability across a reopen; the files a clean end leaves; sync counts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "store/internal.h"
#include "store/recovery.h"
#include "store/status_log.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

bool exists(const std::string& p) {
    return std::filesystem::exists(p);
}

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed search
// for its text and not as an error here.
std::string slurp(const std::string& p) {
    std::ifstream f(p);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Applies one committed transaction of `rows` adds to set A.
void add_rows(Db& db, Model& m, int first, int count, size_t filler = 20) {
    // A fatal assertion returns from this helper only; the calling test carries on and meets the
    // failure in its later comparisons. Callers must pass ranges that do not overlap, because the
    // model holds one row per name: first 10 and count 3 add N10, N11 and N12.
    ASSERT_EQ(st::begin_transaction(db.s, st::kTxnLogged), 0);
    for (int i = first; i < first + count; ++i) {
        std::string name = "N" + std::to_string(i);
        // The number repeats every seven rows (N6 gets 6, N7 gets 0 again), so only the name tells
        // the records apart.
        auto rec = make_record(uint32_t(i % 7), 0, name, filler);
        ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0) << name;
        // The model takes the row before the commit, so it is right only when the commit below
        // succeeds.
        m[kSetA][name] = Row{uint32_t(i % 7), rec.size()};
    }
    ASSERT_EQ(st::commit_transaction(db.s, 0), 0);
}

// Walks one store through its states and makes each call where it is out of place: begin before
// initialise, commit and abort with nothing begun, begin inside a transaction. The refused second
// begin must leave the first transaction open, which the in_transaction check and the commit after
// it prove.
TEST(Txn, InitialiseOnceThen125AndCallsOutOfOrder) {
    TempDir d;
    Db db(d.path());
    EXPECT_EQ(st::begin_transaction(db.s), st::kErrNotInitialised);
    ASSERT_EQ(db.init(), 0);
    EXPECT_EQ(db.init(), st::kErrAlreadyInit);
    EXPECT_EQ(st::commit_transaction(db.s), st::kErrNoTransaction);
    EXPECT_EQ(st::abort_transaction(db.s), st::kErrNoTransaction);
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    EXPECT_EQ(st::begin_transaction(db.s), st::kErrInTransaction);
    EXPECT_TRUE(st::in_transaction(db.s));
    EXPECT_EQ(st::commit_transaction(db.s), 0);
    EXPECT_FALSE(st::in_transaction(db.s));
    // A second store is needed because db.s would answer kErrAlreadyInit. The other parameters are
    // those that db.init() gets by with, which leaves node_sectors as the cause of the refusal.
    st::Store other;
    st::InitParams bad = db.params();
    bad.node_sectors = 8;
    EXPECT_EQ(st::initialise(other, bad), st::kErrArgument);
}

TEST(Txn, CommittedSurvivesReopenAbortedLeavesNothing) {
    TempDir d;
    Model m;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.create(), 0);
        add_rows(db, m, 0, 40);
        ASSERT_EQ(st::begin_transaction(db.s), 0);
        auto rec = make_record(99, 0, "GONE", 5);
        ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
        // Inside the transaction its own change is visible.
        std::vector<uint8_t> target(25, ' ');
        // The name key is 25 bytes, filled up with blanks; "GONE" is followed by 21 of them.
        std::memcpy(target.data(), "GONE", 4);
        EXPECT_EQ(st::read_equal(db.s, kSetA + 2, target.data()), 0);
        ASSERT_EQ(st::abort_transaction(db.s), 0);
        // Writes the name into the key again, so the second lookup asks for the same record
        // whatever the first one did to the buffer.
        std::memcpy(target.data(), "GONE", 4);
        EXPECT_EQ(st::read_equal(db.s, kSetA + 2, target.data()), st::kErrNoRecord);
        expect_matches(db.s, kSetA, m[kSetA]);
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    // A clean end leaves no start or log files behind.
    EXPECT_FALSE(exists(d.file("S0000000.FCS")));
    EXPECT_FALSE(exists(d.file("S0000001.FCS")));
    EXPECT_FALSE(exists(d.file("L0000001.FCS")));
    EXPECT_TRUE(check_problems(d.file("gartling.dat")).empty());
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.open(), 0);
    expect_matches(db.s, kSetA, m[kSetA]);
    // Nothing was added to set B; m[kSetB] creates an empty entry, so the set is expected to be
    // there and to hold no records.
    expect_matches(db.s, kSetB, m[kSetB]);
}

TEST(Txn, AbortRestoresTheFilesByteForByte) {
    TempDir d;
    Model m;
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    add_rows(db, m, 0, 60, 50);
    // Committed pages may still be waiting in the cache. Without this checkpoint the snapshot
    // would show older files, and the comparison at the end would differ because of the sixty
    // committed rows and not because of the abort.
    ASSERT_EQ(st::checkpoint(db.s), 0);
    auto before = snapshot_dir(d.path(), "gartling.dat");
    // The serial counter is compared on its own as well, since the aborted transaction must not
    // use up numbers.
    uint32_t serial_before = st::serial_counter(db.s, kSetA);
    // Adds that split nodes and grow the file, rewrites that move records, deletes.
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    std::mt19937 rng(7);
    Model scratch = m;
    for (int i = 0; i < 200; ++i) {
        auto rec = make_record(uint32_t(i), 0, "X" + std::to_string(i), 200);
        ASSERT_EQ(st::add_record(db.s, kSetB, rec.data(), rec.size()), 0);
    }
    for (int i = 0; i < 30; ++i) {
        // Every third record from N0 to N27 is deleted, ten in all, and the other twenty are
        // rewritten. The new length has a filler of 400 where the records were added with 50, so
        // they no longer fit where they are.
        Op op{kSetA, i % 3 ? kOpRewrite : kOpDelete, "N" + std::to_string(i), {}};
        if (op.kind == kOpRewrite) op.row = Row{5, kFixed + op.name.size() + 2 + 400};
        ASSERT_EQ(apply_op(db.s, op), 0);
    }
    ASSERT_EQ(st::abort_transaction(db.s), 0);
    EXPECT_EQ(st::serial_counter(db.s, kSetA), serial_before);
    // Brings the files up to what the store now holds, so that the second snapshot is taken under
    // the same conditions as the first.
    ASSERT_EQ(st::checkpoint(db.s), 0);
    EXPECT_EQ(snapshot_dir(d.path(), "gartling.dat"), before);
    expect_matches(db.s, kSetA, m[kSetA]);
    expect_matches(db.s, kSetB, m[kSetB]);
    // The store goes on normally after the abort.
    add_rows(db, m, 100, 10);
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_TRUE(check_problems(d.file("gartling.dat")).empty());
}

// I/O table that counts calls and passes them on to the POSIX one. The functions have no captures
// and find the counter through ctx, which holds this object's address, so it must not be copied or
// moved while installed. It has to be built before the store opens its files and outlive them;
// declaring it ahead of the Db gives that order, as locals are destroyed in reverse.
struct SyncCounter {
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    long syncs = 0, dir_syncs = 0;
    long data_writes = 0; // to the database file itself
    // Descriptors now open on the database file; writes to others, such as the log, are not
    // counted in data_writes.
    std::set<int> data_fds;
    SyncCounter() {
        ops = st::posix_io();
        ops.ctx = this;
        ops.open = [](void* ctx, const char* path, int flags) {
            int fd = st::posix_io().open(nullptr, path, flags);
            std::string p = path;
            // Compares the last 12 characters, the length of "gartling.dat". The size test comes
            // first because a shorter path would make the subtraction wrap round. Failed opens
            // have a negative descriptor and are not entered.
            if (fd >= 0 && p.size() >= 12 && p.compare(p.size() - 12, 12, "gartling.dat") == 0)
                static_cast<SyncCounter*>(ctx)->data_fds.insert(fd);
            return fd;
        };
        ops.close = [](void* ctx, int fd) {
            // The descriptor is forgotten before it is closed, since the system may give the same
            // number to the next file opened, which could be a log.
            static_cast<SyncCounter*>(ctx)->data_fds.erase(fd);
            return st::posix_io().close(nullptr, fd);
        };
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            auto* self = static_cast<SyncCounter*>(ctx);
            if (self->data_fds.count(fd)) self->data_writes++;
            return st::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        ops.sync = [](void* ctx, int fd) {
            static_cast<SyncCounter*>(ctx)->syncs++;
            return st::posix_io().sync(nullptr, fd);
        };
        ops.sync_dir = [](void* ctx, const char* dir) {
            static_cast<SyncCounter*>(ctx)->dir_syncs++;
            return st::posix_io().sync_dir(nullptr, dir);
        };
        previous = st::set_io(&ops);
    }
    ~SyncCounter() { st::set_io(previous); }
};

TEST(Txn, ExactlyOneSyncPerCommitAndNoneForReadOnly) {
    TempDir d;
    Model m;
    SyncCounter count; // before anything opens: files keep the table they were opened with
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    add_rows(db, m, 0, 5);
    // Taken after the files exist and a first commit is done, so the directory syncs of creation
    // do not count against the commits below.
    long dir_syncs = count.dir_syncs;
    for (int i = 0; i < 50; ++i) {
        // Both counts are taken anew in each round, so one commit with two syncs cannot be hidden
        // by another with none.
        long before = count.syncs, writes = count.data_writes;
        add_rows(db, m, 10 + i, 1);
        EXPECT_EQ(count.syncs - before, 1) << "commit " << i;
        // The log makes the commit durable; its pages wait in the cache for the checkpoint.
        EXPECT_EQ(count.data_writes, writes) << "commit " << i;
    }
    EXPECT_EQ(count.dir_syncs, dir_syncs);
    ASSERT_EQ(st::checkpoint(db.s), 0);
    EXPECT_GT(count.data_writes, 0);
    // Read after the checkpoint, whose own syncs are no part of the read-only transaction.
    long before = count.syncs;
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    ASSERT_EQ(st::read_first(db.s, kSetA + 2), 0);
    ASSERT_EQ(st::commit_transaction(db.s), 0);
    EXPECT_EQ(count.syncs, before);
    expect_matches(db.s, kSetA, m[kSetA]);
}

TEST(Txn, CheckpointsKeepTheLogBoundedAndCommitsDurable) {
    TempDir d;
    Model m;
    {
        Db db(d.path());
        st::InitParams p = db.params();
        // A limit of 256 KiB is small enough for the 600 rows added below, in 30 transactions, to
        // pass it more than once.
        p.checkpoint_bytes = 256 * 1024;
        ASSERT_EQ(st::initialise(db.s, p), 0);
        ASSERT_EQ(db.create(), 0);
        for (int i = 0; i < 30; ++i)
            add_rows(db, m, i * 20, 20, 100);
        EXPECT_GE(st::txn_stats(db.s).checkpoints, 2u);
        // 4u << 20 is 4 MiB, sixteen times the checkpoint limit: room for the log to overshoot,
        // but a bound all the same.
        EXPECT_LT(std::filesystem::file_size(d.file("L0000001.FCS")), 4u << 20);
        // Ends without a clean close, as a killed process would (the files stay as they are).
        db.s.txn.reset();
        // Drops the open state by hand in place of shutdown, which would remove the log that the
        // second half of the test needs.
        db.s.files.clear();
        db.s.phys.clear();
    }
    // Proves that the end was unclean; with no log left there would be nothing to recover.
    EXPECT_TRUE(exists(d.file("L0000001.FCS")));
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    // Recovery runs when the database is opened, before its headers are read.
    ASSERT_EQ(db.open(), 0) << "file " << db.s.last_file; // flags cleared: no error 14
    // Checked before shutdown, so it is recovery that has removed the old start files and not the
    // clean end.
    EXPECT_FALSE(exists(d.file("S0000000.FCS")));
    EXPECT_FALSE(exists(d.file("S0000001.FCS")));
    std::string log = slurp(d.file("CTSTATUS.FCS"));
    EXPECT_NE(log.find(" - User# 01\tBeginning automatic recovery process\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find(" - User# 01\tAutomatic recovery completed\n"), std::string::npos) << log;
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_TRUE(check_problems(d.file("gartling.dat")).empty());
}

TEST(Txn, StatusLogEntryForm) {
    TempDir d;
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    gartling::store::status_log("Something happened", 42);
    gartling::store::status_log("No code");
    std::string log = slurp(d.file("CTSTATUS.FCS"));
    // Two lines per entry: the calendar text, then user and message.
    std::istringstream in(log);
    std::string l1, l2, l3, l4;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    std::getline(in, l4);
    // calendar_text gives 25 characters, the last a line feed. getline takes that off, which
    // leaves 24 and puts the user and message on a line of their own. l3 is the second entry's
    // time and is read only to reach l4.
    EXPECT_EQ(l1.size(), 24u) << l1;
    EXPECT_EQ(l2, " - User# 01\tSomething happened: 42");
    EXPECT_EQ(l4, " - User# 01\tNo code");
    EXPECT_EQ(st::calendar_text(0).size(), 25u);
    EXPECT_EQ(st::calendar_text(0).back(), '\n');
}

} // namespace
} // namespace txntest
