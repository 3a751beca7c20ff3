// What a transaction does to the records it touches: the locks it holds until it ends, and the
// record space it frees, which only a later transaction may use again.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "store/internal.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

struct Fresh {
    TempDir d;
    Db db{d.path()};
    Model m;
    Fresh() {
        EXPECT_EQ(db.init(), 0);
        EXPECT_EQ(db.create(), 0);
        EXPECT_EQ(st::begin_transaction(db.s), 0);
        for (int i = 0; i < 12; ++i) {
            auto rec = make_record(uint32_t(i), 0, "R" + std::to_string(i), 30);
            EXPECT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
            m[kSetA]["R" + std::to_string(i)] = Row{uint32_t(i), rec.size()};
        }
        EXPECT_EQ(st::commit_transaction(db.s), 0);
    }
    // Reads the record by name; its position (0 when not found).
    uint32_t find(const std::string& name) {
        std::vector<uint8_t> t(25, ' ');
        std::memcpy(t.data(), name.data(), name.size());
        if (st::read_equal(db.s, kSetA + 2, t.data()) != 0) return 0;
        return st::current_position(db.s, kSetA);
    }
    uint32_t add(const std::string& name, size_t filler = 30) {
        auto rec = make_record(1, 0, name, filler);
        EXPECT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
        return st::current_position(db.s, kSetA);
    }
    uint32_t space_entries() {
        st::FileHeader h;
        EXPECT_EQ(st::file_header(db.s, kSetA, &h), 0);
        return h.entries;
    }
};

TEST(TxnLocks, RecordsReadOrWrittenStayLockedUntilCommitOrAbort) {
    Fresh f;
    uint32_t outside = f.find("R1");
    ASSERT_NE(outside, 0u);
    EXPECT_FALSE(st::record_locked(f.db.s, kSetA, outside)); // read outside a transaction
    for (bool commit : {true, false}) {
        ASSERT_EQ(st::begin_transaction(f.db.s), 0);
        uint32_t read = f.find("R2");
        uint32_t first = 0;
        ASSERT_EQ(st::read_first(f.db.s, kSetA + 1), 0); // along the serial index
        first = st::current_position(f.db.s, kSetA);
        uint32_t added = f.add(commit ? "NEW1" : "NEW2");
        std::string gone = commit ? "R5" : "R9", grown = commit ? "R7" : "R8";
        uint32_t deleted = f.find(gone);
        ASSERT_EQ(st::delete_current(f.db.s, kSetA), 0);
        uint32_t moved_from = f.find(grown);
        auto big = make_record(7, 1, grown, 400); // outgrows its space: moves
        std::vector<uint8_t> old(512);
        size_t len = 0;
        ASSERT_EQ(st::read_current(f.db.s, kSetA, old.data(), old.size(), &len), 0);
        std::memcpy(big.data(), old.data(), 4);
        ASSERT_EQ(st::rewrite_current(f.db.s, kSetA, big.data(), big.size()), 0);
        uint32_t moved_to = st::current_position(f.db.s, kSetA);
        ASSERT_NE(moved_to, moved_from);
        for (uint32_t p : {read, first, added, deleted, moved_from, moved_to})
            EXPECT_TRUE(st::record_locked(f.db.s, kSetA, p)) << p;
        EXPECT_FALSE(st::record_locked(f.db.s, kSetA, outside));
        EXPECT_FALSE(st::record_locked(f.db.s, kSetB, read)); // the lock names its file
        EXPECT_EQ(st::locks_held(f.db.s), 6u);
        ASSERT_EQ(commit ? st::commit_transaction(f.db.s) : st::abort_transaction(f.db.s), 0);
        EXPECT_EQ(st::locks_held(f.db.s), 0u);
        EXPECT_FALSE(st::record_locked(f.db.s, kSetA, read));
        if (commit) {
            f.m[kSetA].erase(gone);
            f.m[kSetA][grown] = Row{7, big.size()};
            f.m[kSetA]["NEW1"] = Row{1, make_record(1, 0, "NEW1", 30).size()};
        }
        expect_matches(f.db.s, kSetA, f.m[kSetA]);
    }
}

TEST(TxnLocks, ARecordTouchedManyTimesIsOneLockAmongOthers) {
    Fresh f;
    ASSERT_EQ(st::begin_transaction(f.db.s), 0);
    uint32_t again = f.find("R1");
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(f.find("R1"), again);
        if (i == 250) { // asked in the middle of the touches
            EXPECT_EQ(st::locks_held(f.db.s), 1u);
        }
    }
    uint32_t other = f.find("R3");
    EXPECT_EQ(st::locks_held(f.db.s), 2u);
    EXPECT_TRUE(st::record_locked(f.db.s, kSetA, again));
    EXPECT_TRUE(st::record_locked(f.db.s, kSetA, other));
    EXPECT_FALSE(st::record_locked(f.db.s, kSetA, f.find("R4") + 1));
    ASSERT_EQ(st::commit_transaction(f.db.s), 0);
    EXPECT_EQ(st::locks_held(f.db.s), 0u);
}

TEST(TxnSpace, FreedSpaceIsReusedOnlyAfterTheDeletingTransactionCommits) {
    Fresh f;
    // Deleted and re-added in one transaction: the new record does not take the freed block,
    // and the space index learns of the block only at commit.
    uint32_t entries = f.space_entries();
    ASSERT_EQ(st::begin_transaction(f.db.s), 0);
    uint32_t freed = f.find("R3");
    ASSERT_EQ(st::delete_current(f.db.s, kSetA), 0);
    EXPECT_EQ(f.space_entries(), entries);
    uint32_t again = f.add("R3");
    EXPECT_NE(again, freed);
    EXPECT_NE(again, 0u);
    ASSERT_EQ(st::commit_transaction(f.db.s), 0);
    EXPECT_EQ(f.space_entries(), entries + 1);
    f.m[kSetA]["R3"] = Row{1, make_record(1, 0, "R3", 30).size()};
    // The next transaction takes it (a record of the same length).
    ASSERT_EQ(st::begin_transaction(f.db.s), 0);
    EXPECT_EQ(f.add("L3"), freed);
    ASSERT_EQ(st::commit_transaction(f.db.s), 0);
    EXPECT_EQ(f.space_entries(), entries);
    f.m[kSetA]["L3"] = Row{1, make_record(1, 0, "L3", 30).size()};
    expect_matches(f.db.s, kSetA, f.m[kSetA]);

    // Freed and aborted: the record is back where it was and no block was entered.
    ASSERT_EQ(st::begin_transaction(f.db.s), 0);
    uint32_t kept = f.find("R4");
    ASSERT_EQ(st::delete_current(f.db.s, kSetA), 0);
    ASSERT_EQ(st::abort_transaction(f.db.s), 0);
    EXPECT_EQ(f.find("R4"), kept);
    EXPECT_EQ(f.space_entries(), entries);

    // A record moved by a rewrite leaves its old block to the next transaction as well.
    ASSERT_EQ(st::begin_transaction(f.db.s), 0);
    uint32_t from = f.find("R6");
    std::vector<uint8_t> old(512);
    size_t len = 0;
    ASSERT_EQ(st::read_current(f.db.s, kSetA, old.data(), old.size(), &len), 0);
    auto big = make_record(6, 1, "R6", 300);
    std::memcpy(big.data(), old.data(), 4);
    ASSERT_EQ(st::rewrite_current(f.db.s, kSetA, big.data(), big.size()), 0);
    EXPECT_NE(f.add("S6", 30), from);
    ASSERT_EQ(st::commit_transaction(f.db.s), 0);
    EXPECT_EQ(f.space_entries(), entries + 1);
    f.m[kSetA]["R6"] = Row{6, big.size()};
    f.m[kSetA]["S6"] = Row{1, make_record(1, 0, "S6", 30).size()};
    expect_matches(f.db.s, kSetA, f.m[kSetA]);
    ASSERT_EQ(st::shutdown(f.db.s), 0);
    EXPECT_EQ(check_problems(f.d.file("gartling.dat")), std::vector<std::string>{});
}

} // namespace
} // namespace txntest

namespace txntest {
namespace {

// The file count given at initialisation bounds the files open at once; a refused create
// leaves nothing behind.
TEST(TxnInit, FileLimitRefusesTheSetThatWouldPassIt) {
    TempDir d;
    Db db(d.path());
    st::InitParams p = db.params();
    p.files = 5; // the container and one set of a data file and three indexes
    ASSERT_EQ(st::initialise(db.s, p), 0);
    ASSERT_EQ(st::create_container(db.s, kContainer, db.container(), 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(db.s, member_def(d.path(), kSetA, "alpha.dat")), 0);
    EXPECT_EQ(st::create_set(db.s, member_def(d.path(), kSetB, "beta.dat")), st::kErrTooManyFiles);
    EXPECT_EQ(db.s.last_error, st::kErrTooManyFiles);
    EXPECT_EQ(db.s.last_file, kSetB);
    EXPECT_FALSE(st::is_open(db.s, kSetB));
    ASSERT_EQ(st::close_set(db.s, kSetA), 0);
    ASSERT_EQ(st::create_set(db.s, member_def(d.path(), kSetB, "beta.dat")), 0);
    EXPECT_EQ(st::open_set(db.s, member_def(d.path(), kSetA, "alpha.dat")), st::kErrTooManyFiles);
    ASSERT_EQ(st::shutdown(db.s), 0);
    // The refused member was never created; the limit counts open files, not file numbers.
    Db again(d.path());
    st::InitParams q = again.params();
    q.files = 9;
    ASSERT_EQ(st::initialise(again.s, q), 0);
    ASSERT_EQ(again.open(), 0);
    EXPECT_EQ(st::open_container(again.s, kContainer + 1, again.container(), 0x232),
              st::kErrTooManyFiles);
    ASSERT_EQ(st::shutdown(again.s), 0);
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    // Out-of-range parameters are refused.
    for (int files : {0, -1}) {
        st::Store other;
        st::InitParams bad = db.params();
        bad.files = files;
        EXPECT_EQ(st::initialise(other, bad), st::kErrArgument) << files;
    }
}

} // namespace
} // namespace txntest

namespace txntest {
namespace {

// I/O whose syncs or writes fail once armed.
struct Breakable {
    st::IoOps ops{};
    const st::IoOps* previous = nullptr;
    bool sync_fails = false, write_fails = false;
    Breakable() {
        ops = st::posix_io();
        ops.ctx = this;
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            if (static_cast<Breakable*>(ctx)->write_fails) return -ENOSPC;
            return st::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        ops.sync = [](void* ctx, int fd) -> int {
            if (static_cast<Breakable*>(ctx)->sync_fails) return -EIO;
            return st::posix_io().sync(nullptr, fd);
        };
        previous = st::set_io(&ops);
    }
    ~Breakable() { st::set_io(previous); }
};

// A commit that cannot be made durable says so with an error the caller ends the program on
// (neither 0 nor "no transaction"); the transaction is over, nothing of it is visible, the
// store refuses further changes, closes in order, and the next start finds it whole or absent.
TEST(TxnCommit, FailureIsReportedAndTheNextStartDecides) {
    for (bool sync : {true, false}) {
        std::optional<Breakable> io(std::in_place);
        Fresh f; // creates and commits twelve records through the breakable I/O
        ASSERT_EQ(st::begin_transaction(f.db.s), 0);
        f.add("LOST");
        (sync ? io->sync_fails : io->write_fails) = true;
        int r = st::commit_transaction(f.db.s);
        EXPECT_NE(r, 0);
        EXPECT_NE(r, st::kErrNoTransaction);
        EXPECT_NE(r, st::kErrNotInitialised);
        EXPECT_EQ(f.db.s.last_error, r);
        EXPECT_FALSE(st::in_transaction(f.db.s));
        EXPECT_EQ(f.find("LOST"), 0u);
        EXPECT_NE(f.find("R1"), 0u);
        EXPECT_EQ(st::begin_transaction(f.db.s), st::kErrLayerFailed);
        EXPECT_EQ(st::commit_transaction(f.db.s), st::kErrNoTransaction);
        st::shutdown(f.db.s);
        io.reset();
        Model m = f.m;
        const TempDir& d = f.d;
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.open(), 0);
        std::string diff = differences(db.s, kSetA, m[kSetA]);
        if (!diff.empty()) { // the log reached the disk in spite of the failed sync
            m[kSetA]["LOST"] = Row{1, make_record(1, 0, "LOST", 30).size()};
            EXPECT_EQ(differences(db.s, kSetA, m[kSetA]), "") << diff;
        }
        ASSERT_EQ(st::shutdown(db.s), 0);
        EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    }
}

} // namespace
} // namespace txntest
