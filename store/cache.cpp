#include "store/cache.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace gartling::store {
namespace {

CacheFrame* find_frame(const PageCache& c, uint64_t page) {
    return page < c.by_page.size() ? c.by_page[page] : nullptr;
}

void set_frame(PageCache& c, uint64_t page, CacheFrame* f) {
    if (page >= c.by_page.size()) {
        if (!f) return;
        size_t n = std::max<size_t>(page + 1, c.by_page.size() * 2);
        c.by_page.resize(n, nullptr);
        c.referenced.resize(n, 0);
    }
    c.by_page[page] = f;
    c.referenced[page] = 0;
}

// The ring the clock hand sweeps holds the frames that may be evicted: a new frame joins it, a
// pinned one leaves it until its transaction ends, so a transaction larger than the cache does
// not make every eviction sweep past all of its pages.
void ring_add(PageCache& c, CacheFrame* f) {
    if (f->ring_at != SIZE_MAX) return;
    f->ring_at = c.ring.size();
    c.ring.push_back(f);
}

void ring_remove(PageCache& c, CacheFrame* f) {
    if (f->ring_at == SIZE_MAX) return;
    CacheFrame* last = c.ring.back();
    c.ring[f->ring_at] = last;
    last->ring_at = f->ring_at;
    c.ring.pop_back();
    f->ring_at = SIZE_MAX;
    if (c.hand >= c.ring.size()) c.hand = 0;
}

void remove_frame(PageCache& c, CacheFrame* f) {
    ring_remove(c, f);
    set_frame(c, f->page, nullptr);
    c.frames.erase(f->page); // frees f
}

// Bytes [pos, pos+n) changed (or may read differently from now on).
void restamp(PageCache& c, uint64_t pos, size_t n) {
    uint64_t first = pos / kStampBlock, last = (pos + n - 1) / kStampBlock;
    if (last >= c.stamps.size())
        c.stamps.resize(std::max<size_t>(last + 1, c.stamps.size() * 2), 0);
    for (uint64_t b = first; b <= last; ++b)
        c.stamps[b] = ++c.stamp_clock;
}

void forget_all(PageCache& c) {
    c.frames.clear();
    c.by_page.clear();
    c.referenced.clear();
    c.ring.clear();
    c.hand = 0;
    c.stamps.clear();
    c.dirty_pages.clear();
    c.pinned_pages.clear();
    c.epoch++;
}

int write_back(PageCache& c, CacheFrame* f) {
    uint64_t off = f->page * kCachePageSize;
    if (off >= c.size) { // the size shrank under it (discarded growth): nothing to keep
        f->dirty = false;
        return 0;
    }
    size_t len = static_cast<size_t>(std::min<uint64_t>(kCachePageSize, c.size - off));
    int r = io_write_full(*c.ops, c.fd, f->data, len, off);
    if (r < 0) return r;
    c.stats.writes++;
    f->dirty = false;
    if (off + len > c.disk_size) c.disk_size = off + len;
    return 0;
}

// Lists a page that became dirty; entries of pages written or evicted since are dropped when
// they start to outnumber the frames.
void note_dirty(PageCache& c, uint64_t page) {
    if (c.dirty_pages.size() >= 2 * c.frames.size() + 1024) {
        std::vector<uint64_t> keep;
        for (uint64_t p : c.dirty_pages)
            if (CacheFrame* f = find_frame(c, p); f && f->dirty) keep.push_back(p);
        std::sort(keep.begin(), keep.end());
        keep.erase(std::unique(keep.begin(), keep.end()), keep.end());
        c.dirty_pages.swap(keep);
    }
    c.dirty_pages.push_back(page);
}

void drop_frame(PageCache& c, CacheFrame* f) {
    restamp(c, f->page * kCachePageSize, kCachePageSize);
    remove_frame(c, f);
}

// Keeps the frame count near capacity. A clock hand sweeps the unpinned frames: one used since
// the hand last passed gets another round, one that was not goes. A frame counts as used only
// when it is asked for again after another frame was made: the accesses of one record read or
// write come in a burst, and counting the burst would let a walk over more pages than the cache
// holds push out every page it will need in its next round (the ring's last frame moves into
// the victim's place, so a frame of a single burst is the next to go). Two full sweeps always find
// a victim while the ring holds a frame; pinned frames may take the cache past its capacity.
int evict(PageCache& c) {
    size_t idle = 0;
    while (c.frames.size() > c.capacity && !c.ring.empty() && idle <= 2 * c.ring.size()) {
        if (c.hand >= c.ring.size()) c.hand = 0;
        CacheFrame* f = c.ring[c.hand];
        if (f->pinned || c.referenced[f->page] || f->ahead) {
            c.referenced[f->page] = 0;
            f->ahead = false;
            ++c.hand;
            ++idle;
            continue;
        }
        if (f->dirty) {
            int r = write_back(c, f);
            if (r < 0) return r;
        }
        if (c.spare.size() < kSpareFrames) {
            ring_remove(c, f);
            set_frame(c, f->page, nullptr);
            c.spare.push_back(c.frames.extract(f->page));
        } else {
            remove_frame(c, f);
        }
        c.stats.evictions++;
        idle = 0;
    }
    return 0;
}

// A frame for `page`, not yet in the cache: a spare one or a new one, clean, unpinned, outside
// the ring; its bytes are undefined.
PageCache::FrameMap::node_type take_frame(PageCache& c, uint64_t page) {
    PageCache::FrameMap::node_type entry;
    if (!c.spare.empty()) {
        entry = std::move(c.spare.back());
        c.spare.pop_back();
    } else {
        // Default-initialised: every caller fills the bytes.
        std::unique_ptr<CacheFrame> made(new CacheFrame);
        entry = c.frames.extract(c.frames.emplace(page, std::move(made)).first);
    }
    CacheFrame* f = entry.mapped().get();
    f->dirty = false;
    f->pinned = false;
    f->ring_at = SIZE_MAX;
    f->committed.reset();
    f->ahead = false;
    f->page = page;
    f->loaded_at = ++c.loads;
    return entry;
}

void give_back(PageCache& c, PageCache::FrameMap::node_type entry) {
    if (c.spare.size() < kSpareFrames) c.spare.push_back(std::move(entry));
}

CacheFrame* enter_frame(PageCache& c, PageCache::FrameMap::node_type entry) {
    CacheFrame* f = entry.mapped().get();
    ring_add(c, f);
    set_frame(c, f->page, f);
    entry.key() = f->page;
    c.frames.insert(std::move(entry));
    return f;
}

// How many pages from `page` on one read takes: more than one only when the misses walk the
// file page after page, and never over a page the cache holds (its bytes may be newer than the
// file's) or past the file's end.
size_t read_span(PageCache& c, uint64_t page) {
    const bool in_step = page == c.next_miss;
    c.sequential = in_step ? c.sequential + 1 : 0;
    if (c.sequential < 2) return 1;
    const uint64_t in_file = (c.disk_size + kCachePageSize - 1) / kCachePageSize;
    // A small part of the cache, so that what is read ahead is not pushed out before its use.
    const size_t most = std::clamp<size_t>(c.capacity / 16, 1, kReadAheadPages);
    size_t n = 1;
    while (n < most && page + n < in_file && !find_frame(c, page + n))
        ++n;
    return n;
}

// A frame asked for again: it counts as used only once other frames came in since it was made
// (see evict), and a frame read ahead begins its burst when the walk reaches it.
void note_hit(PageCache& c, CacheFrame& f) {
    c.stats.hits++;
    if (f.ahead) {
        f.ahead = false;
        f.loaded_at = c.loads;
    } else if (f.loaded_at != c.loads) {
        c.referenced[f.page] = 1;
    }
}

int get_frame(PageCache& c, uint64_t page, bool will_overwrite, CacheFrame** out) {
    if (CacheFrame* found = find_frame(c, page)) {
        note_hit(c, *found);
        *out = found;
        return 0;
    }
    uint64_t off = page * kCachePageSize;
    if (will_overwrite || off >= c.disk_size) {
        int r = evict(c);
        if (r < 0) return r;
        auto entry = take_frame(c, page);
        std::memset(entry.mapped()->data, 0, kCachePageSize);
        *out = enter_frame(c, std::move(entry));
        return 0;
    }
    const size_t span = read_span(c, page);
    c.next_miss = page + span;
    if (span == 1) {
        int r = evict(c);
        if (r < 0) return r;
        auto entry = take_frame(c, page);
        size_t got = 0;
        r = io_read_full(*c.ops, c.fd, entry.mapped()->data, kCachePageSize, off, &got);
        if (r < 0) {
            give_back(c, std::move(entry));
            return r;
        }
        c.stats.reads++;
        *out = enter_frame(c, std::move(entry));
        return 0;
    }
    // A walk through the file: its next pages in one read. The clock hand passes over them once
    // while the walk is still on its way to them; the asked-for page comes last, so that no
    // eviction for the others can take it.
    if (c.ahead.size() < span * kCachePageSize) c.ahead.resize(kReadAheadPages * kCachePageSize);
    size_t got = 0;
    int r = io_read_full(*c.ops, c.fd, c.ahead.data(), span * kCachePageSize, off, &got);
    if (r < 0) return r;
    c.stats.reads += span;
    for (size_t i = span; i-- > 0;) {
        if ((r = evict(c)) < 0) return r;
        auto entry = take_frame(c, page + i);
        std::memcpy(entry.mapped()->data, c.ahead.data() + i * kCachePageSize, kCachePageSize);
        CacheFrame* f = enter_frame(c, std::move(entry));
        f->ahead = i > 0;
        *out = f;
    }
    return 0;
}

} // namespace

PageCache::~PageCache() {
    if (fd >= 0) cache_close(*this);
}

int cache_open(PageCache& c, const std::string& path, int flags) {
    if (c.fd >= 0) return -EBUSY;
    if (c.capacity == 0) c.capacity = kBudgetFrames;
    c.ops = &io();
    int fd = c.ops->open(c.ops->ctx, path.c_str(), flags);
    if (fd < 0) return fd;
    uint64_t size = 0;
    int r = c.ops->size(c.ops->ctx, fd, &size);
    if (r < 0) {
        c.ops->close(c.ops->ctx, fd);
        return r;
    }
    c.fd = fd;
    c.path = path;
    c.read_only = (flags & kIoReadOnly) != 0;
    c.size = c.disk_size = size;
    c.txn_open = false;
    forget_all(c);
    c.stats = {};
    return 0;
}

bool cache_is_open(const PageCache& c) {
    return c.fd >= 0;
}

int cache_close(PageCache& c) {
    if (c.fd < 0) return 0;
    if (c.txn_open) cache_txn_discard(c);
    int r = c.read_only ? 0 : cache_flush(c);
    int rc = c.ops->close(c.ops->ctx, c.fd);
    if (r == 0) r = rc;
    c.fd = -1;
    forget_all(c);
    return r;
}

int cache_read(PageCache& c, uint64_t pos, void* buf, size_t n) {
    if (c.fd < 0) return -EBADF;
    auto* p = static_cast<uint8_t*>(buf);
    while (n > 0) {
        uint64_t page = pos / kCachePageSize;
        size_t in = static_cast<size_t>(pos % kCachePageSize);
        size_t take = std::min(n, kCachePageSize - in);
        if (pos >= c.size) {
            std::memset(p, 0, n);
            return 0;
        }
        CacheFrame* f;
        int r = get_frame(c, page, false, &f);
        if (r < 0) return r;
        std::memcpy(p, f->data + in, take);
        p += take;
        pos += take;
        n -= take;
    }
    return 0;
}

int cache_write_around(PageCache& c, uint64_t pos, const void* buf, size_t n) {
    if (c.fd < 0) return -EBADF;
    if (c.read_only) return -EROFS;
    // A transaction's pages reach the file only after its log: those bytes need frames.
    if (c.txn_open || n == 0) return cache_write(c, pos, buf, n);
    const uint64_t first = pos / kCachePageSize, last = (pos + n - 1) / kCachePageSize;
    for (uint64_t p = first; p <= last && p < c.by_page.size(); ++p) {
        CacheFrame* f = find_frame(c, p);
        if (!f) continue;
        if (f->dirty) {
            int r = write_back(c, f);
            if (r < 0) return r;
        }
        drop_frame(c, f);
    }
    int r = io_write_full(*c.ops, c.fd, buf, n, pos);
    if (r < 0) return r;
    restamp(c, pos, n);
    c.stats.writes += last - first + 1;
    if (pos + n > c.size) c.size = pos + n;
    if (pos + n > c.disk_size) c.disk_size = pos + n;
    return 0;
}

void cache_prefetch(const PageCache& c, uint64_t pos, size_t n) {
    if (n == 0 || pos / kCachePageSize != (pos + n - 1) / kCachePageSize) return;
    const CacheFrame* f = find_frame(c, pos / kCachePageSize);
    if (!f) return;
    __builtin_prefetch(f); // the frame's flags
    const uint8_t* p = f->data + pos % kCachePageSize;
    for (size_t off = 0; off < n; off += 64)
        __builtin_prefetch(p + off, 1);
    if (pos / kStampBlock < c.stamps.size()) __builtin_prefetch(&c.stamps[pos / kStampBlock], 1);
}

void cache_preload(PageCache& c) {
    const uint64_t pages = (c.size + kCachePageSize - 1) / kCachePageSize;
    if (c.fd < 0 || pages + c.frames.size() > c.capacity) return;
    // One byte of each page in order: the misses walk the file, so each read takes the run after.
    uint8_t b;
    for (uint64_t p = 0; p < pages; ++p)
        if (cache_read(c, p * kCachePageSize, &b, 1) < 0) return;
}

int cache_write(PageCache& c, uint64_t pos, const void* buf, size_t n) {
    if (c.fd < 0) return -EBADF;
    if (c.read_only) return -EROFS;
    auto* p = static_cast<const uint8_t*>(buf);
    // Most writes are a few bytes inside one block of a page the cache holds and that is dirty
    // already (and pinned, inside a transaction): only the bytes and the block's stamp change.
    if (n > 0 && pos / kStampBlock == (pos + n - 1) / kStampBlock && pos + n <= c.size) {
        CacheFrame* f = find_frame(c, pos / kCachePageSize);
        if (f && f->dirty && (f->pinned || !c.txn_open) && pos / kStampBlock < c.stamps.size()) {
            note_hit(c, *f);
            std::memcpy(f->data + pos % kCachePageSize, p, n);
            c.stamps[pos / kStampBlock] = ++c.stamp_clock;
            return 0;
        }
    }
    while (n > 0) {
        uint64_t page = pos / kCachePageSize;
        size_t in = static_cast<size_t>(pos % kCachePageSize);
        size_t take = std::min(n, kCachePageSize - in);
        CacheFrame* f;
        // A page wholly behind the size holds nothing worth reading.
        bool fresh = page * kCachePageSize >= c.size;
        int r = get_frame(c, page, fresh, &f);
        if (r < 0) return r;
        if (c.txn_open && !f->pinned) {
            if (f->dirty) { // committed bytes the file does not have yet
                f->committed = std::make_unique<uint8_t[]>(kCachePageSize);
                std::memcpy(f->committed.get(), f->data, kCachePageSize);
            }
            f->pinned = true;
            ring_remove(c, f);
            c.pinned_pages.push_back(page);
        }
        std::memcpy(f->data + in, p, take);
        restamp(c, pos, take);
        if (!f->dirty) note_dirty(c, page);
        f->dirty = true;
        p += take;
        pos += take;
        n -= take;
        if (pos > c.size) c.size = pos;
    }
    return 0;
}

namespace {

// Writes back every dirty, unpinned page; with `runs`, neighbouring whole pages go out together.
int flush_pages(PageCache& c, bool runs) {
    if (c.fd < 0) return 0;
    std::vector<uint64_t> pages;
    pages.swap(c.dirty_pages);
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    const size_t kRun = runs ? 64 : 1; // pages in one write
    std::vector<uint8_t> run;
    std::vector<CacheFrame*> in_run;
    uint64_t run_first = 0;
    auto write_run = [&]() {
        if (in_run.empty()) return 0;
        int r = io_write_full(*c.ops, c.fd, run.data(), run.size(), run_first * kCachePageSize);
        if (r < 0) return r;
        for (CacheFrame* f : in_run) {
            f->dirty = false;
            c.stats.writes++;
        }
        uint64_t end = run_first * kCachePageSize + run.size();
        if (end > c.disk_size) c.disk_size = end;
        run.clear();
        in_run.clear();
        return 0;
    };
    for (size_t i = 0; i < pages.size(); ++i) {
        CacheFrame* f = find_frame(c, pages[i]);
        if (!f || !f->dirty) continue;
        if (f->pinned) { // written once its transaction is over
            c.dirty_pages.push_back(pages[i]);
            continue;
        }
        uint64_t off = pages[i] * kCachePageSize;
        bool whole = off + kCachePageSize <= c.size;
        if (!in_run.empty() &&
            (pages[i] != run_first + in_run.size() || !whole || in_run.size() == kRun)) {
            if (int r = write_run(); r < 0) {
                c.dirty_pages.insert(c.dirty_pages.end(), pages.begin() + i, pages.end());
                for (CacheFrame* g : in_run)
                    c.dirty_pages.push_back(g->page);
                return r;
            }
        }
        if (!whole) { // the short last page, or one the size has left behind
            if (int r = write_back(c, f); r < 0) {
                c.dirty_pages.insert(c.dirty_pages.end(), pages.begin() + i, pages.end());
                return r;
            }
            continue;
        }
        if (in_run.empty()) run_first = pages[i];
        run.insert(run.end(), f->data, f->data + kCachePageSize);
        in_run.push_back(f);
    }
    if (int r = write_run(); r < 0) {
        for (CacheFrame* g : in_run)
            c.dirty_pages.push_back(g->page);
        return r;
    }
    return 0;
}

} // namespace

int cache_flush(PageCache& c) {
    return flush_pages(c, false);
}

int cache_flush_runs(PageCache& c) {
    return flush_pages(c, true);
}

int cache_sync(PageCache& c) {
    int r = cache_flush(c);
    if (r < 0) return r;
    return c.ops->sync(c.ops->ctx, c.fd);
}

int cache_write_through(PageCache& c, uint64_t pos, size_t n) {
    if (n == 0) return 0;
    for (uint64_t page = pos / kCachePageSize; page <= (pos + n - 1) / kCachePageSize; ++page) {
        CacheFrame* f = find_frame(c, page);
        if (!f) continue;
        if (f->dirty && !f->pinned) {
            int r = write_back(c, f);
            if (r < 0) return r;
        }
    }
    return 0;
}

void cache_drop_clean(PageCache& c) {
    for (auto it = c.frames.begin(); it != c.frames.end();) {
        CacheFrame* f = it->second.get();
        if (!f->dirty) {
            ring_remove(c, f);
            set_frame(c, f->page, nullptr);
            it = c.frames.erase(it);
        } else {
            ++it;
        }
    }
}

int cache_txn_begin(PageCache& c) {
    if (c.txn_open) return -EBUSY;
    int r = cache_flush(c);
    if (r < 0) return r;
    c.txn_open = true;
    c.txn_begin_size = c.size;
    return 0;
}

int cache_txn_pages(PageCache& c,
                    int (*fn)(void* user, uint64_t offset, const uint8_t* data, size_t length),
                    void* user) {
    std::vector<uint64_t> pages = c.pinned_pages;
    std::sort(pages.begin(), pages.end());
    for (uint64_t page : pages) {
        CacheFrame* f = find_frame(c, page);
        if (!f) continue;
        uint64_t off = f->page * kCachePageSize;
        if (off >= c.size) continue;
        size_t len = static_cast<size_t>(std::min<uint64_t>(kCachePageSize, c.size - off));
        int r = fn(user, off, f->data, len);
        if (r != 0) return r;
    }
    return 0;
}

size_t cache_txn_page_count(const PageCache& c) {
    return c.pinned_pages.size();
}

void cache_txn_release(PageCache& c) {
    for (uint64_t page : c.pinned_pages)
        if (CacheFrame* f = find_frame(c, page)) {
            f->pinned = false;
            ring_add(c, f);
            f->committed.reset();
            if (f->dirty) c.dirty_pages.push_back(page);
        }
    c.pinned_pages.clear();
    c.txn_open = false;
}

void cache_txn_keep(PageCache& c) {
    cache_txn_release(c);
    c.txn_open = true;
    c.txn_begin_size = c.size;
}

int cache_txn_writeback(PageCache& c) {
    cache_txn_release(c);
    return cache_flush_runs(c);
}

void cache_txn_discard(PageCache& c) {
    std::vector<uint64_t> pages;
    pages.swap(c.pinned_pages);
    for (uint64_t page : pages) {
        CacheFrame* f = find_frame(c, page);
        if (!f) continue;
        if (!f->committed) {
            drop_frame(c, f);
            continue;
        }
        std::memcpy(f->data, f->committed.get(), kCachePageSize);
        f->committed.reset();
        f->pinned = false;
        ring_add(c, f);
        restamp(c, f->page * kCachePageSize, kCachePageSize);
        c.dirty_pages.push_back(page);
    }
    c.size = c.txn_begin_size;
    c.txn_open = false;
}

} // namespace gartling::store
