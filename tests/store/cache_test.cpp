#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/cache.h"
#include "test_util.h"

using namespace gartling::store;
using storetest::FaultIo;
using storetest::TempDir;

namespace {

std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

TEST(PageCache, WritesReachTheFileOnlyWhenFlushedAndReadBackAcrossPages) {
    TempDir dir;
    PageCache c;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    auto data = pattern(10000, 3);
    ASSERT_EQ(cache_write(c, 1000, data.data(), data.size()), 0);
    EXPECT_EQ(c.size, 11000u);
    EXPECT_TRUE(storetest::read_file(dir.file("f")).empty());
    std::vector<uint8_t> back(data.size());
    ASSERT_EQ(cache_read(c, 1000, back.data(), back.size()), 0);
    EXPECT_EQ(back, data);
    ASSERT_EQ(cache_flush(c), 0);
    auto disk = storetest::read_file(dir.file("f"));
    ASSERT_EQ(disk.size(), 11000u); // never a whole page behind the size
    EXPECT_EQ(std::vector<uint8_t>(disk.begin() + 1000, disk.end()), data);
    EXPECT_EQ(disk[0], 0);
    uint8_t past[8];
    ASSERT_EQ(cache_read(c, 20000, past, sizeof past), 0);
    EXPECT_EQ(past[0], 0);
    ASSERT_EQ(cache_close(c), 0);
}

TEST(PageCache, EvictionWritesBackDirtyPagesAndKeepsContent) {
    TempDir dir;
    PageCache c;
    c.capacity = 4;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    for (uint8_t i = 0; i < 20; ++i) {
        auto d = pattern(kCachePageSize, i);
        ASSERT_EQ(cache_write(c, i * kCachePageSize, d.data(), d.size()), 0);
    }
    EXPECT_LE(c.frames.size(), 5u);
    EXPECT_GT(c.stats.evictions, 0u);
    for (uint8_t i = 0; i < 20; ++i) {
        std::vector<uint8_t> back(kCachePageSize);
        ASSERT_EQ(cache_read(c, i * kCachePageSize, back.data(), back.size()), 0);
        EXPECT_EQ(back, pattern(kCachePageSize, i)) << int(i);
    }
    ASSERT_EQ(cache_close(c), 0);
}

// Pages 0 .. n-1 of pattern i in the file, and none of them held by the cache.
void write_pages_to_file(PageCache& c, int n) {
    for (int i = 0; i < n; ++i) {
        auto d = pattern(kCachePageSize, static_cast<uint8_t>(i));
        ASSERT_EQ(cache_write(c, i * kCachePageSize, d.data(), d.size()), 0);
    }
    ASSERT_EQ(cache_flush(c), 0);
    cache_drop_clean(c);
}

// A report or a backup walks more pages than the cache holds, round after round, each page read
// in a burst of a few accesses. Pages used only in one burst go first, so the pages the cache
// already holds stay for the next round instead of every page being read again (a plain clock
// reads all 48 every round). A page used again after other pages were read counts as used and
// stays; evicted frames are taken again for new pages with nothing left of their old bytes.
TEST(PageCache, WalksLargerThanTheCacheKeepWhatItHolds) {
    TempDir dir;
    PageCache c;
    c.capacity = 32;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    constexpr int kPages = 48;
    ASSERT_NO_FATAL_FAILURE(write_pages_to_file(c, kPages));
    constexpr uint64_t kHot = 1000 * kCachePageSize; // beside the walk, used between its pages
    auto hot = pattern(kCachePageSize, 99);
    ASSERT_EQ(cache_write(c, kHot, hot.data(), hot.size()), 0);
    ASSERT_EQ(cache_flush(c), 0);
    std::vector<uint8_t> back(kCachePageSize);
    uint64_t before = 0;
    for (int round = 0; round < 4; ++round) {
        before = c.stats.reads;
        for (int i = 0; i < kPages; ++i) {
            for (int burst = 0; burst < 3; ++burst) {
                ASSERT_EQ(cache_read(c, i * kCachePageSize, back.data(), back.size()), 0);
                ASSERT_EQ(back, pattern(kCachePageSize, static_cast<uint8_t>(i))) << i;
            }
            ASSERT_EQ(cache_read(c, kHot, back.data(), back.size()), 0);
            ASSERT_EQ(back, hot);
        }
        EXPECT_LE(c.frames.size(), c.capacity + 1);
    }
    const uint64_t last_round = c.stats.reads - before;
    EXPECT_LE(last_round, uint64_t{kPages} - c.capacity + 4) << "pages read again per round";
    EXPECT_GT(last_round, 0u);
    ASSERT_EQ(cache_close(c), 0);
}

// Runs written around the cache: a dirty frame they overlap reaches the file first (its bytes
// outside the run survive), no frame keeps a stale copy, and the size follows the run.
TEST(PageCache, WritesAroundTheFramesLeaveOneTrueCopy) {
    TempDir dir;
    PageCache c;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    auto head = pattern(100, 1);
    ASSERT_EQ(cache_write(c, 0, head.data(), head.size()), 0); // dirty, not yet in the file
    std::vector<uint8_t> before(8);
    ASSERT_EQ(cache_read(c, 5000, before.data(), before.size()), 0); // a frame of the run's span
    auto run = pattern(3 * kCachePageSize, 9);
    ASSERT_EQ(cache_write_around(c, 100, run.data(), run.size()), 0);
    EXPECT_EQ(c.size, 100 + run.size());
    EXPECT_TRUE(c.frames.empty());
    std::vector<uint8_t> back(100 + run.size());
    ASSERT_EQ(cache_read(c, 0, back.data(), back.size()), 0);
    EXPECT_TRUE(std::equal(head.begin(), head.end(), back.begin()));
    EXPECT_TRUE(std::equal(run.begin(), run.end(), back.begin() + 100));
    ASSERT_EQ(cache_close(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), back);
}

// A walk through the file page after page takes its next pages in one read; pages the cache
// holds changed (newer than the file) are never read over, and neither a page past the end.
TEST(PageCache, WalksPageAfterPageReadAheadAroundChangedPages) {
    TempDir dir;
    PageCache c;
    c.capacity = 1024;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    constexpr int kPages = 200;
    ASSERT_NO_FATAL_FAILURE(write_pages_to_file(c, kPages));
    const std::vector<int> changed = {7, 40, 41, 150};
    for (int i : changed) { // dirty in the cache, the file still has the old bytes
        auto d = pattern(kCachePageSize, static_cast<uint8_t>(i + 100));
        ASSERT_EQ(cache_write(c, i * kCachePageSize, d.data(), d.size()), 0);
    }
    FaultIo io;
    const uint64_t reads_before = c.stats.reads;
    std::vector<uint8_t> back(kCachePageSize);
    for (int i = 0; i < kPages; ++i) {
        ASSERT_EQ(cache_read(c, i * kCachePageSize, back.data(), back.size()), 0);
        const bool is_changed = std::count(changed.begin(), changed.end(), i) > 0;
        ASSERT_EQ(back, pattern(kCachePageSize, static_cast<uint8_t>(is_changed ? i + 100 : i)))
            << i;
    }
    EXPECT_LT(io.preads, kPages / 8) << "reads for a walk of " << kPages << " pages";
    EXPECT_EQ(c.stats.reads - reads_before, uint64_t{kPages} - changed.size()); // the others once
    ASSERT_EQ(cache_close(c), 0);
}

TEST(PageCache, TransactionPagesStayOutOfTheFileUntilReleased) {
    TempDir dir;
    PageCache c;
    c.capacity = 2; // pinned pages must survive memory pressure
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    auto base = pattern(3 * kCachePageSize, 1);
    ASSERT_EQ(cache_write(c, 0, base.data(), base.size()), 0);
    ASSERT_EQ(cache_txn_begin(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), base); // begin flushed the earlier changes
    auto change = pattern(100, 9);
    ASSERT_EQ(cache_write(c, 4000, change.data(), change.size()), 0);    // pages 0 and 1
    ASSERT_EQ(cache_write(c, 5 * kCachePageSize, change.data(), 10), 0); // growth
    for (int i = 0; i < 10; ++i) { // reads of other pages force evictions
        uint8_t b;
        ASSERT_EQ(cache_read(c, 2 * kCachePageSize + i, &b, 1), 0);
    }
    ASSERT_EQ(cache_flush(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), base);
    std::vector<uint64_t> offsets;
    ASSERT_EQ(cache_txn_pages(
                  c,
                  [](void* u, uint64_t off, const uint8_t*, size_t len) {
                      static_cast<std::vector<uint64_t>*>(u)->push_back(off);
                      return 0;
                  },
                  &offsets),
              0);
    EXPECT_EQ(offsets, (std::vector<uint64_t>{0, kCachePageSize, 5 * kCachePageSize}));
    ASSERT_EQ(cache_txn_writeback(c), 0);
    auto disk = storetest::read_file(dir.file("f"));
    ASSERT_EQ(disk.size(), 5 * kCachePageSize + 10);
    EXPECT_EQ(0, std::memcmp(disk.data() + 4000, change.data(), change.size()));
    ASSERT_EQ(cache_close(c), 0);
}

TEST(PageCache, DiscardRestoresCommittedBytesAndSize) {
    TempDir dir;
    PageCache c;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    auto base = pattern(5000, 4);
    ASSERT_EQ(cache_write(c, 0, base.data(), base.size()), 0);
    ASSERT_EQ(cache_txn_begin(c), 0);
    auto change = pattern(9000, 8);
    ASSERT_EQ(cache_write(c, 10, change.data(), change.size()), 0);
    EXPECT_EQ(c.size, 9010u);
    EXPECT_EQ(cache_txn_page_count(c), 3u);
    cache_txn_discard(c);
    EXPECT_EQ(c.size, 5000u);
    std::vector<uint8_t> back(5000);
    ASSERT_EQ(cache_read(c, 0, back.data(), back.size()), 0);
    EXPECT_EQ(back, base);
    ASSERT_EQ(cache_close(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), base);
}

// Committed pages kept dirty (not in the file yet) and changed again by the next transaction:
// its abort gives back the committed bytes, which a flush then writes.
TEST(PageCache, DiscardAfterKeepGivesBackCommittedPagesTheFileLacks) {
    TempDir dir;
    PageCache c;
    c.capacity = 2; // the pages changed again stay pinned under memory pressure
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    ASSERT_EQ(cache_txn_begin(c), 0);
    auto committed = pattern(2 * kCachePageSize + 100, 5);
    ASSERT_EQ(cache_write(c, 0, committed.data(), committed.size()), 0);
    cache_txn_keep(c);
    EXPECT_TRUE(storetest::read_file(dir.file("f")).empty()); // left for a later flush
    EXPECT_EQ(cache_txn_page_count(c), 0u);
    auto change = pattern(5000, 11);
    ASSERT_EQ(cache_write(c, 3000, change.data(), change.size()), 0); // pages 0, 1 and 2
    ASSERT_EQ(cache_write(c, 4 * kCachePageSize, change.data(), 10), 0); // growth
    for (int i = 0; i < 6; ++i) { // reads of other pages force evictions
        uint8_t b;
        ASSERT_EQ(cache_read(c, 3 * kCachePageSize + i * 100, &b, 1), 0);
    }
    cache_txn_discard(c);
    EXPECT_EQ(c.size, committed.size());
    std::vector<uint8_t> back(committed.size());
    ASSERT_EQ(cache_read(c, 0, back.data(), back.size()), 0);
    EXPECT_EQ(back, committed);
    ASSERT_EQ(cache_flush(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), committed);
    ASSERT_EQ(cache_close(c), 0);
}

TEST(PageCache, WriteFailuresAreReportedNotSwallowed) {
    TempDir dir;
    FaultIo fault;
    PageCache c;
    ASSERT_EQ(cache_open(c, dir.file("f"), kIoCreate), 0);
    auto d = pattern(3 * kCachePageSize, 2);
    ASSERT_EQ(cache_write(c, 0, d.data(), d.size()), 0);
    fault.writes_left = 1;
    EXPECT_EQ(cache_flush(c), -EIO);
    fault.writes_left = -1;
    fault.fail_sync = true;
    EXPECT_EQ(cache_sync(c), -EIO);
    fault.fail_sync = false;
    EXPECT_EQ(cache_close(c), 0);
    EXPECT_EQ(storetest::read_file(dir.file("f")), d);
}

} // namespace
