#include "store/rebuild.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>
#include <set>

#include "store/bytes.h"
#include "store/check.h"
#include "store/internal.h"
#include "store/status_log.h"
#include "store/txn.h"
#include "store/txn_internal.h"

namespace gartling::store {
namespace {

struct Out {
    const RebuildOptions* opt;
    bool console;
    void say(const std::string& text) const {
        if (opt && opt->progress) {
            opt->progress(opt->user, text);
        } else if (console) {
            std::printf("%s\n", text.c_str());
            std::fflush(stdout);
        } else {
            std::string t = text;
            while (!t.empty() && t.front() == '\n')
                t.erase(t.begin());
            status_log(t);
        }
    }
};

bool console_in_line_mode() {
    struct termios tio;
    return ::isatty(1) && ::tcgetattr(1, &tio) == 0 && (tio.c_lflag & ICANON);
}

std::string hex_dump(const uint8_t* p, size_t n) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02X", p[i]);
        if (i) out += ' ';
        out += b;
    }
    return out;
}

// A buffered key while it is sorted: the eight bytes that decide most comparisons, and where it
// lies in the buffer. The arrays are shared by the sorts of all indexes, which run one at a
// time, so that their memory is made once.
struct SortItem {
    uint64_t prefix;
    uint32_t at;
};
struct SortScratch {
    std::vector<SortItem> items, spare;
};

// Keys of one index with their record positions, sorted through the temporary file in runs of
// bounded size and merged.
struct Sorter {
    size_t rec = 0; // key bytes + 4 position bytes
    std::vector<uint8_t> buf;
    const IoOps* ops = nullptr;
    int fd = -1;
    std::string path;
    uint64_t file_end = 0;
    struct Run {
        uint64_t off, count;
    };
    std::vector<Run> runs;
    // merge state
    struct Head {
        size_t run;
        std::vector<uint8_t> block;
        size_t at = 0, have = 0;
        uint64_t left = 0, next_off = 0;
    };
    std::vector<Head> heads;
    std::vector<size_t> heap;
    std::string dir; // beside the database: its lock keeps other rebuilds of it away
    SortScratch* scratch = nullptr;
    bool in_memory = false; // no run was written: scratch->items is the order of buf
    size_t memory_at = 0;

    ~Sorter() { close(); }
    void close() {
        if (fd >= 0) {
            ops->close(ops->ctx, fd);
            ops->unlink(ops->ctx, path.c_str());
        }
        fd = -1;
        std::vector<uint8_t>().swap(buf);
        in_memory = false;
        std::vector<Head>().swap(heads);
    }
    int open_file() {
        ops = &io();
        uint64_t clock = static_cast<uint64_t>(
            std::chrono::system_clock::now().time_since_epoch().count() / 1000);
        for (int tries = 0; tries < 64; ++tries) {
            path = dir + "/" + sort_file_name(clock + tries * 0x10001);
            fd = ops->open(ops->ctx, path.c_str(), kIoCreate);
            if (fd >= 0) return 0;
            if (fd != -EEXIST) break;
        }
        fd = -1;
        return kErrCannotOpen;
    }
    // The buffered keys in ascending order: scratch->items.
    void sort_buffer() const {
        size_t n = buf.size() / rec;
        const uint8_t* base = buf.data();
        size_t len = rec;
        // Bytes every key shares (a common text in front, high zeros of numbers) decide
        // nothing: the eight bytes behind them, most significant first, decide most
        // comparisons without touching the keys themselves.
        size_t same = len;
        for (size_t i = 1; i < n && same > 0; ++i) {
            const uint8_t* k = base + i * len;
            size_t b = 0;
            while (b < same && k[b] == base[b])
                ++b;
            same = b;
        }
        using Item = SortItem;
        std::vector<Item>& items = scratch->items;
        std::vector<Item>& spare = scratch->spare;
        // The prefixes in order by an LSD radix sort of 11-bit digits, whose counts are all
        // taken while the prefixes are made (a digit all items share costs no pass), then each
        // run of one prefix by the bytes behind it.
        constexpr int kDigits = 6, kBits = 11;
        constexpr size_t kBuckets = size_t(1) << kBits;
        std::vector<size_t> at(kDigits * kBuckets, 0);
        items.resize(n);
        const bool whole = same + 8 <= len;
        for (size_t i = 0; i < n; ++i) {
            uint64_t p = 0;
            const uint8_t* k = base + i * len + same;
            if (whole) {
                p = uint64_t(get32be(k)) << 32 | get32be(k + 4);
            } else {
                for (size_t b = 0; b < 8; ++b)
                    p = (p << 8) | (same + b < len ? k[b] : 0);
            }
            items[i] = {p, uint32_t(i)};
            for (int d = 0; d < kDigits; ++d)
                at[d * kBuckets + ((p >> (d * kBits)) & (kBuckets - 1))]++;
        }
        spare.resize(n);
        for (int d = 0; d < kDigits && n > 1; ++d) {
            size_t* count = at.data() + d * kBuckets;
            const int shift = d * kBits;
            if (count[(items.front().prefix >> shift) & (kBuckets - 1)] == n) continue;
            size_t sum = 0;
            for (size_t b = 0; b < kBuckets; ++b) {
                const size_t c = count[b];
                count[b] = sum;
                sum += c;
            }
            for (const Item& it : items)
                spare[count[(it.prefix >> shift) & (kBuckets - 1)]++] = it;
            items.swap(spare);
        }
        const size_t rest = same + 8; // where the prefix ends
        if (len > rest)
            for (size_t i = 0; i < n;) {
                size_t j = i + 1;
                while (j < n && items[j].prefix == items[i].prefix)
                    ++j;
                if (j - i > 1)
                    std::sort(items.begin() + i, items.begin() + j,
                              [base, len, rest](const Item& a, const Item& b) {
                                  return std::memcmp(base + size_t(a.at) * len + rest,
                                                     base + size_t(b.at) * len + rest,
                                                     len - rest) < 0;
                              });
                i = j;
            }
    }
    int spill() {
        if (buf.empty()) return 0;
        if (fd < 0) {
            int r = open_file();
            if (r) return r;
        }
        sort_buffer();
        const std::vector<SortItem>& order = scratch->items;
        size_t n = order.size();
        const uint8_t* base = buf.data();
        size_t len = rec;
        std::vector<uint8_t> out;
        out.reserve(std::min<size_t>(buf.size(), 1u << 20));
        uint64_t off = file_end;
        for (size_t i = 0; i < n; ++i) {
            out.insert(out.end(), base + size_t(order[i].at) * len,
                       base + size_t(order[i].at) * len + len);
            if (out.size() >= (1u << 20) || i + 1 == n) {
                if (io_write_full(*ops, fd, out.data(), out.size(), file_end) < 0) return kErrWrite;
                file_end += out.size();
                out.clear();
            }
        }
        runs.push_back({off, n});
        buf.clear();
        return 0;
    }
    // The caller spills (SortMemory) when the buffers of all indexes reach their budget.
    void add(const uint8_t* key, size_t key_len, uint32_t pos) {
        uint8_t entry[kMaxKeyLength + 4];
        std::memcpy(entry, key, key_len);
        put32be(entry + key_len, pos);
        buf.insert(buf.end(), entry, entry + rec);
    }
    bool less(size_t a, size_t b) const {
        const Head& x = heads[a];
        const Head& y = heads[b];
        return std::memcmp(x.block.data() + x.at, y.block.data() + y.at, rec) > 0;
    }
    int fill(Head& h) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(h.left, h.block.size() / rec));
        if (want == 0) return 0;
        size_t got = 0;
        if (io_read_full(*ops, fd, h.block.data(), want * rec, h.next_off, &got) < 0 ||
            got < want * rec)
            return kErrRead;
        h.next_off += want * rec;
        h.left -= want;
        h.at = 0;
        h.have = want * rec;
        return 0;
    }
    int finish() {
        if (runs.empty()) { // everything fitted into memory: no sort file needed
            sort_buffer();
            in_memory = true;
            memory_at = 0;
            return 0;
        }
        int r = spill();
        if (r) return r;
        buf.clear();
        buf.shrink_to_fit();
        heads.resize(runs.size());
        size_t block = std::max<size_t>(rec, (256u << 10) / rec * rec);
        for (size_t i = 0; i < runs.size(); ++i) {
            Head& h = heads[i];
            h.run = i;
            h.block.resize(block);
            h.left = runs[i].count;
            h.next_off = runs[i].off;
            if ((r = fill(h))) return r;
            if (h.have) heap.push_back(i);
        }
        auto cmp = [this](size_t a, size_t b) { return less(a, b); };
        std::make_heap(heap.begin(), heap.end(), cmp);
        return 0;
    }
    // 1 with the next key and position, 0 at the end, or -error.
    int next(uint8_t* key, size_t key_len, uint32_t* pos) {
        if (runs.empty()) {
            if (!in_memory || memory_at == scratch->items.size()) return 0;
            const uint8_t* k = buf.data() + size_t(scratch->items[memory_at++].at) * rec;
            std::memcpy(key, k, key_len);
            *pos = get32be(k + key_len);
            return 1;
        }
        if (heap.empty()) return 0;
        auto cmp = [this](size_t a, size_t b) { return less(a, b); };
        std::pop_heap(heap.begin(), heap.end(), cmp);
        Head& h = heads[heap.back()];
        std::memcpy(key, h.block.data() + h.at, key_len);
        *pos = get32be(h.block.data() + h.at + key_len);
        h.at += rec;
        if (h.at >= h.have) {
            h.have = 0;
            int r = fill(h);
            if (r) return -r;
        }
        if (h.have)
            std::push_heap(heap.begin(), heap.end(), cmp);
        else
            heap.pop_back();
        return 1;
    }
};

// The sort memory of all indexes together: an index whose keys need more than its share takes
// what the others leave unused, and when the buffers together would outgrow the budget, the
// largest is written out as a run. Every index keeps a share of at least 4096 bytes and 16 keys.
struct SortMemory {
    std::vector<std::unique_ptr<Sorter>>& sorters;
    size_t budget = 0, buffered = 0, per_record = 0; // per_record: key bytes one record adds
    SortMemory(std::vector<std::unique_ptr<Sorter>>& all, size_t memory, size_t records)
        : sorters(all) {
        const size_t share = std::max<size_t>(4096, memory / std::max<size_t>(1, all.size()));
        size_t need = 0;
        for (auto& so : all) {
            budget += std::max(share, so->rec * 16);
            per_record += so->rec;
            need += so->rec * records;
        }
        // Everything fits: each buffer is made once at its final size.
        if (need <= budget)
            for (auto& so : all)
                so->buf.reserve(so->rec * records);
    }
    // After the keys of one record: room for the next record's keys.
    int added(size_t bytes) {
        buffered += bytes;
        while (buffered > 0 && buffered + per_record > budget) {
            Sorter* largest = nullptr;
            for (auto& so : sorters)
                if (!largest || so->buf.size() > largest->buf.size()) largest = so.get();
            buffered -= largest->buf.size();
            if (int r = largest->spill()) return r;
            // A spilled buffer keeps its memory for the next run, while the buffers together
            // hold no more than twice the budget (a growing buffer may double).
            size_t held = 0;
            for (auto& so : sorters)
                held += so->buf.capacity();
            if (held > 2 * budget) std::vector<uint8_t>().swap(largest->buf);
        }
        return 0;
    }
};

// Reads a walk's records from runs of the file held in memory: a run is read through the cache
// when a record lies outside the one held, so that a walk over neighbouring records makes one
// cache read per run instead of one per record. A run goes up from the record (an ascending
// walk) or down from its end (a descending one); it is read only when the walk stays close,
// otherwise the record alone.
struct RunReader {
    StoreFile& f;
    bool down;
    std::vector<uint8_t> buf;
    uint64_t at = 0, len = 0, last = UINT64_MAX;
    static constexpr size_t kRun = 64 * 1024;
    RunReader(StoreFile& file, bool downward) : f(file), down(downward) {}
    // The bytes [pos, pos + n), or nullptr when they cannot be read.
    const uint8_t* get(uint64_t pos, size_t n) {
        static const uint8_t none = 0;
        if (n == 0) return &none;
        const bool close = last != UINT64_MAX && (down ? last >= pos && last - pos <= kPageSize
                                                       : pos >= last && pos - last <= kPageSize);
        last = pos;
        if (pos >= at && pos + n <= at + len) return buf.data() + (pos - at);
        uint64_t from = pos, size = n;
        if (close && n < kRun) {
            size = kRun;
            if (down) from = pos + n >= kRun ? pos + n - kRun : 0;
        }
        if (buf.size() < size) buf.resize(size);
        if (raw_read(f, static_cast<uint32_t>(from), buf.data(), size_t(size))) {
            len = 0;
            if (size == n || raw_read(f, static_cast<uint32_t>(pos), buf.data(), n)) return nullptr;
            from = pos;
            size = n;
        }
        at = from;
        len = size;
        return buf.data() + (pos - at);
    }
};

bool node_record_ok(Tree& t, uint32_t pos) {
    StoreFile* owner = space_owner(*t.s, *t.f);
    if (pos < t.rh || uint64_t(pos) + t.node_size > uint64_t(owner->h.logical_end) + 1)
        return false;
    if (!t.rh) return true;
    uint8_t b[kSuperRecordHeader];
    if (raw_read(*t.f, pos - t.rh, b, t.rh)) return false;
    RecordHeader rec = decode_record_header(b, t.rh);
    if (rec.mark != t.rec_mark || rec.total != t.rh + t.node_size) return false;
    return !t.aligned || ((pos - t.rh) % kPageSize == 0 && rec.member == t.owner);
}

// Nodes of the old tree and of the free-node stack that are sound enough to be used again.
void collect_old_nodes(Tree& t, std::vector<uint32_t>* out) {
    StoreFile* owner = space_owner(*t.s, *t.f);
    size_t limit = owner->h.logical_end / kPageSize + 2;
    // One bit per page-sized block: nodes are whole blocks, so the bits stay small beside a
    // set of positions on a large file.
    std::vector<bool> seen(limit + 1, false);
    auto slot = [](uint32_t pos) { return size_t(pos / kPageSize); };
    size_t count = 0;
    std::vector<uint32_t> queue;
    if (t.f->h.root) queue.push_back(t.f->h.root);
    Node n;
    for (size_t i = 0; i < queue.size() && count < limit; ++i) {
        uint32_t pos = queue[i];
        if (!node_record_ok(t, pos) || seen[slot(pos)]) continue;
        // A leaf's space is all that is wanted from it: only interior nodes are decoded.
        uint8_t leaf = 0;
        if (raw_read(*t.f, pos + 17, &leaf, 1)) continue;
        if (leaf != 1 && node_read(t, pos, n)) continue;
        seen[slot(pos)] = true;
        out->push_back(pos);
        ++count;
        if (leaf != 1 && !n.leaf)
            for (uint32_t c : n.ptrs)
                if (c / kPageSize <= limit && !seen[slot(c)]) queue.push_back(c);
    }
    std::vector<uint32_t>().swap(queue);
    uint32_t pos = t.f->h.free_nodes;
    while (pos && count < limit && node_record_ok(t, pos) && !seen[slot(pos)]) {
        uint8_t hdr[kNodeHeaderSize];
        if (raw_read(*t.f, pos, hdr, sizeof hdr) || get32(hdr + 4) != 0xFFFFFFFFu) break;
        seen[slot(pos)] = true;
        out->push_back(pos);
        ++count;
        pos = get32(hdr);
    }
    std::sort(out->rbegin(), out->rend()); // taken from the back: lowest positions first
}

struct Loader {
    Tree t;
    std::vector<uint32_t> reuse;
    std::vector<Node> levels;
    std::vector<size_t> bytes;
    uint32_t leftmost = 0;
    uint64_t count = 0;
    int error = 0;
    Node spare; // the buffers of the node written last, for the next one
    std::vector<std::vector<uint8_t>> highs; // per level: the high key of the node closed last

    // A new node in out, whose buffers are taken again.
    int alloc(bool leaf, Node& out) {
        std::vector<uint8_t> keys = std::move(out.keys), high = std::move(out.high);
        std::vector<uint32_t> ptrs = std::move(out.ptrs);
        keys.clear();
        ptrs.clear();
        out = Node{};
        out.keys = std::move(keys);
        out.ptrs = std::move(ptrs);
        out.leaf = leaf;
        out.member = t.member_byte;
        if (leaf) {
            high.assign(t.key_len, 0xFF);
            out.high = std::move(high);
        }
        if (!reuse.empty()) {
            out.pos = reuse.back();
            reuse.pop_back();
            return 0;
        }
        uint32_t need = t.rh + t.node_size, rpos = 0;
        int r = take_end(*t.s, *t.f, need, t.aligned, &rpos);
        if (r) return r;
        if (t.rh) {
            RecordHeader rec{t.rec_mark, need, t.rec_used, t.owner, t.rec_link};
            if ((r = write_record_header(*t.f, rpos, rec))) return r;
        }
        out.pos = rpos + t.rh;
        return 0;
    }
    size_t cap(bool leaf) const { return leaf ? t.cap.leaf : t.cap.interior; }
    int max_n(bool leaf) const { return leaf ? t.cap.marks : t.node_size / 4; }
    size_t last_entry_bytes(const Node& n) const { return node_entry_bytes(t, n, n.n - 1); }
    void push(Node& n, const uint8_t* key, uint32_t ptr) {
        n.keys.insert(n.keys.end(), key, key + t.key_len);
        n.ptrs.push_back(ptr);
        n.n++;
    }
    void pop(Node& n) {
        n.keys.resize(n.keys.size() - t.key_len);
        n.ptrs.pop_back();
        n.n--;
    }
    int add(size_t level, const uint8_t* key, uint32_t ptr) {
        int r;
        if (levels.size() <= level) {
            Node fresh;
            if ((r = alloc(level == 0, fresh))) return r;
            if (level == 0) leftmost = fresh.pos;
            levels.push_back(std::move(fresh));
            bytes.push_back(0);
        }
        Node& n = levels[level];
        push(n, key, ptr);
        size_t add_bytes = last_entry_bytes(n);
        if (n.n <= max_n(n.leaf) && bytes[level] + add_bytes <= cap(n.leaf)) {
            bytes[level] += add_bytes;
            return 0;
        }
        pop(n);
        if (n.n == 0) return kErrBadNode; // one entry never fits: capacities are broken
        Node& fresh = spare;
        if ((r = alloc(n.leaf, fresh))) return r;
        Node& cur = levels[level]; // alloc does not touch levels, but stay explicit
        cur.right = fresh.pos;
        fresh.left = cur.pos;
        // Passed up as the key of the level above, which copies it before it closes a node
        // of its own: one buffer per level.
        if (highs.size() <= level) highs.resize(level + 1);
        std::vector<uint8_t>& high = highs[level];
        high.assign(cur.key(cur.n - 1, t.key_len), cur.key(cur.n - 1, t.key_len) + t.key_len);
        if (cur.leaf) cur.high = high;
        if ((r = node_write(t, cur))) return r;
        uint32_t closed = cur.pos;
        std::swap(levels[level], spare);
        push(levels[level], key, ptr);
        bytes[level] = last_entry_bytes(levels[level]);
        return add(level + 1, high.data(), closed);
    }
    int finish() {
        int r;
        std::vector<uint8_t> top(t.key_len, 0xFF);
        for (size_t level = 0; level < levels.size(); ++level) {
            Node& n = levels[level];
            n.right = 0;
            if (n.leaf) n.high = top;
            if ((r = node_write(t, n))) return r;
            if (level + 1 == levels.size()) {
                t.f->h.root = n.pos;
                break;
            }
            if ((r = add(level + 1, top.data(), n.pos))) return r;
        }
        t.f->h.leftmost = leftmost;
        t.f->h.entries = static_cast<uint32_t>(count);
        t.f->header_dirty = true;
        return 0;
    }
    int release_rest() {
        std::vector<uint8_t> b(t.node_size, 0);
        for (uint32_t pos : reuse) {
            std::fill(b.begin(), b.end(), 0);
            put32(b.data(), t.f->h.free_nodes);
            put32(b.data() + 4, 0xFFFFFFFFu);
            b[16] = t.member_byte;
            if (raw_write(*t.f, pos, b.data(), b.size()) == 0) t.f->h.free_nodes = pos;
        }
        reuse.clear();
        t.f->header_dirty = true;
        return 0;
    }
};

// A rebuild meets nearly every page of the files it works on (old nodes, records, and the
// closing check walks every record): a file that fits into the cache is read into it from
// start to end first, so that it comes in long reads instead of one read for each page as the
// walks reach it.
void read_in_whole(StoreFile& f) {
    cache_preload(f.phys->cache);
}

// A header marked 'c' is opened by nothing: turn it into a set flag, which the rebuild opens.
int unmark_compacted(Store& s, const std::string& full) {
    size_t bang = full.find('!');
    if (bang == std::string::npos) {
        const IoOps& ops = io();
        int fd = ops.open(ops.ctx, full.c_str(), kIoRead);
        if (fd < 0) return 0;
        uint8_t h[kHeaderSize];
        size_t got = 0;
        int r = io_read_full(ops, fd, h, sizeof h, 0, &got);
        if (r == 0 && got == sizeof h && h[56] == kFlagCompacted) {
            h[56] = kFlagUpdated;
            r = io_write_full(ops, fd, h, sizeof h, 0);
            if (r == 0) r = ops.sync(ops.ctx, fd);
        }
        ops.close(ops.ctx, fd);
        return r < 0 ? kErrWrite : 0;
    }
    std::string host_path = full.substr(0, bang), member = full.substr(bang + 1);
    StoreFile* host = nullptr;
    for (auto& [n, f] : s.files)
        if (f->kind == FileKind::Host && f->name == host_path) host = f.get();
    if (!host) return kErrHostNotOpen;
    StoreFile* dir = file_of(s, -host->number - 1000);
    if (!dir || member.size() > kMemberNameLength) return 0;
    std::string key = member;
    key.resize(kMemberNameLength, ' ');
    Tree t = index_tree(s, *dir);
    std::vector<uint8_t> found;
    uint32_t hpos = 0;
    if (tree_find(t, kFindEqual, reinterpret_cast<const uint8_t*>(key.data()), &found, &hpos))
        return 0;
    uint8_t flag = 0;
    if (hpos < kPageSize || raw_read(*host, hpos + kHeaderFlagOffset, &flag, 1)) return 0;
    if (flag != kFlagCompacted) return 0;
    flag = kFlagUpdated;
    int r = raw_write(*host, hpos + kHeaderFlagOffset, &flag, 1);
    if (r) return r;
    return txn_commit_pending(s);
}

// A record of the data walk: its position and the length of its data.
struct Found {
    uint32_t pos, used;
};

// The header at pos as read_record_header gives it, decoded from the walk's run; anything
// read_record_header would refuse goes to it, so that the refusal is reported as always.
int walk_header(Store& s, StoreFile& df, RunReader& runs, uint32_t pos, RecordHeader* h) {
    const uint32_t rh = record_header_size(df);
    const uint64_t end = uint64_t(space_owner(s, df)->h.logical_end) + 1;
    if (pos >= kPageSize && uint64_t(pos) + rh <= end)
        if (const uint8_t* b = runs.get(pos, rh)) {
            *h = decode_record_header(b, rh);
            if (record_lengths_possible(*h, pos, rh, end)) return 0;
        }
    return read_record_header(s, df, pos, h);
}

int data_records(Store& s, StoreFile& df, std::vector<Found>* out, const Out& say) {
    uint32_t rh = record_header_size(df);
    if (df.in_super) {
        RunReader runs(df, true);
        uint32_t pos = df.h.member_chain;
        uint32_t prev = 0xFFFFFFFFu;
        while (pos) {
            if (pos >= prev) {
                say.say("member chain link does not point lower: " + std::to_string(pos));
                break;
            }
            RecordHeader h;
            if (walk_header(s, df, runs, pos, &h)) {
                say.say("unreadable record header in the member chain at " + std::to_string(pos));
                break;
            }
            if (h.mark == kMarkResource) break; // resources precede the records
            if (h.mark == kMarkActive && h.member == df.h.super_member)
                out->push_back({pos, h.used});
            else if (h.mark != kMarkMemberFree && h.mark != kMarkFree) {
                say.say("unknown mark in the member chain at " + std::to_string(pos));
                break;
            }
            prev = pos;
            pos = h.link;
        }
        std::reverse(out->begin(), out->end());
        return 0;
    }
    // A stand-alone file: the records in the order they lie, by their lengths.
    RunReader runs(df, false);
    uint64_t pos = kPageSize, end = uint64_t(df.h.logical_end) + 1;
    while (pos + rh <= end) {
        RecordHeader h;
        if (walk_header(s, df, runs, static_cast<uint32_t>(pos), &h)) break;
        if (h.mark == kMarkActive && h.used > 0)
            out->push_back({static_cast<uint32_t>(pos), h.used});
        pos += h.total;
    }
    return 0;
}

// A stand-alone data file walked block by block from the end of its header block: the records
// stay where they are; everything between them becomes free space, neighbouring free blocks are
// merged, the resources are linked again in order, the ends are set behind the last record and
// a new space index lists every free block.
int compact_standalone(Store& s, StoreFile& df, const FileSetDef& def, const Out& say) {
    const uint32_t rh = record_header_size(df);
    if (df.h.record_length != def.record_length) {
        say.say(df.name + ": record length " + std::to_string(df.h.record_length) +
                " differs from the definition's " + std::to_string(def.record_length) +
                "; the definition's is taken");
        df.h.record_length = def.record_length;
    }
    if (df.h.extension != def.data_extension) {
        say.say(df.name + ": extension size " + std::to_string(df.h.extension) +
                " differs from the definition's " + std::to_string(def.data_extension) +
                "; the definition's is taken");
        df.h.extension = def.data_extension;
    }
    const uint64_t end = std::min<uint64_t>(df.phys->cache.size, 0xFFFFFFFFull);
    enum Kind { kRecord, kResource, kFree };
    struct Block {
        uint32_t pos, total;
        Kind kind;
    };
    std::vector<Block> blocks;
    auto add_free = [&](uint64_t pos, uint64_t total) {
        if (!blocks.empty() && blocks.back().kind == kFree) {
            blocks.back().total += static_cast<uint32_t>(total);
            return;
        }
        blocks.push_back({static_cast<uint32_t>(pos), static_cast<uint32_t>(total), kFree});
    };
    // A header that can stand where it is: one of the marks, lengths inside the file.
    auto sound = [&](uint64_t pos, RecordHeader* h) {
        uint8_t b[kResourceHeader];
        if (pos + rh > end || raw_read(df, static_cast<uint32_t>(pos), b, rh)) return false;
        *h = decode_record_header(b, rh);
        if (pos + h->total > end) return false;
        switch (h->mark) {
        case kMarkActive:
            return h->total >= rh && h->used <= h->total - rh;
        case kMarkResource:
            return h->total >= kResourceHeader && h->used >= 8 &&
                   h->used <= h->total - kResourceHeader;
        case kMarkFree:
        case kMarkMemberFree:
        case kMarkSpaceNode:
            return h->total >= rh;
        default:
            return false;
        }
    };
    uint64_t unknown = 0;
    std::vector<uint8_t> scan;
    for (uint64_t pos = kPageSize; pos + rh <= end;) {
        RecordHeader h;
        if (sound(pos, &h)) {
            if (h.mark == kMarkActive && h.used > 0)
                blocks.push_back({static_cast<uint32_t>(pos), h.total, kRecord});
            else if (h.mark == kMarkResource)
                blocks.push_back({static_cast<uint32_t>(pos), h.total, kResource});
            else
                add_free(pos, h.total);
            pos += h.total;
            continue;
        }
        // Unknown bytes: up to the next active or resource mark whose header stands.
        uint64_t next = end;
        scan.resize(64 * 1024);
        for (uint64_t q = pos + 1; q + rh <= end && next == end;) {
            size_t n = static_cast<size_t>(std::min<uint64_t>(scan.size(), end - q));
            if (raw_read(df, static_cast<uint32_t>(q), scan.data(), n)) return kErrRead;
            for (size_t i = 0; i + 1 < n; ++i) {
                bool mark = (scan[i] == 0xFA && scan[i + 1] == 0xFA) ||
                            (scan[i] == 0xFE && scan[i + 1] == 0xFE);
                RecordHeader c;
                if (mark && sound(q + i, &c) && (c.mark != kMarkActive || c.used > 0) &&
                    (q + i - pos >= rh || !blocks.empty())) {
                    next = q + i;
                    break;
                }
            }
            q += n > 1 ? n - 1 : 1;
        }
        unknown += next - pos;
        if (next - pos >= rh || blocks.empty())
            add_free(pos, next - pos);
        else // too short for a header of its own: the space behind the block before
            blocks.back().total += static_cast<uint32_t>(next - pos);
        pos = next;
    }
    if (unknown)
        say.say(df.name + ": " + std::to_string(unknown) + " bytes of unknown content freed");
    while (!blocks.empty() && blocks.back().kind == kFree)
        blocks.pop_back();
    uint64_t last = blocks.empty() ? kPageSize : uint64_t(blocks.back().pos) + blocks.back().total;
    int r;
    // Free blocks written, resources collected for their new chain.
    struct Res {
        uint32_t type, number, pos;
    };
    std::vector<Res> res;
    for (const Block& b : blocks) {
        if (b.kind == kFree) {
            RecordHeader fh{kMarkFree, b.total, 0, 0, 0};
            if ((r = write_record_header(df, b.pos, fh))) return r;
        } else if (b.kind == kResource) {
            uint8_t t[8];
            if ((r = raw_read(df, b.pos + kResourceHeader, t, sizeof t))) return r;
            res.push_back({get32(t), get32(t + 4), b.pos});
        }
        if (b.kind != kFree) { // it may have taken a short gap behind it into its space
            uint8_t total[4];
            if ((r = raw_read(df, b.pos + 2, total, 4))) return r;
            if (get32(total) != b.total) {
                put32(total, b.total);
                if ((r = raw_write(df, b.pos + 2, total, 4))) return r;
            }
        }
    }
    std::stable_sort(res.begin(), res.end(), [](const Res& a, const Res& b) {
        return a.type != b.type ? a.type < b.type : a.number < b.number;
    });
    df.h.logical_end = static_cast<uint32_t>(last - 1);
    df.h.phys_end = df.h.logical_end;
    df.h.root = df.h.leftmost = df.h.free_nodes = df.h.entries = 0;
    df.h.resources = 0;
    df.header_dirty = true;
    df.version++;
    if (!res.empty() && res.front().type == 0 && res.front().number == 0) {
        for (size_t i = 0; i < res.size(); ++i) {
            uint8_t links[8];
            put32(links, res[(i + 1) % res.size()].pos);
            put32(links + 4, res[(i + res.size() - 1) % res.size()].pos);
            if ((r = raw_write(df, res[i].pos + 14, links, sizeof links))) return r;
        }
        df.h.resources = res.front().pos;
    } else {
        // Without its head the chain cannot stand: the resources found become free space, and
        // a new head starts an empty chain.
        for (const Res& x : res) {
            RecordHeader rec;
            uint8_t hb[kSuperRecordHeader];
            if ((r = raw_read(df, x.pos, hb, rh))) return r;
            rec = decode_record_header(hb, rh);
            for (Block& b : blocks)
                if (b.pos == x.pos) b.kind = kFree;
            RecordHeader fh{kMarkFree, rec.total, 0, 0, 0};
            if ((r = write_record_header(df, x.pos, fh))) return r;
        }
        if (!res.empty()) say.say(df.name + ": resource chain without its head: resources freed");
    }
    Tree t = space_tree(s, df);
    for (const Block& b : blocks) {
        if (b.kind != kFree) continue;
        uint8_t key[12];
        put32be(key, 0);
        put32be(key + 4, b.total);
        put32be(key + 8, b.pos);
        if ((r = tree_insert(t, key, b.pos))) return r;
    }
    if (!df.h.resources && (r = create_resource_head(s, df))) return r;
    return 0;
}

bool is_sort_file_name(const std::string& n) {
    if (n.size() != 11 || n.compare(0, 2, "sw") != 0 || n[8] != '.') return false;
    for (size_t i = 2; i < n.size(); ++i)
        if (i != 8 && !std::isxdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
}

// Sort files a killed rebuild left beside the database. Only a rebuild of this database, which
// holds its lock now, could be using them.
void remove_stale_sort_files(const std::string& dir) {
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(dir, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (is_sort_file_name(name)) io().unlink(io().ctx, it->path().string().c_str());
    }
}

// The rebuilt set must pass the structure checker: its own files, and the host's structures
// (the update flags of other files are theirs to clear). A member's indexes are compared with
// the keys this rebuild loaded, which its data walk took from every record just before.
// Records whose keys were rejected (reported already) stay without them, and a serial number
// 0xFFFFFFFF (warned of) stays above the counter: these are what the rebuild was asked to do.
int check_rebuilt(const std::shared_ptr<PhysFile>& file, const FileSetDef& def,
                  const std::string& data_ext, const std::string& index_ext,
                  const RebuildReport& rep, const std::vector<LoadedIndex>& loaded, Out& say) {
    CheckResult res;
    const std::string& path = file->path;
    bool member = def.name.find('!') != std::string::npos;
    const std::string data_name = def.name + data_ext;
    int r = member ? check_rebuilt_set(path, &res, data_name, rep.records, loaded, file)
                   : check_file_held(path, &res, nullptr, file);
    if (r) return r;
    std::vector<std::string> names{data_name};
    for (size_t i = 0; i < def.indexes.size(); ++i)
        names.push_back(def.indexes[i].file_name.empty() ? def.name + index_ext
                                                         : def.indexes[i].file_name);
    auto subject = [&](const std::string& p) {
        for (auto& n : names)
            if (p.compare(0, n.size(), n) == 0 && p.size() > n.size() &&
                (p[n.size()] == ':' || p[n.size()] == ' '))
                return true;
        if (!member) return true;
        // The host (its space index, its directory), not one of its other members.
        return p.compare(0, path.size() + 1, path + ":") == 0 ||
               p.compare(0, path.size() + 1, path + " ") == 0 ||
               p.compare(0, path.size() + 2, path + "! ") == 0;
    };
    int left = 0;
    for (auto& p : res.problems) {
        if (!subject(p) || p.find("not closed cleanly") != std::string::npos) continue;
        if (rep.rejected && p.find(" records of the data member have no key") != std::string::npos)
            continue;
        if (rep.serial_warnings && p.find("below a stored number 4294967295") != std::string::npos)
            continue;
        say.say("after the rebuild: " + p);
        status_log("Rebuild left a structure problem: " + p);
        left++;
    }
    return left ? kErrStillDamaged : 0;
}

} // namespace

std::string sort_file_name(uint64_t clock_value) {
    char b[32];
    std::snprintf(b, sizeof b, "sw%06x.%02x", unsigned(clock_value & 0xFFFFFF),
                  unsigned((clock_value >> 24) & 0xFF));
    return b;
}

int rebuild_set(Store& s, const FileSetDef& def, const std::string& data_ext,
                const std::string& index_ext, const RebuildOptions* options,
                RebuildReport* report) {
    RebuildReport local;
    RebuildReport& rep = report ? *report : local;
    rep = RebuildReport{};
    Out say{options, console_in_line_mode()};
    const int fn = def.file_number;
    if (in_transaction(s)) return fail(s, fn, kErrInTransaction);
    int r = unmark_compacted(s, def.name + data_ext);
    if (r) return fail(s, fn, r);
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        const std::string& name =
            def.indexes[i].file_name.empty() ? def.name + index_ext : def.indexes[i].file_name;
        if ((r = unmark_compacted(s, name))) return fail(s, fn, r);
    }
    if ((r = open_set(s, def, data_ext, index_ext, kModeIgnoreFlag))) return r;
    StoreFile* df = file_of(s, fn);
    char dirbuf[4096];
    const std::string sort_dir = io_dir_of(df->phys->path.c_str(), dirbuf, sizeof dirbuf);
    remove_stale_sort_files(sort_dir);
    std::vector<StoreFile*> ix;
    for (int n : df->indexes)
        ix.push_back(file_of(s, n));
    // The walk reads every record once: a small cache keeps the memory of a rebuild bounded.
    std::shared_ptr<PhysFile> keep = df->phys; // outlives the close below
    PageCache& cache = keep->cache;
    struct CacheLimit {
        PageCache& c;
        size_t old;
        ~CacheLimit() { c.capacity = old; }
    } limit{cache, cache.capacity};
    cache.capacity = std::min<size_t>(cache.capacity, 6144);
    node_table_clear(keep->nodes); // regrows only as far as the smaller cache lets it
    bool direct = false;
    // A rebuild that stops leaves every file of the set flagged, so that it runs again.
    auto give_up = [&](int code) {
        if (direct) txn_direct_end(s);
        direct = false;
        for (StoreFile* x : ix) {
            x->changed = false;
            x->h.update_flag = kFlagUpdated;
            x->header_dirty = true;
        }
        df->changed = false;
        df->h.update_flag = kFlagUpdated;
        df->header_dirty = true;
        close_set(s, fn);
        return fail(s, fn, code);
    };
    say.say("Rebuilding " + def.name + data_ext);
    // While the rebuild works, every file of the set carries the update flag, and recovery
    // never clears it: an interrupted rebuild is found and run again.
    txn_set_unsafe(s, *df, true);
    for (StoreFile* x : ix)
        txn_set_unsafe(s, *x, true);
    if ((r = txn_commit_pending(s))) return give_up(r);
    if ((r = mark_changed(s, *df)) || (r = mark_changed(s, *space_owner(s, *df))))
        return give_up(r);
    if (df->kind == FileKind::Plain && (r = compact_standalone(s, *df, def, say)))
        return give_up(r);
    for (StoreFile* x : ix)
        if ((r = mark_changed(s, *x))) return give_up(r);
    // The pages of the set go to the files directly from here until every index is built (the
    // checkpoint that starts this makes the flags durable first); the headers that name the
    // new pages follow through the log.
    {
        std::vector<PhysFile*> files{df->phys.get()};
        for (StoreFile* x : ix)
            files.push_back(x->phys.get());
        if ((r = txn_direct_begin(s, files))) return give_up(r);
        direct = true;
    }

    read_in_whole(*df);
    for (StoreFile* x : ix)
        if (x->phys != df->phys) read_in_whole(*x);
    // Index headers from the definition, old nodes kept for reuse.
    std::vector<Loader> loaders(ix.size());
    SortScratch scratch; // outlives the sorters that use it
    std::vector<std::unique_ptr<Sorter>> sorters;
    for (size_t i = 0; i < ix.size(); ++i) {
        StoreFile& x = *ix[i];
        const IndexDef& d = def.indexes[i];
        Tree old = index_tree(s, x);
        std::vector<uint32_t> keep;
        collect_old_nodes(old, &keep);
        Capacities c;
        bool logged = (x.h.mode & kModeLogged) || (def.index_mode & kModeLogged);
        if ((r = index_capacities(x.h.node_size, d.key_length, d.key_type, d.duplicates, logged,
                                  &c)))
            return give_up(r);
        x.h.key_length = d.key_length;
        x.h.key_type = d.key_type;
        x.h.duplicates = d.duplicates ? 1 : 0;
        x.h.pad_byte = ' ';
        x.h.leaf_capacity = c.leaf;
        x.h.interior_capacity = c.interior;
        x.h.mark_capacity = c.marks;
        x.h.root = x.h.leftmost = x.h.entries = x.h.free_nodes = 0;
        x.idef = d;
        x.header_dirty = true;
        x.version++;
        loaders[i].t = index_tree(s, x);
        loaders[i].reuse = std::move(keep);
        auto so = std::make_unique<Sorter>();
        so->rec = size_t(d.key_length) + 4;
        so->scratch = &scratch;
        so->dir = sort_dir;
        sorters.push_back(std::move(so));
    }

    // One pass over the records: the keys of every index, the highest serial number.
    std::vector<Found> positions;
    data_records(s, *df, &positions, say);
    int serial_at = -1;
    for (StoreFile* x : ix)
        for (auto& sg : x->idef.segments)
            if (sg.mode == kSegSerial && sg.length == 4 && serial_at < 0) serial_at = sg.offset;
    SortMemory memory(sorters, options ? options->sort_memory : RebuildOptions{}.sort_memory,
                      positions.size());
    uint8_t key[kMaxKeyLength];
    const uint32_t rh = record_header_size(*df);
    RunReader bodies(*df, false);
    for (const Found& found : positions) {
        const uint32_t pos = found.pos;
        const uint8_t* rec = bodies.get(uint64_t(pos) + rh, found.used);
        if (!rec) return give_up(kErrRead);
        const size_t rec_size = found.used;
        rep.records++;
        if (serial_at >= 0 && size_t(serial_at) + 4 <= rec_size) {
            uint32_t serial = get32(rec + serial_at);
            if (serial == 0xFFFFFFFFu) {
                char b[96];
                std::snprintf(b, sizeof b,
                              "\nWARNING: record at offset %ld has a serial number of 0xFFFFFFFF",
                              long(pos));
                say.say(b);
                rep.serial_warnings++;
            } else if (serial > rep.highest_serial) {
                rep.highest_serial = serial;
            }
        }
        size_t added = 0;
        for (size_t i = 0; i < ix.size(); ++i) {
            std::memset(key, 0, ix[i]->h.key_length);
            if (make_key(*ix[i], rec, rec_size, pos, key)) {
                char b[96];
                std::snprintf(b, sizeof b, "record at offset %ld gives no key for %s", long(pos),
                              ix[i]->name.c_str());
                say.say(b);
                rep.rejected++;
                continue;
            }
            sorters[i]->add(key, ix[i]->h.key_length, pos);
            added += sorters[i]->rec;
        }
        if ((r = memory.added(added))) return give_up(r);
    }
    std::vector<Found>().swap(positions);
    // Each index: sorted keys appended leaf by leaf.
    std::vector<LoadedIndex> loaded;
    for (size_t i = 0; i < ix.size(); ++i) {
        LoadedIndex& li = loaded.emplace_back();
        li.name = ix[i]->name;
        Sorter& so = *sorters[i];
        Loader& ld = loaders[i];
        if ((r = so.finish())) return give_up(r);
        rep.sort_runs += so.runs.size();
        const size_t kl = ix[i]->h.key_length;
        std::vector<uint8_t> k(kl), prev(kl);
        bool have_prev = false;
        uint32_t pos;
        int got;
        while ((got = so.next(k.data(), kl, &pos)) == 1) {
            if (!ld.t.dup && have_prev && k == prev) {
                char b[128];
                std::snprintf(b, sizeof b, "duplicate key rejected by %s: record at offset %ld: ",
                              ix[i]->name.c_str(), long(pos));
                say.say(b + hex_dump(k.data(), kl));
                rep.rejected++;
                continue;
            }
            if ((r = ld.add(0, k.data(), pos))) return give_up(r);
            ld.count++;
            li.digest = key_stream_digest(li.digest, k.data(), kl, pos);
            std::swap(prev, k); // next fills k whole
            have_prev = true;
        }
        if (got < 0) return give_up(-got);
        so.close();
        if (!ld.levels.empty() && (r = ld.finish())) return give_up(r);
        if ((r = ld.release_rest())) return give_up(r);
        rep.keys += ld.count;
        li.keys = ld.count;
        say.say(ix[i]->name + ": " + std::to_string(ld.count) + " keys");
    }
    if (rep.highest_serial > df->h.serial) {
        df->h.serial = rep.highest_serial;
        df->header_dirty = true;
    }
    direct = false;
    if ((r = txn_direct_end(s))) return give_up(r);
    // The rebuilt set becomes valid with the clean headers its close writes, in one commit.
    txn_set_unsafe(s, *df, false);
    for (StoreFile* x : ix)
        txn_set_unsafe(s, *x, false);
    if ((r = close_set(s, fn))) return fail(s, fn, r);
    if ((r = flush_all(s))) return fail(s, fn, r);
    if ((r = check_rebuilt(keep, def, data_ext, index_ext, rep, loaded, say))) return fail(s, fn, r);
    char b[96];
    std::snprintf(b, sizeof b, "%llu records, %llu keys, %llu rejected",
                  (unsigned long long)rep.records, (unsigned long long)rep.keys,
                  (unsigned long long)rep.rejected);
    say.say(b);
    return 0;
}

} // namespace gartling::store
