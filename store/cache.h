// Page cache of one physical file. Every read and write of a store file goes through it.
//
// The file is seen as pages of kCachePageSize bytes. Writes change pages in memory and mark them
// dirty; dirty pages reach the file when they are flushed or evicted. The cache never writes a
// page beyond the file's current size, so growth of the file is whatever the caller wrote.
//
// Eviction is a clock over the unpinned frames in which a frame counts as used only when it is
// asked for again after other frames came in (see evict in cache.cpp), so a walk over more pages
// than the cache holds leaves most of what it holds in place. Misses that walk the file page
// after page read the following pages in one call; a page the cache holds is never read over
// (its bytes may be newer than the file's). cache_write_around writes past the frames for runs
// nothing reads back; a frame never holds bytes older than the file's for a page it covers.
//
// Hooks for a no-steal, redo-log transaction layer:
//   cache_txn_begin    flushes what is dirty so far, then pins every page changed afterwards:
//                      pinned pages are never written to the file and never evicted;
//   cache_txn_pages    enumerates the pinned pages (after-images) in ascending order;
//   cache_txn_release  once the log holding those images is durable: unpins them, leaving them
//                      dirty so that a flush (or cache_txn_writeback) writes them to the file;
//   cache_txn_keep     the same, and the next transaction begins at once without a flush: the
//                      committed pages stay dirty in memory until a flush or an eviction writes
//                      them (the log keeps them durable until then);
//   cache_txn_discard  abort: drops the pinned pages and restores the size at begin; the next
//                      read fetches the committed bytes from the file again. A page that was
//                      dirty when the transaction first changed it gets its committed bytes back
//                      from the copy taken then, and stays dirty.
// A transaction spans every cache touched: the layer above begins and ends it on each.
//
// Decoded forms of page contents kept above the cache (B-tree nodes) stay valid while the
// stamps of the blocks they came from are unchanged: a block's stamp moves on with every write to
// it and when its page's changes are discarded; the epoch moves on when the file is opened or
// closed. Blocks are finer than pages so that writes beside a node leave it alone.
//
// Memory: a physical file's page frames and the nodes kept decoded beside them (the node table
// of store/internal.h) share one budget. The table takes a small share, so that the frames the
// rest pays for still hold a file of that size whole: a node missing from the table is decoded
// again from its frame, which costs far less than a page read from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/io.h"

namespace gartling::store {

constexpr size_t kCachePageSize = 4096;
constexpr size_t kStampBlock = 512;
constexpr size_t kSpareFrames = 8;
constexpr size_t kReadAheadPages = 32; // pages one read takes while misses walk the file
constexpr size_t kFileMemoryBudget = size_t{32} << 20; // frames and decoded nodes of one file
constexpr size_t kNodeTableShare = kFileMemoryBudget / 16;

struct CacheFrame {
    uint64_t page = 0; // page number: file offset / kCachePageSize
    bool dirty = false;
    bool pinned = false;       // changed inside the open transaction
    size_t ring_at = SIZE_MAX; // place in PageCache::ring; SIZE_MAX while pinned (never a victim)
    uint64_t loaded_at = 0;    // PageCache::loads when the frame was made (see evict)
    bool ahead = false;        // read ahead of a walk and not asked for yet
    // Pinned while dirty with committed bytes the file does not hold yet: those bytes, for an
    // abort to go back to.
    std::unique_ptr<uint8_t[]> committed;
    uint8_t data[kCachePageSize];
};

// What one frame costs beside its bytes: its map entry, its place in the ring and the lookup.
constexpr size_t kFrameCost = sizeof(CacheFrame) + 96;
// Frames the budget pays for once the node table has its share.
constexpr size_t kBudgetFrames = (kFileMemoryBudget - kNodeTableShare) / kFrameCost;

struct CacheStats {
    uint64_t reads = 0;  // pages read from the file
    uint64_t writes = 0; // pages written to the file
    uint64_t hits = 0;
    uint64_t evictions = 0;
};

struct PageCache {
    const IoOps* ops = nullptr;
    int fd = -1;
    std::string path;
    bool read_only = false;
    uint64_t size = 0;               // size of the file as the cache's users see it
    uint64_t disk_size = 0;          // bytes known to be in the file itself
    size_t capacity = kBudgetFrames; // frames kept; pinned frames may exceed it
    bool txn_open = false;
    uint64_t txn_begin_size = 0;
    using FrameMap = std::unordered_map<uint64_t, std::unique_ptr<CacheFrame>>;
    FrameMap frames;
    // Frames the clock hand just evicted, with their map entries, for the next misses: a walk
    // larger than the cache evicts one frame per page it reads, and taking the victim's memory
    // again costs less than freeing it and allocating anew. Never more than kSpareFrames.
    std::vector<FrameMap::node_type> spare;
    std::vector<CacheFrame*> by_page; // the frames again, indexed by page number (lookup)
    std::vector<uint8_t> referenced;  // per page: used since the clock hand last passed
    std::vector<CacheFrame*> ring;    // every frame once, in no order, for the clock hand
    size_t hand = 0;
    uint64_t loads = 0; // frames made so far
    // Read-ahead: the page a miss would be on if the misses walk the file page after page, how
    // many misses in a row did, and the buffer the pages are read into.
    uint64_t next_miss = UINT64_MAX;
    unsigned sequential = 0;
    std::vector<uint8_t> ahead;
    // Pages to visit instead of every frame: made dirty since the last flush (may repeat, may be
    // clean again or gone), and pinned in the open transaction (each once).
    std::vector<uint64_t> dirty_pages;
    std::vector<uint64_t> pinned_pages;
    CacheStats stats;
    uint64_t epoch = 0;
    uint64_t stamp_clock = 0;
    std::vector<uint64_t> stamps; // per kStampBlock bytes; 0: unchanged since open

    PageCache() = default;
    PageCache(const PageCache&) = delete;
    PageCache& operator=(const PageCache&) = delete;
    ~PageCache();
};

// Opens (flags kIoRead / kIoReadOnly) or creates (kIoCreate) the file. A capacity of 0 becomes
// kBudgetFrames. 0 or -errno.
int cache_open(PageCache& c, const std::string& path, int flags);
// Writes back what is dirty and not pinned, closes the file. Pinned pages are dropped: closing
// in the middle of a transaction loses it. 0 or the first -errno met (the file is closed anyway).
int cache_close(PageCache& c);
bool cache_is_open(const PageCache& c);

// Bytes at and behind the size read as zeros.
int cache_read(PageCache& c, uint64_t pos, void* buf, size_t n);
// Extends the size when writing behind it.
int cache_write(PageCache& c, uint64_t pos, const void* buf, size_t n);
// Asks the processor for the cached bytes [pos, pos+n) of one page, to be written soon, so that
// their fetch overlaps the work before the write. Reads nothing from the file.
void cache_prefetch(const PageCache& c, uint64_t pos, size_t n);
// Reads the whole file into the cache from start to end, in runs of kReadAheadPages, when it
// fits beside the frames held; otherwise does nothing. For a walk that will meet nearly every
// page in no order: a read error is left for that walk's own reads to report.
void cache_preload(PageCache& c);
// Writes [pos, pos+n) straight to the file, around the frames: for long runs of new bytes that
// nothing reads back soon (a backup file), which would otherwise be copied into frames only to
// be written out and dropped. Frames holding any of those bytes are written back (when dirty)
// and dropped first, so that the file is their one copy. Inside a transaction it is
// cache_write. Extends the size like cache_write. 0 or -errno.
int cache_write_around(PageCache& c, uint64_t pos, const void* buf, size_t n);
// Writes back every dirty, unpinned page. 0 or -errno.
int cache_flush(PageCache& c);
// The same with neighbouring whole pages joined into one write (commits, checkpoints).
int cache_flush_runs(PageCache& c);
// cache_flush, then makes the file durable.
int cache_sync(PageCache& c);
// Writes back at once the unpinned dirty pages holding [pos, pos+n) (a header that must reach
// the file before anything else does).
int cache_write_through(PageCache& c, uint64_t pos, size_t n);
// Drops every clean frame (tests; memory pressure).
void cache_drop_clean(PageCache& c);

// The stamp of the block holding byte `pos` (see above).
inline uint64_t cache_stamp(const PageCache& c, uint64_t pos) {
    uint64_t block = pos / kStampBlock;
    return block < c.stamps.size() ? c.stamps[block] : 0;
}

int cache_txn_begin(PageCache& c);
// fn(user, offset, data, length) for each pinned page, ascending; length is the page's bytes
// inside the size. A non-zero result of fn stops the walk and is returned.
int cache_txn_pages(PageCache& c,
                    int (*fn)(void* user, uint64_t offset, const uint8_t* data, size_t length),
                    void* user);
size_t cache_txn_page_count(const PageCache& c);
void cache_txn_release(PageCache& c);
int cache_txn_writeback(PageCache& c); // cache_txn_release + cache_flush_runs
void cache_txn_keep(PageCache& c);     // cache_txn_release + a begin without a flush
void cache_txn_discard(PageCache& c);

} // namespace gartling::store
