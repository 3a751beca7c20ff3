#include "store/check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "store/bytes.h"
#include "store/internal.h"

namespace gartling::store {
namespace {

struct Rec {
    uint16_t mark;
    uint32_t total, used, member, link;
};

// Keys of a tree in key order, in one buffer: key i at i * len, its pointer ptrs[i].
struct KeyList {
    size_t len = 0;
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> ptrs;
    size_t size() const { return ptrs.size(); }
    const uint8_t* key(size_t i) const { return bytes.data() + i * len; }
};

struct Ctx {
    Store s;
    CheckResult* out;
    // The physical walk: positions ascending, and what lies there.
    std::vector<uint32_t> order;
    std::vector<Rec> recs;
    // Places in the walk of each member's records (ascending), made once for all members.
    std::unordered_map<uint32_t, std::vector<uint32_t>> by_member;
    // Per kPageSize block of the file: the place in the walk of the first record at or behind
    // the block's start (made once the walk is done), so that finding a record takes a few
    // steps inside its block instead of a search over the whole walk.
    std::vector<uint32_t> block_first;
    void index_blocks() {
        block_first.assign(order.empty() ? 0 : order.back() / kPageSize + 1, 0);
        size_t i = 0;
        for (size_t b = 0; b < block_first.size(); ++b) {
            while (i < order.size() && order[i] < b * kPageSize)
                ++i;
            block_first[b] = uint32_t(i);
        }
    }
    const Rec* rec_at(uint32_t pos) const {
        const size_t b = pos / kPageSize;
        if (b >= block_first.size()) return nullptr;
        size_t i = block_first[b];
        while (i < order.size() && order[i] < pos)
            ++i;
        return i < order.size() && order[i] == pos ? &recs[i] : nullptr;
    }
    std::string file;
    void problem(const std::string& where, const std::string& what) {
        out->problems.push_back(where + ": " + what);
    }
};

// Pairs (record, key number) into record order. Key numbers ascend within a record as the
// input gave them, as sorting the pairs would have it; an LSD radix sort of 11-bit digits is
// stable and linear, and a digit all pairs share costs no pass.
void sort_by_record(std::vector<std::pair<uint32_t, uint32_t>>& v) {
    if (std::is_sorted(v.begin(), v.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; }))
        return;
    std::vector<std::pair<uint32_t, uint32_t>> out(v.size());
    std::vector<size_t> at(2048);
    for (int shift = 0; shift < 32; shift += 11) {
        std::fill(at.begin(), at.end(), 0);
        for (const auto& p : v)
            at[(p.first >> shift) & 2047]++;
        if (at[(v.front().first >> shift) & 2047] == v.size()) continue;
        size_t sum = 0;
        for (size_t& a : at) {
            const size_t n = a;
            a = sum;
            sum += n;
        }
        for (const auto& p : v)
            out[at[(p.first >> shift) & 2047]++] = p;
        v.swap(out);
    }
}

void hook(void* user, const std::string& file, const std::string& msg, int code) {
    auto* c = static_cast<Ctx*>(user);
    c->out->problems.push_back(file + ": " + msg + " (" + std::to_string(code) + ")");
}

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%lxx", (unsigned long)v);
    return b;
}

void walk_physical(Ctx& c, StoreFile& f) {
    uint32_t rh = record_header_size(f);
    uint64_t end = uint64_t(f.h.logical_end) + 1;
    uint64_t p = kPageSize;
    // The headers are read from large runs of the file: one read per run instead of per record
    // (a header that a run cuts off is read again at the start of the next).
    constexpr size_t kRun = 256 * 1024;
    std::vector<uint8_t> run;
    uint64_t run_at = 0, run_len = 0;
    c.recs.reserve(size_t(std::min<uint64_t>(end / 64, 1u << 20)));
    c.order.reserve(c.recs.capacity());
    while (p + rh <= end) {
        if (p < run_at || p + rh > run_at + run_len) {
            run_at = p;
            run_len = std::min<uint64_t>(kRun, end - p);
            run.resize(size_t(run_len));
            if (raw_read(f, static_cast<uint32_t>(run_at), run.data(), run.size())) {
                run_len = rh; // the header alone, as far as it can be read
                if (raw_read(f, static_cast<uint32_t>(p), run.data(), rh)) return;
            }
        }
        RecordHeader h = decode_record_header(run.data() + (p - run_at), rh);
        bool known = h.mark == kMarkActive || h.mark == kMarkFree || h.mark == kMarkMemberFree ||
                     h.mark == kMarkResource || h.mark == kMarkSpaceNode;
        if (!known || h.total < rh || p + h.total > end) {
            c.problem(f.name, "record walk stops at " + hex(uint32_t(p)) + ": mark " + hex(h.mark) +
                                  " length " + std::to_string(h.total));
            return;
        }
        c.recs.push_back({h.mark, h.total, h.used, h.member, h.link});
        c.order.push_back(uint32_t(p));
        p += h.total;
    }
    if (p != end && p < end) c.problem(f.name, "records do not reach the logical end");
}

// The walk and its block index: every return of the walk leads here.
void walk_and_index(Ctx& c, StoreFile& f) {
    walk_physical(c, f);
    c.index_blocks();
}

// Positions already met in one tree walk: an open-addressing table of positions (0 apart), so
// that a walk of many nodes allocates once per doubling instead of once per node.
struct PosSet {
    std::vector<uint32_t> slots = std::vector<uint32_t>(1024, 0);
    size_t count = 0;
    bool zero = false;
    // false when pos was met before.
    bool insert(uint32_t pos) {
        if (pos == 0) return !std::exchange(zero, true);
        if (2 * (count + 1) > slots.size()) grow();
        const size_t mask = slots.size() - 1;
        for (size_t i = spread(pos) & mask;; i = (i + 1) & mask) {
            if (slots[i] == pos) return false;
            if (slots[i] == 0) {
                slots[i] = pos;
                count++;
                return true;
            }
        }
    }
    static size_t spread(uint32_t pos) {
        return size_t((uint64_t(pos) * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void grow() {
        std::vector<uint32_t> old(slots.size() * 2, 0);
        old.swap(slots);
        const size_t mask = slots.size() - 1;
        for (uint32_t p : old)
            if (p) {
                size_t i = spread(p) & mask;
                while (slots[i])
                    i = (i + 1) & mask;
                slots[i] = p;
            }
    }
};

// Walks a tree, checks its invariants, returns its (key, position) pairs in order in keys, and
// their count. With `digest`, the pairs are folded into it (key_stream_digest) instead of kept
// (keys stays empty): what a rebuild's check compares with what it loaded.
size_t check_tree(Ctx& c, Tree& t, const std::string& what, KeyList* keys,
                  uint64_t* digest = nullptr) {
    StoreFile& f = *t.f;
    std::string where = f.name + " " + what;
    PosSet seen;
    // Each level's nodes in key order with the sibling links they hold.
    struct Placed {
        uint32_t pos, left, right;
    };
    std::vector<std::vector<Placed>> levels;
    bool ok = true;
    const size_t kl = t.key_len;
    const std::vector<uint8_t> ff(kl, 0xFF);
    *keys = KeyList{};
    keys->len = kl;
    size_t met = 0; // keys met so far
    if (!digest) {
        // The header's count, as far as the file could hold it: the buffers grow once.
        const uint64_t expected =
            std::min<uint64_t>(f.h.entries, uint64_t(space_owner(c.s, f)->h.logical_end) / 4);
        keys->bytes.reserve(size_t(expected) * kl);
        keys->ptrs.reserve(size_t(expected));
    }
    std::vector<uint8_t> last(kl); // the key met last
    // Nodes still to visit (pos, depth); the upper bound of stack entry i is uppers[i * kl].
    struct Item {
        uint32_t pos;
        size_t depth;
    };
    std::vector<Item> stack;
    std::vector<uint8_t> uppers, upper(kl);
    if (f.h.root) {
        stack.push_back({f.h.root, 0});
        uppers.insert(uppers.end(), ff.begin(), ff.end());
    }
    int leaf_depth = -1;
    Node n; // one node's buffers, used again for every node
    while (!stack.empty() && ok) {
        Item it = stack.back();
        stack.pop_back();
        std::memcpy(upper.data(), uppers.data() + stack.size() * kl, kl);
        uppers.resize(stack.size() * kl);
        if (!seen.insert(it.pos)) {
            c.problem(where, "node " + hex(it.pos) + " reached twice (cycle)");
            ok = false;
            break;
        }
        if (it.depth > kMaxLevels) {
            c.problem(where, "deeper than " + std::to_string(kMaxLevels) + " levels");
            ok = false;
            break;
        }
        if (t.rh && t.aligned) {
            const Rec* r = c.rec_at(it.pos - t.rh);
            if (!r || r->member != t.owner)
                c.problem(where, "node " + hex(it.pos) + " is not a node record of its file");
        }
        if (node_read(t, it.pos, n)) {
            ok = false;
            break;
        }
        if (levels.size() <= it.depth) levels.resize(it.depth + 1);
        levels[it.depth].push_back({it.pos, n.left, n.right});
        int disordered = 0; // neighbouring pairs out of order
        for (int i = 1; i < n.n; ++i)
            if (std::memcmp(n.key(i - 1, t.key_len), n.key(i, t.key_len), kl) >= 0) {
                c.problem(where, "keys out of order in node " + hex(it.pos));
                disordered++;
            }
        if (n.n && std::memcmp(n.key(n.n - 1, t.key_len), upper.data(), kl) > 0)
            c.problem(where, "key above its parent's key in node " + hex(it.pos));
        if (n.n > (n.leaf ? t.cap.marks : t.node_size / 4))
            c.problem(where, "more entries than the mark capacity in node " + hex(it.pos));
        if (n.leaf) {
            if (leaf_depth < 0) leaf_depth = int(it.depth);
            if (leaf_depth != int(it.depth)) c.problem(where, "leaves on different levels");
            if (n.n && std::memcmp(n.key(n.n - 1, t.key_len), n.high.data(), kl) > 0)
                c.problem(where, "key above the high key in leaf " + hex(it.pos));
            if (std::memcmp(n.high.data(), upper.data(), kl) > 0)
                c.problem(where, "high key above the parent's key in leaf " + hex(it.pos));
            if (n.right == 0 && n.high != ff)
                c.problem(where, "rightmost leaf without the all-0xFF high key");
            // The order of all keys met so far: the leaf's first against the key before it
            // (the last of the leaf before), the pairs within the leaf as compared above.
            if (n.n && met && std::memcmp(last.data(), n.key(0, t.key_len), kl) >= 0)
                c.problem(where, "keys out of order across leaves at " + hex(it.pos));
            for (int i = 0; i < disordered; ++i)
                c.problem(where, "keys out of order across leaves at " + hex(it.pos));
            if (digest) {
                for (int i = 0; i < n.n; ++i)
                    *digest = key_stream_digest(*digest, n.key(i, t.key_len), kl, n.ptrs[i]);
            } else {
                keys->bytes.insert(keys->bytes.end(), n.keys.begin(),
                                   n.keys.begin() + size_t(n.n) * kl);
                keys->ptrs.insert(keys->ptrs.end(), n.ptrs.begin(), n.ptrs.begin() + n.n);
            }
            if (n.n) std::memcpy(last.data(), n.key(n.n - 1, t.key_len), kl);
            met += size_t(n.n);
        } else {
            if (n.n == 0) c.problem(where, "empty interior node " + hex(it.pos));
            if (n.right == 0 && n.n && std::memcmp(n.key(n.n - 1, t.key_len), ff.data(), kl) != 0)
                c.problem(where, "rightmost interior node without the all-0xFF key");
            for (int i = n.n - 1; i >= 0; --i) {
                stack.push_back({n.ptrs[i], it.depth + 1});
                uppers.insert(uppers.end(), n.key(i, t.key_len), n.key(i, t.key_len) + kl);
            }
        }
    }
    if (!ok) return met;
    // Sibling links chain each level in key order.
    for (size_t d = 0; d < levels.size(); ++d) {
        auto& lv = levels[d];
        for (size_t i = 0; i < lv.size(); ++i) {
            uint32_t want_left = i ? lv[i - 1].pos : 0,
                     want_right = i + 1 < lv.size() ? lv[i + 1].pos : 0;
            if (lv[i].left != want_left || lv[i].right != want_right)
                c.problem(where,
                          "sibling links of node " + hex(lv[i].pos) + " do not match its level");
        }
    }
    if (!levels.empty() && f.h.leftmost != levels.back().front().pos)
        c.problem(where, "leftmost-leaf field does not name the leftmost leaf");
    if (f.h.root == 0 && f.h.leftmost != 0) c.problem(where, "empty index with a leftmost leaf");
    if (met != f.h.entries)
        c.problem(where, "header counts " + std::to_string(f.h.entries) + " keys, tree holds " +
                             std::to_string(met));
    // Released nodes.
    uint32_t pos = f.h.free_nodes;
    size_t steps = 0;
    while (pos) {
        if (++steps > c.recs.size() + 2 || !seen.insert(pos)) {
            c.problem(where, "free-node stack loops or holds a node in use");
            break;
        }
        uint8_t b[8];
        StoreFile& o = *space_owner(c.s, f);
        if (uint64_t(pos) + t.node_size > uint64_t(o.h.logical_end) + 1 || raw_read(f, pos, b, 8)) {
            c.problem(where, "free-node stack leaves the file");
            break;
        }
        if (get32(b + 4) != 0xFFFFFFFFu) {
            c.problem(where, "node on the free-node stack not marked released: " + hex(pos));
            break;
        }
        pos = get32(b);
    }
    return met;
}

struct DefInfo {
    std::vector<IndexDef> indexes;
    std::vector<std::string> names;
    uint16_t record_length = 0;
    bool ok = false;
};

// Slot 0 of the definition resource, as far as the checker needs it.
DefInfo read_definition(Ctx& c, StoreFile& f) {
    DefInfo d;
    std::vector<uint8_t> buf(65536);
    size_t len = 0;
    std::vector<uint32_t> pos;
    std::vector<std::pair<uint32_t, uint32_t>> tn;
    if (resource_chain(c.s, f, &pos, &tn)) return d;
    for (size_t i = 0; i < pos.size(); ++i) {
        if (tn[i] != std::make_pair(0u, 1u)) continue;
        uint8_t h[kResourceHeader];
        if (raw_read(f, pos[i], h, sizeof h)) return d;
        len = std::min<size_t>(get32(h + 6), buf.size());
        if (raw_read(f, pos[i] + kResourceHeader, buf.data(), len)) return d;
        break;
    }
    if (len < 280 || std::memcmp(buf.data() + 8, "FC!DEF", 6) != 0) return d;
    size_t off = get32(buf.data() + 24), used = get16(buf.data() + 30);
    if (off + used > len || used < 36) return d;
    const uint8_t* p = buf.data() + off;
    const uint8_t* end = p + used;
    d.record_length = get16(p + 6);
    int n = int16_t(get16(p + 12));
    if (n < 0 || n > 32 || 36 + size_t(n) * 32 > used) return d;
    const uint8_t* q = p + 36;
    std::vector<int> nseg;
    for (int i = 0; i < n; ++i, q += 32) {
        IndexDef ix;
        ix.key_length = get16(q);
        ix.key_type = uint8_t(get16(q + 2));
        ix.duplicates = get16(q + 4) != 0;
        nseg.push_back(int16_t(get16(q + 10)));
        if (nseg.back() < 0 || nseg.back() > 64) return d;
        d.indexes.push_back(ix);
    }
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < nseg[i]; ++k, q += 6) {
            if (q + 6 > end) return d;
            d.indexes[i].segments.push_back(
                {int16_t(get16(q)), int16_t(get16(q + 2)), int16_t(get16(q + 4))});
        }
    auto text = [&](std::string* out) {
        const uint8_t* z = static_cast<const uint8_t*>(std::memchr(q, 0, size_t(end - q)));
        if (!z) return false;
        out->assign(reinterpret_cast<const char*>(q), size_t(z - q));
        q = z + 1;
        return true;
    };
    std::string data_name;
    if (q > end || !text(&data_name) || end - q < 128) return d;
    q += 128;
    for (int i = 0; i < n; ++i) {
        std::string nm;
        if (!text(&nm)) return d;
        size_t bang = nm.find('!');
        d.names.push_back(bang == std::string::npos ? nm : nm.substr(bang + 1));
    }
    d.ok = true;
    return d;
}

// Space index: every key names a free block of this member with that length.
void check_space(Ctx& c, StoreFile& f) {
    const uint32_t member = f.in_super ? f.h.super_member : 0;
    Tree st = space_tree(c.s, f);
    KeyList space;
    check_tree(c, st, "space index", &space);
    for (size_t i = 0; i < space.size(); ++i) {
        const uint8_t* k = space.key(i);
        uint32_t m = get32be(k), len = get32be(k + 4), pos = get32be(k + 8);
        const Rec* r = c.rec_at(pos);
        if (m != member || !r || r->total != len ||
            (r->mark != kMarkFree && r->mark != kMarkMemberFree))
            c.problem(f.name, "space index key for " + hex(pos) + " names no free block of it");
    }
}

void check_data(Ctx& c, StoreFile& f, std::map<std::string, StoreFile*>& by_name) {
    const std::string& where = f.name;
    uint32_t member = f.in_super ? f.h.super_member : 0;
    check_space(c, f);
    // Records of the member, and its chain.
    std::vector<uint32_t> active; // ascending
    std::vector<const Rec*> active_rec;
    std::vector<uint32_t> res_pos;
    if (f.h.resources == 0)
        c.problem(where, "no resource chain");
    else if (resource_chain(c.s, f, &res_pos, nullptr) == 0)
        c.out->resources += res_pos.size() - 1;
    std::vector<uint32_t> resources(res_pos.begin(), res_pos.end());
    std::sort(resources.begin(), resources.end());
    auto consider = [&](size_t i) {
        const uint32_t pos = c.order[i];
        const Rec& r = c.recs[i];
        bool mine = f.in_super ? r.member == member && r.link != 0xFFFFFFFFu : true;
        if (!mine) return;
        if (r.mark == kMarkActive && !(f.in_super && r.total == kPageSize && pos % kPageSize == 0 &&
                                       r.used == kSuperNodeSize && r.link == 0xFFFFFFFFu))
            active.push_back(pos), active_rec.push_back(&r);
        if (r.mark == kMarkResource &&
            !std::binary_search(resources.begin(), resources.end(), pos))
            c.problem(where, "resource at " + hex(pos) + " outside the resource chain");
    };
    // Stand-alone: every record is the file's (space-index nodes are FBBF records, not active
    // ones); a member: only its own, from the walk's grouping.
    if (!f.in_super) {
        for (size_t i = 0; i < c.order.size(); ++i)
            consider(i);
    } else if (auto g = c.by_member.find(member); g != c.by_member.end()) {
        for (uint32_t i : g->second)
            consider(i);
    }
    if (f.in_super) {
        std::vector<uint32_t> chained;
        uint32_t pos = f.h.member_chain;
        size_t steps = 0;
        while (pos) {
            const Rec* r = c.rec_at(pos);
            if (!r || r->member != member) {
                c.problem(where, "member chain leaves the member at " + hex(pos));
                break;
            }
            if (r->mark == kMarkResource) break;
            chained.push_back(pos);
            uint32_t link = r->link;
            if (link >= pos || ++steps > c.recs.size()) {
                if (link) c.problem(where, "member chain link does not point lower at " + hex(pos));
                break;
            }
            pos = link;
        }
        std::sort(chained.begin(), chained.end());
        for (uint32_t a : active)
            if (!std::binary_search(chained.begin(), chained.end(), a)) c.problem(where, "record at " + hex(a) + " not in member chain");
    }
    c.out->records += active.size();
    // Indexes named in the definition resource: every key names an active record giving it.
    DefInfo def = read_definition(c, f);
    if (!def.ok) {
        if (f.h.def_flags & 2) c.problem(where, "definition resource missing or unreadable");
        return;
    }
    // The open compares the headers with the definition it is given: the one stored here.
    if (def.record_length != f.h.record_length)
        c.problem(where, "record length " + std::to_string(f.h.record_length) +
                             " differs from the definition resource's " +
                             std::to_string(def.record_length));
    // Every index's keys, then one pass over the records in file order: each record is read
    // once and compared with the keys that name it, of every index.
    struct IndexKeys {
        StoreFile* ix;
        KeyList keys;
        std::vector<std::pair<uint32_t, uint32_t>> by_ptr; // (record, key number), ascending
        size_t next = 0, hits = 0;
    };
    std::vector<IndexKeys> checked;
    for (size_t i = 0; i < def.indexes.size(); ++i) {
        auto it = by_name.find(def.names[i]);
        if (it == by_name.end()) {
            c.problem(where, "index " + def.names[i] + " not found");
            continue;
        }
        StoreFile& ix = *it->second;
        int sum = def.indexes[i].duplicates ? 4 : 0;
        for (auto& sg : def.indexes[i].segments)
            sum += sg.length;
        if (sum != ix.h.key_length || def.indexes[i].key_length != ix.h.key_length ||
            def.indexes[i].duplicates != (ix.h.duplicates != 0) ||
            (def.indexes[i].key_type & 0x0C) != (ix.h.key_type & 0x0C)) {
            c.problem(ix.name, "definition resource does not match the index header");
            continue;
        }
        ix.idef = def.indexes[i];
        ix.min_record = def.record_length;
        Tree t = index_tree(c.s, ix);
        IndexKeys k{&ix, {}, {}};
        check_tree(c, t, "", &k.keys);
        c.out->keys += k.keys.size();
        k.by_ptr.resize(k.keys.size());
        for (size_t n = 0; n < k.keys.size(); ++n)
            k.by_ptr[n] = {k.keys.ptrs[n], uint32_t(n)};
        sort_by_record(k.by_ptr);
        checked.push_back(std::move(k));
    }
    uint32_t max_serial = 0;
    const uint32_t rh = record_header_size(f);
    std::vector<uint8_t> rec, built;
    auto no_record = [&](IndexKeys& k, uint32_t ptr) {
        c.problem(k.ix->name, "key names no active record of " + where + ": " + hex(ptr));
    };
    for (size_t a = 0; a < active.size() && !checked.empty(); ++a) {
        const uint32_t pos = active[a];
        const Rec& r = *active_rec[a];
        bool named = false, read = false, readable = r.used <= r.total - rh;
        for (IndexKeys& k : checked) {
            const size_t n = k.by_ptr.size();
            while (k.next < n && k.by_ptr[k.next].first < pos)
                no_record(k, k.by_ptr[k.next++].first);
            if (k.next == n || k.by_ptr[k.next].first != pos) continue;
            named = true;
            k.hits++;
            if (!readable) {
                while (k.next < n && k.by_ptr[k.next].first == pos)
                    k.next++;
                continue;
            }
            bool bad_read = false;
            if (!read) {
                rec.resize(r.used);
                bad_read = raw_read(f, pos + rh, rec.data(), rec.size()) != 0;
                read = !bad_read;
            }
            StoreFile& ix = *k.ix;
            built.resize(ix.h.key_length);
            while (k.next < n && k.by_ptr[k.next].first == pos) {
                const uint8_t* stored = k.keys.key(k.by_ptr[k.next++].second);
                if (bad_read || make_key(ix, rec.data(), rec.size(), pos, built.data()) ||
                    std::memcmp(built.data(), stored, built.size()) != 0)
                    c.problem(ix.name, "key does not match its record at " + hex(pos));
            }
            if (read)
                for (auto& sg : ix.idef.segments)
                    if (sg.mode == kSegSerial && sg.length == 4 &&
                        size_t(sg.offset) + 4 <= rec.size())
                        max_serial = std::max(max_serial, get32(rec.data() + sg.offset));
        }
        if (named && !readable)
            c.problem(where, "record at " + hex(pos) + " uses more than its space");
    }
    for (IndexKeys& k : checked) {
        while (k.next < k.by_ptr.size())
            no_record(k, k.by_ptr[k.next++].first);
        if (k.hits != active.size())
            c.problem(k.ix->name, std::to_string(active.size() - k.hits) +
                                      " records of the data member have no key");
    }
    if (max_serial > f.h.serial)
        c.problem(where, "serial counter " + std::to_string(f.h.serial) +
                             " below a stored number " + std::to_string(max_serial));
    c.out->lines.push_back(where + ": " + std::to_string(active.size()) + " records, serial " +
                           std::to_string(f.h.serial));
}

} // namespace

namespace {
uint64_t mix64(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ull;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}
} // namespace

uint64_t key_stream_digest(uint64_t digest, const uint8_t* key, size_t len, uint32_t record) {
    // The key eight bytes at a time, its last bytes with their count, then the record.
    uint64_t h = mix64(len);
    size_t i = 0;
    for (; i + 8 <= len; i += 8)
        h = mix64(h ^ (uint64_t(get32(key + i)) | uint64_t(get32(key + i + 4)) << 32));
    uint64_t tail = len - i;
    for (size_t b = 0; i + b < len; ++b)
        tail |= uint64_t(key[i + b]) << (8 * (b + 1));
    h = mix64(h ^ tail);
    h = mix64(h ^ record);
    // Order counts: the same keys in another order give another digest.
    digest = (digest << 23 | digest >> 41) * 0x9e3779b97f4a7c15ull;
    return digest ^ h;
}

namespace {
struct Narrow {
    const std::string& data_name;
    uint64_t records;
    const std::vector<LoadedIndex>& loaded;
    bool holds(const std::string& name) const {
        if (name == data_name) return true;
        for (auto& l : loaded)
            if (l.name == name) return true;
        return false;
    }
};
int check(const std::string& path, CheckResult* out, bool lock_held, const std::string* only,
          const std::shared_ptr<PhysFile>& through, const Narrow* narrow = nullptr);
} // namespace

int check_file(const std::string& path, CheckResult* out) {
    return check(path, out, false, nullptr, nullptr);
}
int check_file_held(const std::string& path, CheckResult* out, const std::string* only_set,
                    const std::shared_ptr<PhysFile>& through) {
    return check(path, out, true, only_set, through);
}
int check_rebuilt_set(const std::string& path, CheckResult* out, const std::string& data_name,
                      uint64_t records, const std::vector<LoadedIndex>& loaded,
                      const std::shared_ptr<PhysFile>& through) {
    const Narrow narrow{data_name, records, loaded};
    return check(path, out, true, &data_name, through, &narrow);
}

namespace {

// What a rebuild changed: the data member's header and space index, the indexes it loaded,
// compared key by key (by digest) with what it loaded. Its walk followed the member chain: every
// active record of the member must be one it found there.
void check_loaded(Ctx& c, const Narrow& narrow, const std::map<std::string, StoreFile*>& by_full) {
    auto it = by_full.find(narrow.data_name);
    if (it == by_full.end()) {
        c.problem(narrow.data_name, "data member not found");
        return;
    }
    StoreFile& f = *it->second;
    check_space(c, f);
    if (f.h.resources == 0) c.problem(f.name, "no resource chain");
    uint64_t active = 0;
    if (auto g = c.by_member.find(f.h.super_member); g != c.by_member.end())
        for (uint32_t i : g->second)
            if (c.recs[i].mark == kMarkActive && c.recs[i].link != 0xFFFFFFFFu) active++;
    c.out->records += active;
    if (active != narrow.records)
        c.problem(f.name, std::to_string(active) + " active records, the rebuild found " +
                              std::to_string(narrow.records) + " in the member chain");
    for (const LoadedIndex& l : narrow.loaded) {
        auto x = by_full.find(l.name);
        if (x == by_full.end()) {
            c.problem(f.name, "index " + l.name + " not found");
            continue;
        }
        StoreFile& ix = *x->second;
        Tree t = index_tree(c.s, ix);
        KeyList none;
        uint64_t digest = 0;
        const size_t count = check_tree(c, t, "", &none, &digest);
        c.out->keys += count;
        if (count != l.keys || digest != l.digest)
            c.problem(ix.name, "holds " + std::to_string(count) + " keys that differ from the " +
                                   std::to_string(l.keys) + " keys the rebuild loaded");
    }
}

int check(const std::string& path, CheckResult* out, bool lock_held, const std::string* only,
          const std::shared_ptr<PhysFile>& through, const Narrow* narrow) {
    *out = CheckResult{};
    Ctx c;
    // The open finds the writer's file among its own and reads through its cache; the writer
    // keeps it open, so the checker's close leaves it alone.
    if (through && through->path == path && cache_is_open(through->cache)) c.s.phys[path] = through;
    c.out = out;
    c.s.lock_held = lock_held;
    c.s.read_only = true;
    c.s.structure_log = hook;
    c.s.structure_log_user = &c;
    const uint16_t ro = kModeReadOnly | kModeIgnoreFlag;
    int r = open_container(c.s, 1, path, ro);
    if (r == kErrBadFileKind) { // not a superfile: a stand-alone file
        FileSetDef def;
        def.file_number = 1;
        def.name = path;
        r = open_set(c.s, def, "", "", ro);
        if (r) return r;
        StoreFile& f = *file_of(c.s, 1);
        if (f.h.update_flag) out->problems.push_back(path + ": not closed cleanly");
        walk_and_index(c, f);
        std::map<std::string, StoreFile*> none;
        out->members = 1;
        check_data(c, f, none);
        return 0;
    }
    if (r) return r;
    StoreFile& host = *file_of(c.s, 1);
    StoreFile& dir = *file_of(c.s, -1 - 1000);
    walk_and_index(c, host);
    for (size_t i = 0; i < c.order.size(); ++i)
        c.by_member[c.recs[i].member].push_back(uint32_t(i));
    Tree ht = space_tree(c.s, host);
    KeyList hk, names;
    check_tree(c, ht, "host space index", &hk);
    Tree dt = index_tree(c.s, dir);
    check_tree(c, dt, "member directory", &names);
    std::map<std::string, StoreFile*> by_name, by_full;
    std::vector<StoreFile*> data;
    std::set<uint32_t> numbers;
    int next = 2;
    for (size_t n = 0; n < names.size(); ++n) {
        const uint8_t* k = names.key(n);
        const uint32_t hpos = names.ptrs[n];
        std::string name(k, k + names.len);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        if (narrow && !narrow->holds(path + "!" + name)) continue;
        uint8_t b[kHeaderSize];
        if (hpos < kPageSize || uint64_t(hpos) + kHeaderSize > uint64_t(host.h.logical_end) + 1 ||
            raw_read(host, hpos, b, kHeaderSize)) {
            c.problem(path, "member " + name + ": header beyond the file");
            continue;
        }
        auto f = std::make_unique<StoreFile>();
        f->number = next++;
        f->name = path + "!" + name;
        f->phys = host.phys;
        f->in_super = true;
        f->host = 1;
        f->hpos = hpos;
        f->h = decode_header(b);
        FileHeader& h = f->h;
        // Opening a member looks its name up: the key must be the name its record holds.
        uint8_t stored[kMemberNameLength];
        if (hpos < kPageSize + kSuperRecordHeader + kMemberNameLength ||
            raw_read(host, hpos - kMemberNameLength, stored, sizeof stored) ||
            names.len != kMemberNameLength || std::memcmp(stored, k, sizeof stored) != 0)
            c.problem(f->name, "directory key does not match the name in its record at " +
                                   hex(hpos - kMemberNameLength));
        // The checks the open makes, then what the tree code relies on beyond them.
        int open_error = check_header(h, true, true, kModeIgnoreFlag);
        if (open_error == 0 && (h.super_kind != kSuperMember || h.node_size != kSuperNodeSize))
            open_error = kErrBadFileKind;
        if (open_error) {
            c.problem(f->name, "header not usable: the open gives error " +
                                   std::to_string(open_error));
            continue;
        }
        if (h.header_pos != hpos || h.key_length == 0 || h.key_length > kMaxKeyLength ||
            (h.file_type != kTypeIndex && h.file_type != kTypeVariable)) {
            c.problem(f->name, "header not usable");
            continue;
        }
        if (h.update_flag) c.problem(f->name, "not closed cleanly (update flag set)");
        if (!numbers.insert(h.super_member).second || h.super_member < 2 ||
            h.super_member > host.h.member_chain)
            c.problem(f->name, "member number " + std::to_string(h.super_member) + " out of order");
        f->kind = h.file_type == kTypeIndex ? FileKind::Index : FileKind::Data;
        StoreFile* raw = f.get();
        c.s.files[raw->number] = std::move(f);
        by_name[name] = raw;
        by_full[raw->name] = raw;
        if (raw->kind == FileKind::Data) data.push_back(raw);
        out->members++;
    }
    if (host.h.update_flag) c.problem(path, "not closed cleanly (update flag set)");
    if (narrow) {
        check_loaded(c, *narrow, by_full);
        return 0;
    }
    for (StoreFile* f : data)
        if (!only || f->name == *only) check_data(c, *f, by_name);
    return 0;
}

} // namespace

} // namespace gartling::store
