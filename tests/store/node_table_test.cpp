// Decoded nodes kept by the B-tree layer: they must always read as their bytes do, after
// random changes, after an aborted transaction and after a write over a node's bytes; and the
// page cache's block stamps they rely on.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "store/bytes.h"
#include "store/internal.h"
#include "store/txn.h"
#include "test_util.h"

using namespace storetest;
namespace st = gartling::store;

namespace {

void expect_same(const st::Node& a, const st::Node& b) {
    EXPECT_EQ(a.pos, b.pos);
    EXPECT_EQ(a.right, b.right) << a.pos;
    EXPECT_EQ(a.left, b.left) << a.pos;
    EXPECT_EQ(a.leaf, b.leaf) << a.pos;
    EXPECT_EQ(a.member, b.member) << a.pos;
    EXPECT_EQ(a.n, b.n) << a.pos;
    EXPECT_EQ(a.keys, b.keys) << a.pos;
    EXPECT_EQ(a.ptrs, b.ptrs) << a.pos;
    EXPECT_EQ(a.high, b.high) << a.pos;
}

// Every node of the tree, kept decoded and decoded afresh from its bytes, agree. Returns the
// number of nodes.
size_t compare_tree(st::Tree t) {
    if (t.f->h.root == 0) return 0;
    std::vector<uint32_t> todo{t.f->h.root};
    std::set<uint32_t> seen;
    while (!todo.empty()) {
        uint32_t pos = todo.back();
        todo.pop_back();
        if (!seen.insert(pos).second) {
            ADD_FAILURE() << "node reached twice " << pos;
            return seen.size();
        }
        const st::Node* view;
        EXPECT_EQ(st::node_view(t, pos, &view), 0);
        st::Node kept = *view, fresh;
        EXPECT_EQ(st::node_read(t, pos, fresh), 0);
        expect_same(kept, fresh);
        // Behind the entries the node holds zeros (up to the high key of a leaf).
        std::vector<uint8_t> bytes(t.node_size);
        EXPECT_EQ(st::raw_read(*t.f, pos, bytes.data(), bytes.size()), 0);
        size_t end = st::kNodeHeaderSize + st::get16(bytes.data() + 10);
        size_t stop = fresh.leaf ? st::kNodeHeaderSize + t.cap.leaf : t.node_size;
        for (size_t i = end; i < stop && i < bytes.size(); ++i)
            if (bytes[i] != 0) {
                ADD_FAILURE() << "byte " << i << " of node " << pos << " behind the entries";
                break;
            }
        if (!fresh.leaf) todo.insert(todo.end(), fresh.ptrs.begin(), fresh.ptrs.end());
    }
    return seen.size();
}

size_t compare_set(st::Store& s, int data_file) {
    st::StoreFile* df = st::file_of(s, data_file);
    size_t nodes = compare_tree(st::space_tree(s, *df));
    for (int n : df->indexes)
        nodes += compare_tree(st::index_tree(s, *st::file_of(s, n)));
    return nodes;
}

// The most a node table may hold: its share, passed by one slot at most until the next read.
size_t past_share(size_t share) {
    return share + sizeof(st::NodeSlot) + 4096;
}

std::string name_of(uint32_t i) {
    return "Pflanze " + std::to_string(i * 7919 % 100003);
}

int add_named(st::Store& s, uint32_t i, uint32_t* serial) {
    auto rec = plot_record(i % 13, name_of(i), std::string(i % 50, 'x'));
    return st::add_record(s, 1, rec.data(), rec.size(), serial);
}

int find_number(st::Store& s, uint32_t number) {
    uint8_t t[4];
    st::put32(t, number);
    return st::read_equal(s, 3, t);
}

TEST(NodeTable, DecodedNodesMatchTheirBytesAfterRandomChanges) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    std::mt19937 rng(7);
    std::vector<uint32_t> numbers;
    for (int op = 0; op < 4000; ++op) {
        int what = int(rng() % 10);
        if (what < 6 || numbers.empty()) {
            uint32_t serial;
            ASSERT_EQ(add_named(s, uint32_t(op), &serial), 0);
            numbers.push_back(serial);
            continue;
        }
        size_t at = rng() % numbers.size();
        ASSERT_EQ(find_number(s, numbers[at]), 0);
        if (what < 8) { // rewrite: other name, other length (moves records, changes keys)
            auto rec = plot_record(rng() % 13, "Umbenannt " + std::to_string(op),
                                   std::string(rng() % 300, 'y'));
            st::put32(rec.data(), numbers[at]);
            ASSERT_EQ(st::rewrite_current(s, 1, rec.data(), rec.size()), 0);
        } else {
            ASSERT_EQ(st::delete_current(s, 1), 0);
            numbers.erase(numbers.begin() + long(at));
        }
    }
    EXPECT_GT(compare_set(s, 1), 30u);
    ASSERT_EQ(st::close_all(s), 0);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

TEST(NodeTable, AnAbortedTransactionLeavesNoDecodedChangesBehind) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    st::InitParams params;
    params.dir = dir.path();
    ASSERT_EQ(st::initialise(s, params), 0);
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    std::vector<uint32_t> kept, dropped;
    ASSERT_EQ(st::begin_transaction(s), 0);
    for (uint32_t i = 0; i < 600; ++i) {
        uint32_t serial;
        ASSERT_EQ(add_named(s, i, &serial), 0);
        kept.push_back(serial);
    }
    ASSERT_EQ(st::commit_transaction(s), 0);
    uint32_t count_before = 0;
    ASSERT_EQ(st::count_keys(s, 2, &count_before), 0);

    // Inside the transaction: new records split leaves, old ones go; every changed node is read
    // back so that its decoded form holds the uncommitted state.
    ASSERT_EQ(st::begin_transaction(s), 0);
    for (uint32_t i = 600; i < 1400; ++i) {
        uint32_t serial;
        ASSERT_EQ(add_named(s, i, &serial), 0);
        dropped.push_back(serial);
    }
    for (size_t i = 0; i < kept.size(); i += 4) {
        ASSERT_EQ(find_number(s, kept[i]), 0);
        ASSERT_EQ(st::delete_current(s, 1), 0);
    }
    for (uint32_t n : dropped)
        ASSERT_EQ(find_number(s, n), 0);
    ASSERT_EQ(st::abort_transaction(s), 0);

    for (uint32_t n : kept)
        EXPECT_EQ(find_number(s, n), 0) << n;
    for (uint32_t n : dropped)
        EXPECT_EQ(find_number(s, n), st::kErrNoRecord) << n;
    uint32_t count = 0;
    ASSERT_EQ(st::count_keys(s, 2, &count), 0);
    EXPECT_EQ(count, count_before);
    size_t walked = 0;
    for (int r = st::read_first(s, 2); r == 0; r = st::read_next(s, 2))
        ++walked;
    EXPECT_EQ(walked, kept.size());
    compare_set(s, 1);
    ASSERT_EQ(st::shutdown(s), 0);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

// Ascending keys go into the leaf of the last insertion without a descent; after that leaf was
// emptied and released, or came from a transaction that was aborted, insertions must still land
// where their keys belong, and nothing may be reported as damage.
TEST(NodeTable, InsertionsAfterTheLastLeafWentOrWasAbortedLandWhereTheyBelong) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    st::InitParams params;
    params.dir = dir.path();
    ASSERT_EQ(st::initialise(s, params), 0);
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    std::vector<uint32_t> live;
    uint32_t next = 0;
    auto add = [&](size_t n) {
        for (size_t k = 0; k < n; ++k) {
            uint32_t serial;
            ASSERT_EQ(add_named(s, next++, &serial), 0);
            live.push_back(serial);
        }
    };
    add(500);
    // The newest records go: the rightmost leaves empty and are released.
    for (int k = 0; k < 150; ++k) {
        ASSERT_EQ(find_number(s, live.back()), 0);
        ASSERT_EQ(st::delete_current(s, 1), 0);
        live.pop_back();
    }
    add(200);
    // Aborted: a few keys that stay in the last leaf, then enough for new leaves. (The numbers
    // they took are given again afterwards.)
    for (int many : {3, 400}) {
        ASSERT_EQ(st::begin_transaction(s), 0);
        for (int k = 0; k < many; ++k) {
            uint32_t serial;
            ASSERT_EQ(add_named(s, next++, &serial), 0);
        }
        ASSERT_EQ(st::abort_transaction(s), 0);
        add(120);
    }

    for (uint32_t n : live)
        EXPECT_EQ(find_number(s, n), 0) << n;
    size_t walked = 0;
    uint32_t last = 0;
    std::vector<uint8_t> rec(4096);
    for (int r = st::read_first(s, 3); r == 0; r = st::read_next(s, 3), ++walked) {
        size_t len = 0;
        ASSERT_EQ(st::read_current(s, 1, rec.data(), rec.size(), &len), 0);
        EXPECT_TRUE(walked == 0 || st::get32(rec.data()) > last) << st::get32(rec.data());
        last = st::get32(rec.data());
    }
    EXPECT_EQ(walked, live.size());
    compare_set(s, 1);
    EXPECT_TRUE(s.structure_errors.empty()) << s.structure_errors.front();
    ASSERT_EQ(st::shutdown(s), 0);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

TEST(NodeTable, BytesWrittenOverANodeAreDecodedAgain) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    uint32_t serial = 0;
    for (uint32_t i = 0; i < 20; ++i)
        ASSERT_EQ(add_named(s, i, &serial), 0);
    ASSERT_EQ(find_number(s, serial), 0); // the number index's root leaf is now kept decoded
    st::StoreFile* ix = st::file_of(s, 3);
    st::Tree t = st::index_tree(s, *ix);
    uint32_t root = ix->h.root;
    const st::Node* view;
    ASSERT_EQ(st::node_view(t, root, &view), 0);
    ASSERT_TRUE(view->leaf);

    uint8_t member = 0;
    ASSERT_EQ(st::raw_read(*ix, root + 16, &member, 1), 0);
    const uint8_t wrong = uint8_t(member + 1);
    ASSERT_EQ(st::raw_write(*ix, root + 16, &wrong, 1), 0);
    EXPECT_EQ(find_number(s, serial), st::kErrNodeMember);
    ASSERT_EQ(st::raw_write(*ix, root + 16, &member, 1), 0);
    EXPECT_EQ(find_number(s, serial), 0);

    // The record header in front of the node belongs to its bytes as well.
    uint8_t mark[2];
    ASSERT_EQ(st::raw_read(*ix, root - st::kSuperRecordHeader, mark, 2), 0);
    const uint8_t free_mark[2] = {0xFD, 0xFD};
    ASSERT_EQ(st::raw_write(*ix, root - st::kSuperRecordHeader, free_mark, 2), 0);
    EXPECT_EQ(find_number(s, serial), st::kErrBadNode);
    ASSERT_EQ(st::raw_write(*ix, root - st::kSuperRecordHeader, mark, 2), 0);
    EXPECT_EQ(find_number(s, serial), 0);
}

// A file given a small cache: its node table stays inside its share while the trees are far
// larger, nodes read beside it still read as their bytes do, and a walk along the leaves leaves
// the interior nodes it found kept where they are.
TEST(NodeTable, StaysInsideItsShareAndKeepsInteriorNodesAgainstLeaves) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    s.cache_pages = 512;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    ASSERT_EQ(st::create_set(s, plot_like(path, 1, "eins")), 0);
    st::StoreFile* df = st::file_of(s, 1);
    const st::NodeTable& tab = df->phys->nodes;
    const size_t share = st::node_table_share(df->phys->cache);
    ASSERT_LT(share, size_t{1} << 20);
    std::mt19937 rng(11);
    std::vector<uint32_t> numbers;
    size_t most = 0;
    for (int op = 0; op < 12000; ++op) {
        uint32_t serial;
        if (rng() % 4 || numbers.empty()) {
            ASSERT_EQ(add_named(s, uint32_t(op), &serial), 0);
            numbers.push_back(serial);
        } else {
            size_t at = rng() % numbers.size();
            ASSERT_EQ(find_number(s, numbers[at]), 0);
            ASSERT_EQ(st::delete_current(s, 1), 0);
            numbers.erase(numbers.begin() + long(at));
        }
        most = std::max(most, tab.bytes);
    }
    // One slot past the share at most (its memory goes at the next read).
    EXPECT_LE(most, past_share(share));
    const size_t nodes = compare_set(s, 1);
    EXPECT_GT(nodes * st::kPageSize, 2 * share) << "trees smaller than the share";
    for (uint32_t n : numbers)
        ASSERT_EQ(find_number(s, n), 0) << n;

    // The interior nodes of the name index on the way to its first leaf, then every leaf.
    st::Tree t = st::index_tree(s, *st::file_of(s, 2));
    std::vector<uint32_t> interior;
    for (uint32_t pos = t.f->h.root;;) {
        const st::Node* view;
        ASSERT_EQ(st::node_view(t, pos, &view), 0);
        if (view->leaf) break;
        interior.push_back(pos);
        pos = view->ptrs[0];
    }
    ASSERT_GE(interior.size(), 1u);
    size_t walked = 0;
    for (int r = st::read_first(s, 2); r == 0; r = st::read_next(s, 2))
        ++walked;
    EXPECT_EQ(walked, numbers.size());
    for (uint32_t pos : interior) {
        const st::NodeSlot* slot = tab.slots[(pos / st::kPageSize) & (tab.slots.size() - 1)].get();
        EXPECT_TRUE(slot && slot->pos == pos) << "interior node " << pos << " lost its place";
    }
    EXPECT_LE(tab.bytes, past_share(share));
    ASSERT_EQ(st::close_all(s), 0);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

// An index of long keys, three to a node, under a small cache: its interior nodes alone need
// more than the table's share. A slot filled past the share gives its memory up at the next
// read, after its view ended (the sanitizers watch that no view outlives it); the table stays
// inside its share by one slot and every node reads as its bytes do.
TEST(NodeTable, InteriorNodesBeyondTheShareStillReadAsTheirBytes) {
    TempDir dir;
    const std::string path = dir.file("gartling.dat");
    st::Store s;
    s.cache_pages = 64;
    ASSERT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
    st::FileSetDef def;
    def.name = path + "!lang";
    def.file_number = 1;
    def.record_length = 120;
    def.data_mode = 0x36;
    def.index_mode = 0x30;
    st::IndexDef key;
    key.file_name = path + "!lang_key.idx";
    key.key_length = 120;
    key.segments = {{0, 120, st::kSegRaw}};
    def.indexes = {key};
    ASSERT_EQ(st::create_set(s, def), 0);
    st::StoreFile* df = st::file_of(s, 1);
    const st::NodeTable& tab = df->phys->nodes;
    const size_t share = st::node_table_share(df->phys->cache);
    std::mt19937 rng(5);
    std::vector<std::vector<uint8_t>> keys;
    size_t most = 0;
    bool deferred = false;
    for (int op = 0; op < 1500; ++op) {
        if (rng() % 5 || keys.empty()) {
            std::vector<uint8_t> rec(120, uint8_t(op));
            st::put32be(rec.data(), uint32_t(rng()));
            uint32_t serial;
            ASSERT_EQ(st::add_record(s, 1, rec.data(), rec.size(), &serial), 0);
            keys.push_back(rec);
        } else {
            size_t at = rng() % keys.size();
            ASSERT_EQ(st::read_equal(s, 2, keys[at].data()), 0);
            ASSERT_EQ(st::delete_current(s, 1), 0);
            keys.erase(keys.begin() + long(at));
        }
        most = std::max(most, tab.bytes);
        deferred = deferred || !tab.release.empty();
    }
    EXPECT_TRUE(deferred) << "the interior nodes fitted the share";
    EXPECT_LE(most, past_share(share));
    EXPECT_GT(compare_set(s, 1), 2 * share / st::kPageSize);
    for (auto& k : keys)
        EXPECT_EQ(st::read_equal(s, 2, k.data()), 0);
    ASSERT_EQ(st::close_all(s), 0);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

TEST(PageStamps, MoveOnWithWritesToTheirBlockDiscardsAndReopening) {
    TempDir dir;
    st::PageCache c;
    ASSERT_EQ(st::cache_open(c, dir.file("f"), st::kIoCreate), 0);
    std::vector<uint8_t> data(3 * st::kCachePageSize, 1);
    ASSERT_EQ(st::cache_write(c, 0, data.data(), data.size()), 0);
    ASSERT_EQ(st::cache_flush(c), 0);
    const uint64_t block_a = 1024, block_b = 1536; // neighbours inside page 0
    uint64_t a = st::cache_stamp(c, block_a), b = st::cache_stamp(c, block_b);
    const uint8_t x = 9;
    ASSERT_EQ(st::cache_write(c, block_a + 100, &x, 1), 0);
    EXPECT_NE(st::cache_stamp(c, block_a), a);
    EXPECT_EQ(st::cache_stamp(c, block_a + 511), st::cache_stamp(c, block_a));
    EXPECT_EQ(st::cache_stamp(c, block_b), b);
    uint8_t back;
    ASSERT_EQ(st::cache_read(c, block_b, &back, 1), 0); // reads change nothing
    EXPECT_EQ(st::cache_stamp(c, block_b), b);

    // A write across a block boundary moves both.
    a = st::cache_stamp(c, block_a);
    ASSERT_EQ(st::cache_write(c, block_b - 1, data.data(), 2), 0);
    EXPECT_NE(st::cache_stamp(c, block_a), a);
    EXPECT_NE(st::cache_stamp(c, block_b), b);

    // Discarded changes read differently again: every block of the dropped page moves on.
    ASSERT_EQ(st::cache_txn_begin(c), 0);
    ASSERT_EQ(st::cache_write(c, st::kCachePageSize + 10, &x, 1), 0);
    uint64_t other = st::cache_stamp(c, st::kCachePageSize + 3000);
    uint64_t untouched = st::cache_stamp(c, 2 * st::kCachePageSize);
    st::cache_txn_discard(c);
    EXPECT_NE(st::cache_stamp(c, st::kCachePageSize + 3000), other);
    EXPECT_EQ(st::cache_stamp(c, 2 * st::kCachePageSize), untouched);

    uint64_t epoch = c.epoch;
    ASSERT_EQ(st::cache_close(c), 0);
    ASSERT_EQ(st::cache_open(c, dir.file("f"), st::kIoRead), 0);
    EXPECT_NE(c.epoch, epoch);
    ASSERT_EQ(st::cache_close(c), 0);
}

} // namespace
