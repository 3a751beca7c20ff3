// B-tree nodes: decoding and encoding with leading-character and trailing-pad compression,
// search, insertion with splits, deletion with release of empty nodes.
//
// Invariants kept (and checked by the structure checker): keys ascend strictly inside a node
// and along each level; every interior entry carries the high key of its child; a leaf's keys
// do not exceed its high key; the rightmost node of every level carries the all-0xFF key. An
// empty index has root 0. A compressed node cannot be searched by halving, so every node is
// decoded once when read and searched in its decoded form.
//
// Transaction marks: a node is never written with marks (count and first mark 0). A transaction
// inserts and removes its keys at once, which is exactly what marks would show its own searches,
// and no other search exists (store/txn.h says why). The mark capacity still bounds the entries
// of a leaf, and the room for marks behind the high key stays reserved.
#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "store/bytes.h"
#include "store/internal.h"

namespace gartling::store {
namespace {

uint16_t base_len(const Tree& t) {
    return static_cast<uint16_t>(t.key_len - (t.dup ? 4 : 0));
}
bool has_ptr(const Tree& t, bool leaf) {
    return !leaf || !t.dup;
}
uint16_t capacity(const Tree& t, bool leaf) {
    return leaf ? t.cap.leaf : t.cap.interior;
}
int max_entries(const Tree& t, bool leaf) {
    return leaf ? t.cap.marks : t.node_size / 4;
}

constexpr int kOverflow = -1;
int write_if_fits(Tree& t, const Node& node);
Node* edit_view(Tree& t, const Node* view);

// Keys compare as unsigned bytes, first byte most significant (memcmp order); eight bytes at a
// time, since keys are short and the search compares often.
[[gnu::always_inline]] inline int key_cmp(const uint8_t* a, const uint8_t* b, size_t n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
                return x < y ? -1 : 1;
            } else {
                return std::memcmp(a, b, 8);
            }
        }
    }
    if (n >= 4) {
        uint32_t x = get32be(a), y = get32be(b);
        if (x != y) return x < y ? -1 : 1;
        a += 4, b += 4, n -= 4;
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b) return *a < *b ? -1 : 1;
    return 0;
}

uint64_t first8(const uint8_t* k) {
    uint64_t x;
    std::memcpy(&x, k, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
}

int cmp(const Tree& t, const uint8_t* a, const uint8_t* b) {
    return key_cmp(a, b, t.key_len);
}

// Encoded size of entry i when its predecessor is entry `prev` (-1: none).
size_t entry_bytes(const Tree& t, const Node& n, int i, int prev, int* lead_out, int* pad_out) {
    const uint16_t L = base_len(t);
    const uint8_t* k = n.key(i, t.key_len);
    int pad = 0, lead = 0;
    if (t.key_type & kKeyPad)
        while (pad < L && k[L - 1 - pad] == t.pad)
            ++pad;
    if ((t.key_type & kKeyLead) && prev >= 0) {
        const uint8_t* p = n.key(prev, t.key_len);
        while (lead < L && p[lead] == k[lead])
            ++lead;
        if (lead > L - pad) lead = L - pad;
    }
    if (lead_out) *lead_out = lead;
    if (pad_out) *pad_out = pad;
    size_t sz = static_cast<size_t>(L - lead - pad);
    if (has_ptr(t, n.leaf)) sz += 4;
    if (t.key_type & kKeyLead) sz += 1;
    if (t.key_type & kKeyPad) sz += 1;
    if (t.dup) sz += 4;
    return sz;
}

void insert_entry(const Tree& t, Node& n, int at, const uint8_t* key, uint32_t ptr) {
    n.keys.insert(n.keys.begin() + size_t(at) * t.key_len, key, key + t.key_len);
    n.ptrs.insert(n.ptrs.begin() + at, ptr);
    n.n++;
}

void erase_entry(const Tree& t, Node& n, int at) {
    auto b = n.keys.begin() + size_t(at) * t.key_len;
    n.keys.erase(b, b + t.key_len);
    n.ptrs.erase(n.ptrs.begin() + at);
    n.n--;
}

void set_key(const Tree& t, Node& n, int at, const uint8_t* key) {
    std::memcpy(n.keys.data() + size_t(at) * t.key_len, key, t.key_len);
}

// First entry whose key is not lower than the target; n when none.
int lower_bound(const Tree& t, const Node& n, const uint8_t* key) {
    int lo = 0, hi = n.n;
    const size_t kl = t.key_len;
    if (kl >= 8) { // the target's first eight bytes as one number, compared with each key's
        const uint64_t k8 = first8(key);
        while (lo < hi) {
            int mid = (lo + hi) / 2;
            const uint8_t* m = n.key(mid, t.key_len);
            uint64_t m8 = first8(m);
            if (m8 < k8 || (m8 == k8 && key_cmp(m + 8, key + 8, kl - 8) < 0))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (cmp(t, n.key(mid, t.key_len), key) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

uint32_t step_limit(Tree& t) {
    return t.end_owner->h.logical_end / (t.node_size + t.rh) + 2;
}

int alloc_node(Tree& t, bool leaf, Node& out) {
    out = Node{};
    out.leaf = leaf;
    out.member = t.member_byte;
    if (leaf) out.high.assign(t.key_len, 0xFF);
    StoreFile& f = *t.f;
    if (t.reuse_released && f.h.free_nodes != 0) {
        uint32_t pos = f.h.free_nodes;
        StoreFile* owner = space_owner(*t.s, f);
        if (pos < t.rh || uint64_t(pos) + t.node_size > uint64_t(owner->h.logical_end) + 1) {
            structure_error(*t.s, f, "node exceeds logical index EOF", kErrNodeBeyondEnd);
            return kErrNodeBeyondEnd;
        }
        uint8_t hdr[kNodeHeaderSize];
        int r = raw_read(f, pos, hdr, sizeof hdr);
        if (r) return r;
        uint32_t left = get32(hdr + 4);
        if (left != 0xFFFFFFFFu) {
            char msg[80];
            std::snprintf(msg, sizeof msg, "KLNK_ERR: pos=%lxx predsr=%lxx", (unsigned long)pos,
                          (unsigned long)left);
            structure_error(*t.s, f, msg, kErrFreeNode);
            return kErrFreeNode;
        }
        f.h.free_nodes = get32(hdr);
        f.header_dirty = true;
        out.pos = pos;
        return 0;
    }
    uint32_t need = t.rh + t.node_size, rpos = 0;
    int r = take_end(*t.s, f, need, t.aligned, &rpos);
    if (r) return r;
    if (t.rh) {
        RecordHeader rec{t.rec_mark, need, t.rec_used, t.owner, t.rec_link};
        r = write_record_header(f, rpos, rec);
        if (r) return r;
    }
    out.pos = rpos + t.rh;
    return 0;
}

int release_node(Tree& t, uint32_t pos) {
    std::vector<uint8_t> buf(t.node_size, 0);
    put32(buf.data(), t.f->h.free_nodes);
    put32(buf.data() + 4, 0xFFFFFFFFu);
    buf[16] = t.member_byte;
    int r = raw_write(*t.f, pos, buf.data(), buf.size());
    if (r) return r;
    t.f->h.free_nodes = pos;
    t.f->header_dirty = true;
    return 0;
}

// The last key went: every node goes onto the free-node stack and the index is empty (root 0).
int release_tree(Tree& t) {
    std::vector<std::pair<uint32_t, unsigned>> todo{{t.f->h.root, 0}};
    std::vector<uint32_t> all;
    uint32_t limit = step_limit(t);
    while (!todo.empty()) {
        auto [pos, depth] = todo.back();
        todo.pop_back();
        const Node* n;
        int r = node_view(t, pos, &n);
        if (r) return r;
        if (depth > kMaxLevels || all.size() > limit) {
            structure_error(*t.s, *t.f, "index deeper than possible (cycle)", kErrBadChain);
            return kErrBadChain;
        }
        all.push_back(pos);
        if (!n->leaf)
            for (int i = 0; i < n->n; ++i)
                todo.push_back({n->ptrs[i], depth + 1});
    }
    for (uint32_t pos : all) {
        int r = release_node(t, pos);
        if (r) return r;
    }
    t.f->h.root = 0;
    t.f->h.leftmost = 0;
    t.f->header_dirty = true;
    return 0;
}

struct PathStep {
    uint32_t pos;
    int idx;
};

// The interior nodes passed on the way down, root first.
struct Path {
    PathStep steps[kMaxLevels];
    size_t len = 0;
    size_t size() const { return len; }
    bool empty() const { return len == 0; }
    void push_back(PathStep p) { steps[len++] = p; }
    const PathStep& back() const { return steps[len - 1]; }
    void pop_back() { --len; }
};

// Goes from the root to the leaf where `key` belongs. *moved tells that a right link had to be
// followed, after which the path no longer names the leaf's parents.
int descend(Tree& t, const uint8_t* key, Path* path, const Node** leaf, bool* moved) {
    uint32_t pos = t.f->h.root;
    uint32_t steps = 0, limit = step_limit(t);
    unsigned depth = 0;
    *moved = false;
    for (;;) {
        if (++depth > kMaxLevels + limit) break;
        const Node* node;
        int r = node_view(t, pos, &node);
        if (r) return r;
        if (!node->leaf) {
            if (node->n == 0) {
                structure_error(*t.s, *t.f, "empty interior node", kErrBadNode);
                return kErrBadNode;
            }
            int i = lower_bound(t, *node, key);
            if (i == node->n) {
                if (node->right != 0 && ++steps < limit) {
                    *moved = true;
                    pos = node->right;
                    --depth;
                    continue;
                }
                i = node->n - 1;
            }
            if (path) {
                if (path->size() >= kMaxLevels) break;
                path->push_back({node->pos, i});
            }
            pos = node->ptrs[i];
            continue;
        }
        // A key not above the leaf's last key belongs here (its keys do not exceed its high key):
        // the high key, kept apart from the keys, is read only when the key may lie further right.
        if (node->n > 0 && cmp(t, key, node->key(node->n - 1, t.key_len)) <= 0) {
            *leaf = node;
            return 0;
        }
        while (cmp(t, key, node->high.data()) > 0 && node->right != 0) {
            if (++steps > limit) {
                structure_error(*t.s, *t.f, "cycle in sibling links", kErrBadChain);
                return kErrBadChain;
            }
            *moved = true;
            r = node_view(t, node->right, &node);
            if (r) return r;
            if (!node->leaf) {
                structure_error(*t.s, *t.f, "interior node on the leaf level", kErrBadNode);
                return kErrBadNode;
            }
        }
        *leaf = node;
        return 0;
    }
    structure_error(*t.s, *t.f, "index deeper than possible (cycle)", kErrBadChain);
    return kErrBadChain;
}

// From a leaf, the first (dir > 0) or last entry of the nearest non-empty leaf in direction
// dir, starting with the leaf itself when `include_self`.
int walk_leaves(Tree& t, const Node** leafp, int dir, bool include_self, int* entry) {
    uint32_t steps = 0, limit = step_limit(t);
    bool self = include_self;
    const Node* leaf = *leafp;
    for (;;) {
        if (self && leaf->n > 0) {
            *entry = dir > 0 ? 0 : leaf->n - 1;
            *leafp = leaf;
            return 0;
        }
        self = true;
        uint32_t next = dir > 0 ? leaf->right : leaf->left;
        if (next == 0) return kErrNoRecord;
        if (++steps > limit) {
            structure_error(*t.s, *t.f, "cycle in sibling links", kErrBadChain);
            return kErrBadChain;
        }
        uint32_t from = leaf->pos;
        int r = node_view(t, next, &leaf);
        if (r) return r;
        if (!leaf->leaf || (dir > 0 ? leaf->left : leaf->right) != from) {
            structure_error(*t.s, *t.f, "sibling links do not match", kErrBadChain);
            return kErrBadChain;
        }
    }
}

int edge_leaf(Tree& t, bool last, const Node** leaf) {
    uint32_t pos = t.f->h.root;
    for (unsigned depth = 0; depth <= kMaxLevels; ++depth) {
        const Node* n;
        int r = node_view(t, pos, &n);
        if (r) return r;
        *leaf = n;
        if (n->leaf) return 0;
        if (n->n == 0) {
            structure_error(*t.s, *t.f, "empty interior node", kErrBadNode);
            return kErrBadNode;
        }
        pos = n->ptrs[last ? n->n - 1 : 0];
    }
    structure_error(*t.s, *t.f, "index deeper than possible (cycle)", kErrBadChain);
    return kErrBadChain;
}

void give(const Tree& t, const Node& leaf, int i, std::vector<uint8_t>* found, uint32_t* position,
          uint32_t* out_leaf, int* out_entry) {
    if (found) found->assign(leaf.key(i, t.key_len), leaf.key(i, t.key_len) + t.key_len);
    if (position) *position = leaf.ptrs[i];
    if (out_leaf) *out_leaf = leaf.pos;
    if (out_entry) *out_entry = i;
}

int choose_split(const Tree& t, const Node& n, int at) {
    auto ok = [&](int m) {
        return m > 0 && m < n.n && m <= max_entries(t, n.leaf) &&
               n.n - m <= max_entries(t, n.leaf) &&
               node_range_bytes(t, n, 0, m) <= capacity(t, n.leaf) &&
               node_range_bytes(t, n, m, n.n) <= capacity(t, n.leaf);
    };
    // Appending at the right end of a level (ascending keys): keep the left node full.
    if (n.right == 0 && at == n.n - 1 && ok(n.n - 1)) return n.n - 1;
    size_t total = node_range_bytes(t, n, 0, n.n), acc = 0;
    int mid = 1;
    for (int i = 0; i < n.n; ++i) {
        acc += entry_bytes(t, n, i, i ? i - 1 : -1, nullptr, nullptr);
        if (acc * 2 >= total) {
            mid = std::max(1, i);
            break;
        }
    }
    for (int d = 0; d < n.n; ++d) {
        if (ok(mid + d)) return mid + d;
        if (ok(mid - d)) return mid - d;
    }
    return -1;
}

// Writes `cur` and splits it, and its parents, while they overflow.
int settle(Tree& t, Path& path, Node cur, int at) {
    for (;;) {
        int r = write_if_fits(t, cur);
        if (r != kOverflow) return r;
        int m = choose_split(t, cur, at);
        if (m < 0) {
            structure_error(*t.s, *t.f, "node cannot be split", kErrBadNode);
            return kErrBadNode;
        }
        Node right;
        r = alloc_node(t, cur.leaf, right);
        if (r) return r;
        right.keys.assign(cur.keys.begin() + size_t(m) * t.key_len, cur.keys.end());
        right.ptrs.assign(cur.ptrs.begin() + m, cur.ptrs.end());
        right.n = cur.n - m;
        cur.keys.resize(size_t(m) * t.key_len);
        cur.ptrs.resize(m);
        cur.n = m;
        if (cur.leaf) {
            right.high = cur.high;
            cur.high.assign(cur.key(m - 1, t.key_len), cur.key(m - 1, t.key_len) + t.key_len);
        }
        right.right = cur.right;
        right.left = cur.pos;
        if (cur.right) {
            const Node* sv;
            r = node_view(t, cur.right, &sv);
            if (r) return r;
            Node sib = *sv;
            sib.left = right.pos;
            r = node_write(t, sib);
            if (r) return r;
        }
        cur.right = right.pos;
        if ((r = node_write(t, cur)) || (r = node_write(t, right))) return r;
        std::vector<uint8_t> left_key =
            cur.leaf ? cur.high
                     : std::vector<uint8_t>(cur.key(m - 1, t.key_len),
                                            cur.key(m - 1, t.key_len) + t.key_len);
        std::vector<uint8_t> right_key =
            right.leaf ? right.high
                       : std::vector<uint8_t>(right.key(right.n - 1, t.key_len),
                                              right.key(right.n - 1, t.key_len) + t.key_len);
        t.f->version++;
        if (path.empty()) {
            Node root;
            r = alloc_node(t, false, root);
            if (r) return r;
            insert_entry(t, root, 0, left_key.data(), cur.pos);
            insert_entry(t, root, 1, right_key.data(), right.pos);
            r = node_write(t, root);
            if (r) return r;
            t.f->h.root = root.pos;
            t.f->header_dirty = true;
            return 0;
        }
        PathStep step = path.back();
        path.pop_back();
        const Node* pv;
        r = node_view(t, step.pos, &pv);
        if (r) return r;
        Node parent = *pv;
        if (step.idx >= parent.n || parent.ptrs[step.idx] != cur.pos) {
            structure_error(*t.s, *t.f, "parent does not list its child", kErrBadChain);
            return kErrBadChain;
        }
        set_key(t, parent, step.idx, left_key.data());
        insert_entry(t, parent, step.idx + 1, right_key.data(), right.pos);
        cur = std::move(parent);
        at = step.idx + 1;
    }
}

} // namespace

size_t node_range_bytes(const Tree& t, const Node& n, int from, int to) {
    size_t total = 0;
    for (int i = from; i < to; ++i)
        total += entry_bytes(t, n, i, i > from ? i - 1 : -1, nullptr, nullptr);
    return total;
}

size_t node_entry_bytes(const Tree& t, const Node& n, int i) {
    return entry_bytes(t, n, i, i - 1, nullptr, nullptr);
}

namespace {

void finish_tree(Tree& t) {
    t.end_owner = space_owner(*t.s, *t.f);
    NodeShape& sh = t.shape;
    sh.owner = t.owner;
    sh.rec_used = t.rec_used;
    sh.node_size = t.node_size;
    sh.key_len = t.key_len;
    sh.leaf_cap = t.cap.leaf;
    sh.interior_cap = t.cap.interior;
    sh.rec_mark = t.rec_mark;
    sh.key_type = t.key_type;
    sh.dup = t.dup;
    sh.pad = t.pad;
    sh.member_byte = t.member_byte;
    sh.rh = static_cast<uint8_t>(t.rh);
    sh.aligned = t.aligned;
}

} // namespace

Tree index_tree(Store& s, StoreFile& f) {
    Tree t;
    t.s = &s;
    t.f = &f;
    t.node_size = f.h.node_size;
    t.key_len = f.h.key_length;
    t.key_type = f.h.key_type;
    t.dup = f.h.duplicates != 0;
    t.pad = f.h.pad_byte;
    t.cap = {f.h.leaf_capacity, f.h.interior_capacity, f.h.mark_capacity};
    t.member_byte = static_cast<uint8_t>(f.h.member_in_index);
    t.reuse_released = f.h.delete_kind != 1;
    if (f.in_super) {
        t.rh = kSuperRecordHeader;
        t.rec_mark = kMarkActive;
        t.rec_used = f.h.node_size;
        t.owner = f.h.super_member;
        t.aligned = true;
    }
    finish_tree(t);
    return t;
}

Tree space_tree(Store& s, StoreFile& f) {
    Tree t;
    t.s = &s;
    t.f = &f;
    t.node_size = f.h.node_size;
    t.key_len = 12;
    t.dup = true;
    t.cap = {f.h.leaf_capacity, f.h.interior_capacity, f.h.mark_capacity};
    if (f.kind == FileKind::Data) {
        t.rh = kSuperRecordHeader;
        t.rec_mark = kMarkActive;
        t.rec_used = f.h.node_size;
        t.rec_link = 0xFFFFFFFFu;
        t.owner = f.h.super_member;
        t.aligned = true;
    } else {
        t.rh = f.in_super ? kSuperRecordHeader : kPlainRecordHeader;
        t.rec_mark = kMarkSpaceNode;
        t.owner = 0;
    }
    finish_tree(t);
    return t;
}

namespace {

int node_bounds(Tree& t, uint32_t pos) {
    if (pos < t.rh || pos == 0 ||
        uint64_t(pos) + t.node_size > uint64_t(t.end_owner->h.logical_end) + 1) {
        structure_error(*t.s, *t.f, "node exceeds logical index EOF", kErrNodeBeyondEnd);
        return kErrNodeBeyondEnd;
    }
    return t.node_size > kPageSize ? kErrNodeSize : 0;
}

bool node_record_header_ok(const Tree& t, uint32_t pos, const RecordHeader& rec) {
    bool ok = rec.mark == t.rec_mark && rec.total == t.rh + t.node_size;
    if (t.aligned) ok = ok && (pos - t.rh) % kPageSize == 0 && rec.member == t.owner;
    return ok;
}

int decode_node(Tree& t, uint32_t pos, Node& out, uint16_t* canonical_end);

// At most this many places in a node table: more than its share of the budget pays slots for.
constexpr size_t kMaxNodePlaces = std::bit_ceil(kNodeTableShare / kPageSize);
// The least share: a file given a small cache still keeps the top levels of its trees.
constexpr size_t kMinNodeShare = size_t{64} << 10;

size_t slot_bytes(const NodeSlot& slot) {
    const Node& n = slot.node;
    return sizeof(NodeSlot) + n.keys.capacity() + n.ptrs.capacity() * sizeof(uint32_t) +
           n.high.capacity();
}

void recount(NodeTable& tab, NodeSlot& slot) {
    const size_t now = slot_bytes(slot);
    tab.bytes = tab.bytes - slot.held + now;
    slot.held = now;
}

bool slot_current(const PageCache& c, const NodeSlot& slot);

void empty_slot(NodeTable& tab, NodeSlot& slot) {
    slot.pos = 0;
    slot.editing = false;
    slot.canonical = false;
    slot.node = Node{};
    recount(tab, slot);
}

// Entries a node of the tree holds at most, leaf or interior, and one more for the insertion
// that makes it split: with entries of one size its decoded form never needs more room than
// that, so that a slot keeps its memory from node to node instead of growing and giving it back.
// 0 for compressed entries, whose decoded size the node's bytes do not bound.
size_t most_entries(const Tree& t) {
    if (t.key_type & (kKeyLead | kKeyPad)) return 0;
    const size_t leaf_entry = t.key_len + (has_ptr(t, true) ? 4u : 0u);
    if (leaf_entry == 0) return 0;
    const size_t leaf =
        std::min<size_t>(max_entries(t, true), std::min(t.cap.leaf, t.node_size) / leaf_entry);
    const size_t interior = std::min(t.cap.interior, t.node_size) / (t.key_len + 4u);
    return std::max(leaf, interior) + 1;
}

// The room slots are given, grown to what the tree needs.
NodeTable& make_room(const Tree& t) {
    NodeTable& tab = t.f->phys->nodes;
    if (const size_t most = most_entries(t)) {
        tab.room_keys = std::max(tab.room_keys, most * t.key_len);
        tab.room_ptrs = std::max(tab.room_ptrs, most);
        tab.room_high = std::max<size_t>(tab.room_high, t.key_len);
    }
    return tab;
}

// What a new slot for the tree costs filled.
size_t slot_estimate(const Tree& t) {
    const NodeTable& tab = make_room(t);
    size_t bytes = tab.room_keys + tab.room_ptrs * sizeof(uint32_t) + tab.room_high;
    if (!most_entries(t)) bytes = std::max(bytes, 2 * size_t(t.node_size) + t.key_len);
    return sizeof(NodeSlot) + bytes;
}

void reserve_node(const Tree& t, Node& n) {
    const NodeTable& tab = make_room(t);
    n.keys.reserve(tab.room_keys);
    n.ptrs.reserve(tab.room_ptrs);
    n.high.reserve(tab.room_high);
}

bool is_pending(const NodeTable& tab, const NodeSlot* slot) {
    return std::find(tab.release.begin(), tab.release.end(), slot) != tab.release.end();
}

// Counts a slot just filled. Past the share the slots of leaves and of nothing current go;
// when that is not enough, this one's memory goes at the next node read (with every other slot
// filled past the share since the last read: writes fill slots without a read between them).
void account(const Tree& t, NodeSlot& slot) {
    NodeTable& tab = t.f->phys->nodes;
    recount(tab, slot);
    const PageCache& c = t.f->phys->cache;
    const size_t share = node_table_share(c);
    if (tab.bytes <= share) return;
    const size_t mask = tab.slots.size() - 1;
    for (size_t k = 0; k <= mask && tab.bytes > share; ++k) {
        std::unique_ptr<NodeSlot>& other = tab.slots[tab.hand++ & mask];
        if (other && other.get() != &slot && !is_pending(tab, other.get()) && !other->editing &&
            (!slot_current(c, *other) || other->node.leaf)) {
            tab.bytes -= other->held;
            other.reset();
            tab.used--;
        }
    }
    if (tab.bytes > share && !is_pending(tab, &slot)) tab.release.push_back(&slot);
}

void release_pending(NodeTable& tab) {
    for (NodeSlot* slot : tab.release)
        empty_slot(tab, *slot);
    tab.release.clear();
}

NodeSlot& passing_slot(NodeTable& tab) {
    if (!tab.passing) {
        tab.passing = std::make_unique<NodeSlot>();
        recount(tab, *tab.passing);
    }
    return *tab.passing;
}

// A new slot for an empty place, when the share pays for one.
NodeSlot* make_slot(const Tree& t, std::unique_ptr<NodeSlot>& place) {
    NodeTable& tab = t.f->phys->nodes;
    if (tab.bytes + slot_estimate(t) > node_table_share(t.f->phys->cache)) return nullptr;
    place = std::make_unique<NodeSlot>();
    tab.used++;
    recount(tab, *place);
    return place.get();
}

// The bytes the slot was filled from are unchanged since: the file's epoch and the stamps of the
// blocks they lie in (its shape says where) are the ones seen then.
bool slot_stamps_hold(const PageCache& c, const NodeSlot& slot) {
    return slot.epoch == c.epoch && slot.stamp_first == cache_stamp(c, slot.pos - slot.shape.rh) &&
           slot.stamp_last == cache_stamp(c, uint64_t(slot.pos) + slot.shape.node_size - 1);
}

// The slot still holds the node of its own tree as that tree's bytes read now, whichever tree
// asks.
bool slot_current(const PageCache& c, const NodeSlot& slot) {
    return slot.pos && !slot.editing && slot_stamps_hold(c, slot);
}

// For a node whose place has no slot once the share is spent: the slot of a leaf or of nothing
// current moves over from its place (the hand goes round the places, so that what is read
// often gets kept). Null when every slot holds an interior node.
std::unique_ptr<NodeSlot>* take_leaf_slot(const Tree& t, std::unique_ptr<NodeSlot>& place) {
    NodeTable& tab = t.f->phys->nodes;
    const PageCache& c = t.f->phys->cache;
    const size_t mask = tab.slots.size() - 1;
    for (size_t k = 0; k <= mask; ++k) {
        std::unique_ptr<NodeSlot>& other = tab.slots[tab.hand++ & mask];
        if (other && &other != &place && !other->editing &&
            (!slot_current(c, *other) || other->node.leaf)) {
            place = std::move(other);
            return &place;
        }
    }
    return nullptr;
}

// The node in the passing slot takes its place unless it is a leaf and the place holds a
// current interior node, or no slot can be had for the place.
void place_passing(const Tree& t, std::unique_ptr<NodeSlot>& place) {
    NodeTable& tab = t.f->phys->nodes;
    const bool leaf = tab.passing->node.leaf;
    if (place ? !leaf || place->node.leaf || !slot_current(t.f->phys->cache, *place)
              : take_leaf_slot(t, place) != nullptr)
        std::swap(place, tab.passing);
}

// The table's place for pos. Places follow the 512-byte blocks of the file, so up to the table
// size no two nodes share one. The table grows with use, not with the file: it doubles when half
// of it holds slots or when pos meets another node's slot, as long as it is smaller than the
// blocks of the file, kMaxNodePlaces and the limit the page cache sets; opening a large file
// costs what a small one does.
std::unique_ptr<NodeSlot>& node_place(Tree& t, uint32_t pos) {
    NodeTable& tab = t.f->phys->nodes;
    const PageCache& c = t.f->phys->cache;
    if (tab.slots.empty()) tab.slots.resize(256);
    const size_t limit =
        std::min(kMaxNodePlaces, std::max<size_t>(256, c.capacity * (kCachePageSize / kPageSize)));
    const size_t blocks = size_t(t.end_owner->h.logical_end / kPageSize) + 1;
    const size_t block = pos / kPageSize;
    std::unique_ptr<NodeSlot>* slot = &tab.slots[block & (tab.slots.size() - 1)];
    auto crowded = [&] {
        return *slot ? (*slot)->pos && (*slot)->pos != pos : tab.used * 2 >= tab.slots.size();
    };
    while (tab.slots.size() < limit && tab.slots.size() < blocks && crowded()) {
        const size_t want = tab.slots.size() * 2;
        std::vector<std::unique_ptr<NodeSlot>> old = std::move(tab.slots);
        tab.slots.clear();
        tab.slots.resize(want);
        tab.used = 0;
        for (auto& o : old) {
            if (!o) continue;
            if (o->pos) {
                tab.slots[(o->pos / kPageSize) & (want - 1)] = std::move(o);
                tab.used++;
            } else { // a slot without a node is made again where it is needed
                tab.bytes -= o->held;
                std::erase(tab.release, o.get());
            }
        }
        slot = &tab.slots[block & (want - 1)];
    }
    return *slot;
}

// The slot holding the node at pos (good or not), in its place or passing; null when none.
NodeSlot* holding_slot(Tree& t, uint32_t pos) {
    NodeTable& tab = t.f->phys->nodes;
    if (tab.slots.empty()) return nullptr;
    NodeSlot* placed = tab.slots[(pos / kPageSize) & (tab.slots.size() - 1)].get();
    if (placed && placed->pos == pos) return placed;
    if (tab.passing && tab.passing->pos == pos) return tab.passing.get();
    return nullptr;
}

// The shape holds no padding, so one comparison of its bytes says what the member-wise one
// says; it runs on every node visit.
static_assert(std::has_unique_object_representations_v<NodeShape>);
bool same_shape(const NodeShape& a, const NodeShape& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool slot_good(const Tree& t, const NodeSlot& slot, uint32_t pos) {
    return slot.pos == pos && !slot.editing && same_shape(slot.shape, t.shape) &&
           slot_stamps_hold(t.f->phys->cache, slot);
}

// The good slot of the node at pos, in its place or passing; null when none.
const NodeSlot* good_slot(const Tree& t, uint32_t pos) {
    const NodeTable& tab = t.f->phys->nodes;
    if (tab.slots.empty()) return nullptr;
    const NodeSlot* placed = tab.slots[(pos / kPageSize) & (tab.slots.size() - 1)].get();
    if (placed && slot_good(t, *placed, pos)) return placed;
    if (tab.passing && slot_good(t, *tab.passing, pos)) return tab.passing.get();
    return nullptr;
}

void slot_fill(const Tree& t, NodeSlot& slot, uint32_t pos) {
    const PageCache& c = t.f->phys->cache;
    slot.pos = pos;
    slot.epoch = c.epoch;
    slot.shape = t.shape;
    slot.stamp_first = cache_stamp(c, pos - t.rh);
    slot.stamp_last = cache_stamp(c, uint64_t(pos) + t.node_size - 1);
}

} // namespace

size_t node_table_share(const PageCache& c) {
    return std::clamp<size_t>(kNodeTableShare * c.capacity / kBudgetFrames, kMinNodeShare,
                              kNodeTableShare);
}

void node_table_clear(NodeTable& table) {
    table.slots.clear();
    table.used = 0;
    table.slots.shrink_to_fit();
    table.passing.reset();
    table.release.clear();
    table.bytes = 0;
    table.room_keys = table.room_ptrs = table.room_high = 0;
}

int node_view(Tree& t, uint32_t pos, const Node** out) {
    int r = node_bounds(t, pos);
    if (r) return r;
    NodeTable& tab = t.f->phys->nodes;
    if (!tab.release.empty()) release_pending(tab); // their views ended with this call
    // A good slot in its place is the common case: no table growth can be due then (a slot
    // holding pos is never crowded), so node_place would only find it again.
    if (!tab.slots.empty()) {
        const NodeSlot* known = tab.slots[(pos / kPageSize) & (tab.slots.size() - 1)].get();
        if (known && slot_good(t, *known, pos)) {
            *out = &known->node;
            return 0;
        }
    }
    std::unique_ptr<NodeSlot>& place = node_place(t, pos);
    NodeSlot* slot = nullptr;
    if (tab.passing && slot_good(t, *tab.passing, pos)) {
        slot = tab.passing.get();
    } else {
        // Its own place when that is free or holds nothing current; the passing slot otherwise,
        // and when the share pays for no new slot.
        if (!place)
            slot = make_slot(t, place);
        else if (place->pos == pos || !slot_current(t.f->phys->cache, *place))
            slot = place.get();
        if (!slot) slot = &passing_slot(tab);
        slot->pos = 0;
        slot->editing = false;
        slot->canonical = false;
        reserve_node(t, slot->node);
        uint16_t canonical_end = 0;
        if ((r = decode_node(t, pos, slot->node, &canonical_end))) return r;
        slot_fill(t, *slot, pos);
        // Bytes behind the entries may be anything, unless they are what an encoding leaves.
        slot->canonical = canonical_end != 0;
        slot->encoded_end = canonical_end;
        account(t, *slot);
    }
    if (slot == tab.passing.get()) place_passing(t, place);
    *out = &slot->node;
    return 0;
}

namespace {

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i]) return false;
    return true;
}

// node_read, and for entries of one size *canonical_end: where the entries end when the bytes
// are exactly the node's own encoding (zeros wherever encode_node leaves them), else 0.
int decode_node(Tree& t, uint32_t pos, Node& out, uint16_t* canonical_end) {
    StoreFile& f = *t.f;
    if (canonical_end) *canonical_end = 0;
    int r = node_bounds(t, pos);
    if (r) return r;
    uint8_t buf[kPageSize + kSuperRecordHeader];
    r = raw_read(f, pos - t.rh, buf, t.rh + t.node_size);
    if (r) return r;
    if (t.rh) {
        RecordHeader rec = decode_record_header(buf, t.rh);
        if (!node_record_header_ok(t, pos, rec)) {
            char msg[96];
            std::snprintf(msg, sizeof msg, "node record header mark=%xx len=%lu pos=%lxx", rec.mark,
                          (unsigned long)rec.total, (unsigned long)pos);
            structure_error(*t.s, f, msg, kErrBadNode);
            return kErrBadNode;
        }
    }
    const uint8_t* p = buf + t.rh;
    out.pos = pos;
    out.right = get32(p);
    out.left = get32(p + 4);
    int n = get16(p + 8);
    uint16_t used = get16(p + 10);
    out.member = p[16];
    out.leaf = p[17] == 1;
    auto bad = [&](const char* what) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "%s node=%lxx", what, (unsigned long)pos);
        structure_error(*t.s, f, msg, kErrBadNode);
        return kErrBadNode;
    };
    if (out.left == 0xFFFFFFFFu) return bad("released node in use");
    if (out.member != t.member_byte) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "km=%d bm=%d node=%lxx numrec=%lxx", t.member_byte,
                      out.member, (unsigned long)pos, (unsigned long)n);
        structure_error(*t.s, f, msg, kErrNodeMember);
        return kErrNodeMember;
    }
    if (p[17] > 1) return bad("leaf flag neither 0 nor 1");
    if (used > capacity(t, out.leaf)) return bad("bytes used beyond capacity");
    const uint16_t L = base_len(t);
    const bool ptr = has_ptr(t, out.leaf);
    out.n = n;
    size_t q = kNodeHeaderSize, end = kNodeHeaderSize + used;
    const bool fixed = (t.key_type & (kKeyLead | kKeyPad)) == 0 && t.key_len >= (t.dup ? 4 : 0);
    if (fixed) {
        // Entries of one size: each begins where the one before ends, and a leaf of duplicates
        // holds its keys (with their suffixes) one after the other, as the decoded node does.
        const size_t kl = t.key_len, sz = kl + (ptr ? 4 : 0);
        if (sz * size_t(n) > used) return bad("entry beyond bytes used");
        out.keys.resize(size_t(n) * kl);
        out.ptrs.resize(n);
        const uint8_t* e = p + q;
        q += sz * size_t(n);
        if (!ptr) {
            if (n > 0) std::memcpy(out.keys.data(), e, size_t(n) * kl);
            for (int i = 0; i < n; ++i)
                out.ptrs[i] = get32be(e + size_t(i) * kl + L);
        } else {
            for (int i = 0; i < n; ++i, e += sz) {
                out.ptrs[i] = get32(e);
                std::memcpy(out.keys.data() + size_t(i) * kl, e + 4, kl);
            }
        }
    } else {
        out.keys.assign(size_t(n) * t.key_len, 0);
        out.ptrs.assign(n, 0);
        for (int i = 0; i < n; ++i) {
            uint8_t* k = out.keys.data() + size_t(i) * t.key_len;
            if (ptr) {
                if (q + 4 > end) return bad("entry beyond bytes used");
                out.ptrs[i] = get32(p + q);
                q += 4;
            }
            int lead = 0, pad = 0;
            if (t.key_type & kKeyLead) {
                if (q + 1 > end) return bad("entry beyond bytes used");
                lead = p[q++];
            }
            if (t.key_type & kKeyPad) {
                if (q + 1 > end) return bad("entry beyond bytes used");
                pad = p[q++];
            }
            if (lead + pad > L || (i == 0 && lead != 0))
                return bad("compression counts out of range");
            size_t rest = size_t(L - lead - pad);
            if (q + rest > end) return bad("entry beyond bytes used");
            if (lead) std::memcpy(k, k - t.key_len, lead);
            std::memcpy(k + lead, p + q, rest);
            q += rest;
            std::memset(k + L - pad, t.pad, pad);
            if (t.dup) {
                if (q + 4 > end) return bad("entry beyond bytes used");
                std::memcpy(k + L, p + q, 4);
                if (out.leaf) out.ptrs[i] = get32be(p + q);
                q += 4;
            }
        }
    }
    if (q != end) return bad("bytes used do not match the entries");
    const size_t stop = out.leaf ? kNodeHeaderSize + t.cap.leaf : t.node_size;
    if (out.leaf) {
        if (stop + t.key_len > t.node_size) return bad("high key beyond node");
        out.high.assign(p + stop, p + stop + t.key_len);
    } else {
        out.high.clear();
    }
    if (canonical_end && fixed && end <= stop && all_zero(p + 12, 4) &&
        all_zero(p + end, stop - end) &&
        (!out.leaf || all_zero(p + stop + t.key_len, t.node_size - stop - t.key_len)))
        *canonical_end = static_cast<uint16_t>(end);
    return 0;
}

} // namespace

int node_read(Tree& t, uint32_t pos, Node& out) {
    return decode_node(t, pos, out, nullptr);
}

namespace {

// Encodes node into buf (t.node_size bytes): 0, kOverflow when its entries exceed the
// capacity, or an error. *at_out: where entry `at` begins; *end_out: where the entries end.
int encode_node(Tree& t, const Node& node, uint8_t* buf, int at = -1, size_t* at_out = nullptr,
                size_t* end_out = nullptr) {
    if (t.node_size > kPageSize) return kErrNodeSize;
    if (node.leaf && kNodeHeaderSize + t.cap.leaf + t.key_len > t.node_size) {
        structure_error(*t.s, *t.f, "high key beyond node", kErrBadNode);
        return kErrBadNode;
    }
    std::memset(buf, 0, t.node_size);
    put32(buf, node.right);
    put32(buf + 4, node.left);
    put16(buf + 8, static_cast<uint16_t>(node.n));
    buf[16] = t.member_byte;
    buf[17] = node.leaf ? 1 : 0;
    const uint16_t L = base_len(t);
    const bool ptr = has_ptr(t, node.leaf);
    size_t q = kNodeHeaderSize, limit = kNodeHeaderSize + capacity(t, node.leaf);
    if ((t.key_type & (kKeyLead | kKeyPad)) == 0) { // entries of one size: no counts to work out
        const size_t sz = size_t(L) + (ptr ? 4 : 0) + (t.dup ? 4 : 0);
        if (q + sz * size_t(node.n) > limit) return kOverflow;
        if (at_out && at >= 0) *at_out = q + sz * size_t(at);
        for (int i = 0; i < node.n; ++i) {
            if (ptr) {
                put32(buf + q, node.ptrs[i]);
                q += 4;
            }
            std::memcpy(buf + q, node.key(i, t.key_len), t.key_len); // key and duplicate suffix
            q += t.key_len;
        }
    }
    for (int i = 0; i < node.n && (t.key_type & (kKeyLead | kKeyPad)); ++i) {
        int lead, pad;
        size_t sz = entry_bytes(t, node, i, i ? i - 1 : -1, &lead, &pad);
        if (q + sz > limit) return kOverflow;
        if (i == at && at_out) *at_out = q;
        const uint8_t* k = node.key(i, t.key_len);
        if (ptr) {
            put32(buf + q, node.ptrs[i]);
            q += 4;
        }
        if (t.key_type & kKeyLead) buf[q++] = static_cast<uint8_t>(lead);
        if (t.key_type & kKeyPad) buf[q++] = static_cast<uint8_t>(pad);
        size_t rest = size_t(L - lead - pad);
        std::memcpy(buf + q, k + lead, rest);
        q += rest;
        if (t.dup) {
            std::memcpy(buf + q, k + L, 4);
            q += 4;
        }
    }
    put16(buf + 10, static_cast<uint16_t>(q - kNodeHeaderSize));
    if (node.leaf) std::memcpy(buf + kNodeHeaderSize + t.cap.leaf, node.high.data(), t.key_len);
    if (end_out) *end_out = q;
    return 0;
}

// The slot to keep a node just written in: the one holding it, else its place under the rule
// node_view follows, else the passing slot; null before the table is used. Never grows the
// table, so that a node being edited in its slot stays where it is.
NodeSlot* slot_for_write(Tree& t, const Node& node) {
    NodeTable& tab = t.f->phys->nodes;
    if (tab.slots.empty()) return nullptr;
    if (NodeSlot* holding = holding_slot(t, node.pos)) return holding;
    auto& place = tab.slots[(node.pos / kPageSize) & (tab.slots.size() - 1)];
    if (!place) {
        if (NodeSlot* made = make_slot(t, place)) return made;
        if (take_leaf_slot(t, place)) return place.get();
    } else if (!slot_current(t.f->phys->cache, *place) || place->node.leaf || !node.leaf) {
        return place.get();
    }
    return &passing_slot(tab);
}

// Writes the encoded node (its entries ending at `end`) and keeps it decoded as a read of these
// bytes would give it (unless such a read would fail). With from > 0 the caller knows that only
// the counts in the header and the bytes from `from` on differ from the node's last encoding:
// when the file still holds that encoding, only those (up to the old or new end of the
// entries, whichever is further) are written.
// The bytes are the ones the slot was filled from (so the record header in front was checked)
// when their stamps have not moved since.
bool slot_bytes_known(const Tree& t, const NodeSlot* slot, uint32_t pos) {
    return slot && slot->pos == pos && same_shape(slot->shape, t.shape) &&
           slot_stamps_hold(t.f->phys->cache, *slot);
}

// Entries before `same_before` are known to be those of the slot's node already.
int write_encoded(Tree& t, const Node& node, const uint8_t* buf, size_t end, size_t from = 0,
                  int same_before = 0) {
    NodeSlot* slot = slot_for_write(t, node);
    bool bytes_known = slot_bytes_known(t, slot, node.pos);
    bool header_known = !t.rh || bytes_known;
    bool in_slot = slot && &slot->node == &node;
    bool partial = from > 0 && in_slot && bytes_known && slot->canonical;
    if (slot && !in_slot) slot->pos = 0;
    int r;
    if (partial) {
        size_t to = std::max(end, size_t(slot->encoded_end));
        if (!(r = raw_write(*t.f, node.pos + 8, buf + 8, 4)) && to > from)
            r = raw_write(*t.f, node.pos + uint32_t(from), buf + from, to - from);
    } else {
        r = raw_write(*t.f, node.pos, buf, t.node_size);
    }
    if (r) {
        if (slot) slot->pos = 0;
        return r;
    }
    if (!slot) return 0;
    if (node.pos < t.rh || node.left == 0xFFFFFFFFu || node.n < 0 ||
        node.keys.size() != size_t(node.n) * t.key_len || node.ptrs.size() != size_t(node.n) ||
        (node.leaf && node.high.size() != t.key_len) ||
        uint64_t(node.pos) + t.node_size > uint64_t(t.end_owner->h.logical_end) + 1) {
        slot->pos = 0;
        return 0;
    }
    if (!header_known) {
        uint8_t hb[kSuperRecordHeader];
        if (raw_read(*t.f, node.pos - t.rh, hb, t.rh) ||
            !node_record_header_ok(t, node.pos, decode_record_header(hb, t.rh))) {
            slot->pos = 0;
            return 0;
        }
    }
    Node& kept = slot->node;
    if (!in_slot) {
        reserve_node(t, kept);
        kept = node;
    }
    kept.member = t.member_byte;
    if (!kept.leaf) kept.high.clear();
    if (kept.leaf && t.dup)
        for (int i = in_slot ? same_before : 0; i < kept.n; ++i)
            kept.ptrs[i] = get32be(kept.key(i, t.key_len) + base_len(t));
    slot_fill(t, *slot, node.pos);
    slot->editing = false;
    slot->canonical = true; // the file holds exactly this encoding
    slot->encoded_end = static_cast<uint16_t>(end);
    account(t, *slot);
    return 0;
}

// memcpy of a short key whose length is known only at run time, without a call: overlapping
// words from both ends.
inline void copy_key(uint8_t* to, const uint8_t* from, size_t n) {
    if (n >= 8) {
        for (size_t i = 0; i + 8 < n; i += 8)
            std::memcpy(to + i, from + i, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (size_t i = 0; i < n; ++i)
            to[i] = from[i];
    }
}

// Writes a node of which only entries from `at` on changed, when it fits: 0, kOverflow, or an
// error. Entries in front keep their bytes (compression looks only backwards), and so do the
// links and the high key.
int write_changed_from(Tree& t, const Node& node, int at) {
    if (node.n > max_entries(t, node.leaf)) return kOverflow;
    uint8_t buf[kPageSize];
    NodeSlot* slot = holding_slot(t, node.pos);
    if ((t.key_type & (kKeyLead | kKeyPad)) == 0 && at >= 0 && at <= node.n && slot &&
        &slot->node == &node && slot->canonical && slot_bytes_known(t, slot, node.pos)) {
        // Entries of one size, and the file holds the node's last encoding: only the counts and
        // the entries from `at` on are encoded, and only they (and zeros up to the old end)
        // reach the file, exactly as a whole encoding would give them.
        const bool ptr = has_ptr(t, node.leaf);
        const size_t sz = size_t(base_len(t)) + (ptr ? 4 : 0) + (t.dup ? 4 : 0);
        const size_t from = kNodeHeaderSize + sz * size_t(at);
        const size_t end = kNodeHeaderSize + sz * size_t(node.n);
        if (end > kNodeHeaderSize + capacity(t, node.leaf)) return kOverflow;
        if (t.node_size > kPageSize) return kErrNodeSize;
        if (node.leaf && kNodeHeaderSize + t.cap.leaf + t.key_len > t.node_size) {
            structure_error(*t.s, *t.f, "high key beyond node", kErrBadNode);
            return kErrBadNode;
        }
        put16(buf + 8, static_cast<uint16_t>(node.n));
        put16(buf + 10, static_cast<uint16_t>(end - kNodeHeaderSize));
        if (!ptr) { // entries are the keys with their suffixes, as the decoded node holds them
            std::memcpy(buf + from, node.key(at, t.key_len), end - from);
        } else {
            size_t q = from;
            for (int i = at; i < node.n; ++i) {
                put32(buf + q, node.ptrs[i]);
                copy_key(buf + q + 4, node.key(i, t.key_len), t.key_len);
                q += sz;
            }
        }
        if (slot->encoded_end > end) std::memset(buf + end, 0, slot->encoded_end - end);
        // from > 0 always: the partial write in write_encoded takes exactly these bytes.
        return write_encoded(t, node, buf, end, from, at);
    }
    size_t from = SIZE_MAX, end = 0;
    int r = encode_node(t, node, buf, at, &from, &end);
    if (r) return r;
    return write_encoded(t, node, buf, end, from == SIZE_MAX ? end : from);
}

// The node of a view, to be changed in place and then written with node_write; until then its
// slot is not good for reading.
Node* edit_view(Tree& t, const Node* view) {
    NodeTable& tab = t.f->phys->nodes;
    NodeSlot* slot =
        tab.passing && &tab.passing->node == view ? tab.passing.get() : holding_slot(t, view->pos);
    slot->editing = true;
    return &slot->node;
}

// Writes the node when it fits: 0, kOverflow, or an error.
int write_if_fits(Tree& t, const Node& node) {
    if (node.n > max_entries(t, node.leaf)) return kOverflow;
    uint8_t buf[kPageSize];
    size_t end = 0;
    int r = encode_node(t, node, buf, -1, nullptr, &end);
    return r ? r : write_encoded(t, node, buf, end);
}

} // namespace

int node_write(Tree& t, const Node& node) {
    uint8_t buf[kPageSize];
    size_t end = 0;
    int r = encode_node(t, node, buf, -1, nullptr, &end);
    if (r == kOverflow) {
        structure_error(*t.s, *t.f, "node overflow on write", kErrBadNode);
        return kErrBadNode;
    }
    return r ? r : write_encoded(t, node, buf, end);
}

int tree_find(Tree& t, int how, const uint8_t* key, std::vector<uint8_t>* found, uint32_t* position,
              uint32_t* out_leaf, int* out_entry) {
    if (t.f->h.root == 0) return kErrNoRecord;
    const Node* leaf;
    int r, i;
    if (how == kFindFirst || how == kFindLast) {
        bool last = how == kFindLast;
        if ((r = edge_leaf(t, last, &leaf))) return r;
        if ((r = walk_leaves(t, &leaf, last ? -1 : 1, true, &i))) return r;
        give(t, *leaf, i, found, position, out_leaf, out_entry);
        return 0;
    }
    bool moved;
    if ((r = descend(t, key, nullptr, &leaf, &moved))) return r;
    i = lower_bound(t, *leaf, key);
    switch (how) {
    case kFindEqual:
        if (i < leaf->n && cmp(t, leaf->key(i, t.key_len), key) == 0) break;
        return kErrNoRecord;
    case kFindAfter:
        if (i < leaf->n && cmp(t, leaf->key(i, t.key_len), key) == 0) ++i;
        [[fallthrough]];
    case kFindAtOrAfter:
        if (i >= leaf->n) {
            if ((r = walk_leaves(t, &leaf, 1, false, &i))) return r;
        }
        break;
    case kFindBefore:
        if (i == 0) {
            if ((r = walk_leaves(t, &leaf, -1, false, &i))) return r;
        } else {
            --i;
        }
        break;
    default:
        return kErrArgument;
    }
    give(t, *leaf, i, found, position, out_leaf, out_entry);
    return 0;
}

int tree_step(Tree& t, uint32_t leaf_pos, int entry, int dir, std::vector<uint8_t>* found,
              uint32_t* position, uint32_t* out_leaf, int* out_entry) {
    const Node* leaf;
    int r = node_view(t, leaf_pos, &leaf);
    if (r) return r;
    if (!leaf->leaf) return kErrBadNode;
    int i = entry + dir;
    if (i < 0 || i >= leaf->n) {
        if ((r = walk_leaves(t, &leaf, dir, false, &i))) return r;
    }
    give(t, *leaf, i, found, position, out_leaf, out_entry);
    return 0;
}

namespace {

// The leaf's bytes in the page cache are written once its search is done: their fetch starts now.
void prefetch_write(Tree& t, uint32_t pos) {
    cache_prefetch(t.f->phys->cache, pos, t.node_size);
}

// Inserts into the leaf of the last insertion when the key lies inside its range (above its
// first key, not above its high key) and the leaf takes it without a split: 0, an error, or
// kOverflow when the ordinary insertion must run.
int insert_at_hint(Tree& t, const uint8_t* key, uint32_t position) {
    StoreFile& f = *t.f;
    const uint32_t pos = f.insert_leaf;
    // Only a node kept decoded and unchanged since (its shape that of this tree, its bytes
    // inside the file): nothing is read, so a leaf released or dropped since reports no damage.
    if (!pos || pos < t.rh ||
        uint64_t(pos) + t.node_size > uint64_t(t.end_owner->h.logical_end) + 1)
        return kOverflow;
    const NodeSlot* known = good_slot(t, pos);
    if (!known) return kOverflow;
    const Node* v = &known->node;
    if (!v->leaf || v->n == 0 || v->n >= max_entries(t, true) ||
        cmp(t, v->key(0, t.key_len), key) >= 0 || cmp(t, key, v->high.data()) > 0)
        return kOverflow;
    int i = lower_bound(t, *v, key);
    if (i < v->n && cmp(t, v->key(i, t.key_len), key) == 0) return kErrDuplicateKey;
    Node* leaf = edit_view(t, v);
    insert_entry(t, *leaf, i, key, position);
    int r = write_changed_from(t, *leaf, i);
    if (r == kOverflow) { // the bytes do not fit: the node as the file holds it is read again
        erase_entry(t, *leaf, i);
        return kOverflow;
    }
    if (r) return r;
    f.h.entries++;
    f.header_dirty = true;
    return 0;
}

} // namespace

int tree_insert(Tree& t, const uint8_t* key, uint32_t position) {
    StoreFile& f = *t.f;
    f.version++;
    if (f.h.root != 0) {
        int r = insert_at_hint(t, key, position);
        if (r != kOverflow) return r;
    }
    if (f.h.root == 0) {
        Node leaf;
        int r = alloc_node(t, true, leaf);
        if (r) return r;
        insert_entry(t, leaf, 0, key, position);
        if ((r = node_write(t, leaf))) return r;
        f.h.root = f.h.leftmost = leaf.pos;
        f.h.entries = 1;
        f.header_dirty = true;
        return 0;
    }
    Path path;
    const Node* view;
    bool moved;
    int r = descend(t, key, &path, &view, &moved);
    if (r) return r;
    prefetch_write(t, view->pos);
    int i = lower_bound(t, *view, key);
    if (i < view->n && cmp(t, view->key(i, t.key_len), key) == 0) return kErrDuplicateKey;
    Node* leaf = edit_view(t, view);
    insert_entry(t, *leaf, i, key, position);
    f.h.entries++;
    f.header_dirty = true;
    f.insert_leaf = leaf->pos;
    if ((r = write_changed_from(t, *leaf, i)) != kOverflow) return r;
    if (moved) {
        structure_error(*t.s, f, "parent keys lower than their children's keys", kErrBadChain);
        return kErrBadChain;
    }
    return settle(t, path, std::move(*leaf), i);
}

namespace {

// Writes a leaf that lost entry `at` and kept others.
int delete_written(Tree& t, const Node& leaf, int at) {
    int r = write_changed_from(t, leaf, at);
    return r == kOverflow ? node_write(t, leaf) : r; // more entries than marks: a damaged node
}

} // namespace

int tree_delete(Tree& t, const uint8_t* key, uint32_t leaf_hint) {
    StoreFile& f = *t.f;
    if (f.h.root == 0) return kErrNoRecord;
    if (leaf_hint) { // the key's leaf is known and keeps entries: no descent
        const Node* v;
        if (node_view(t, leaf_hint, &v) == 0 && v->leaf && v->n > 1) {
            prefetch_write(t, leaf_hint);
            int i = lower_bound(t, *v, key);
            if (i < v->n && cmp(t, v->key(i, t.key_len), key) == 0) {
                f.version++;
                Node* e = edit_view(t, v);
                erase_entry(t, *e, i);
                if (f.h.entries) f.h.entries--;
                f.header_dirty = true;
                return delete_written(t, *e, i);
            }
        }
    }
    f.version++;
    Path path;
    const Node* view;
    bool moved;
    int r = descend(t, key, &path, &view, &moved);
    if (r) return r;
    prefetch_write(t, view->pos);
    int i = lower_bound(t, *view, key);
    if (i >= view->n || cmp(t, view->key(i, t.key_len), key) != 0) return kErrNoRecord;
    Node* edited = edit_view(t, view);
    erase_entry(t, *edited, i);
    if (f.h.entries) f.h.entries--;
    f.header_dirty = true;
    if (edited->n > 0) return delete_written(t, *edited, i);
    Node leaf = *edited;
    if (f.h.entries == 0) return release_tree(t);
    if (path.empty()) { // the root leaf emptied: the index is empty again
        if ((r = release_node(t, leaf.pos))) return r;
        f.h.root = 0;
        f.h.leftmost = 0;
        return 0;
    }
    const Node* pv = nullptr;
    if (moved || (r = node_view(t, path.back().pos, &pv)) || pv->n < 2) {
        if (r) return r;
        return node_write(t, leaf); // an only child stays, empty
    }
    Node parent = *pv;
    int idx = path.back().idx;
    if (idx >= parent.n || parent.ptrs[idx] != leaf.pos) {
        structure_error(*t.s, f, "parent does not list its child", kErrBadChain);
        return kErrBadChain;
    }
    if (leaf.left) {
        const Node* lv;
        if ((r = node_view(t, leaf.left, &lv))) return r;
        Node left = *lv;
        left.right = leaf.right;
        if (idx > 0) {
            if (parent.ptrs[idx - 1] != left.pos) {
                structure_error(*t.s, f, "sibling links do not match", kErrBadChain);
                return kErrBadChain;
            }
            // The left neighbour takes over the released leaf's range.
            left.high.assign(parent.key(idx, t.key_len), parent.key(idx, t.key_len) + t.key_len);
            set_key(t, parent, idx - 1, parent.key(idx, t.key_len));
        }
        if ((r = node_write(t, left))) return r;
    }
    if (leaf.right) {
        const Node* rv;
        if ((r = node_view(t, leaf.right, &rv))) return r;
        Node right = *rv;
        right.left = leaf.left;
        if ((r = node_write(t, right))) return r;
    }
    if (f.h.leftmost == leaf.pos) f.h.leftmost = leaf.right;
    erase_entry(t, parent, idx);
    if ((r = release_node(t, leaf.pos))) return r;
    if (path.size() == 1 && parent.n == 1 && !parent.leaf) { // root with one child: collapse
        f.h.root = parent.ptrs[0];
        return release_node(t, parent.pos);
    }
    return node_write(t, parent);
}

} // namespace gartling::store
