// Keys added or deleted by a transaction: what its own searches see, what an abort gives back,
// and the nodes a commit leaves on disk (no transaction marks; the mark capacity still bounds
// the entries of a leaf).
#include <gtest/gtest.h>

#include <cstring>

#include "store/bytes.h"
#include "store/internal.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

struct LeafFacts {
    int leaves = 0;
    int most_entries = 0;
    int bytes_of_fullest = 0; // bytes used by a leaf holding most_entries
    int marked = 0;           // nodes whose mark count or first mark is not 0
};

// Walks the tree of an open index from its root, reading the node headers as stored.
LeafFacts leaf_facts(st::Store& s, int index) {
    LeafFacts out;
    st::StoreFile* f = st::file_of(s, index);
    EXPECT_NE(f, nullptr);
    if (!f || !f->h.root) return out;
    st::Tree t = st::index_tree(s, *f);
    std::vector<uint32_t> queue{f->h.root};
    for (size_t i = 0; i < queue.size() && i < 100000; ++i) {
        st::Node n;
        EXPECT_EQ(st::node_read(t, queue[i], n), 0);
        uint8_t hdr[st::kNodeHeaderSize];
        EXPECT_EQ(st::raw_read(*f, queue[i], hdr, sizeof hdr), 0);
        if (st::get16(hdr + 12) != 0 || st::get16(hdr + 14) != 0) out.marked++;
        if (!n.leaf) {
            queue.insert(queue.end(), n.ptrs.begin(), n.ptrs.end());
            continue;
        }
        out.leaves++;
        if (n.n > out.most_entries) {
            out.most_entries = n.n;
            out.bytes_of_fullest = st::get16(hdr + 10);
        }
    }
    return out;
}

std::vector<uint8_t> name_target(const std::string& name) {
    std::vector<uint8_t> t(25, ' ');
    std::memcpy(t.data(), name.data(), name.size());
    return t;
}

TEST(TxnMarks, OwnSearchesSeeItsChangesAndAnAbortGivesTheKeysBack) {
    TempDir d;
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    Model m;
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    for (int i = 0; i < 80; ++i) {
        auto rec = make_record(uint32_t(i % 5), 0, "K" + std::to_string(i), 12);
        ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
        m[kSetA]["K" + std::to_string(i)] = Row{uint32_t(i % 5), rec.size()};
    }
    ASSERT_EQ(st::commit_transaction(db.s), 0);
    auto t = name_target("K17");
    ASSERT_EQ(st::read_equal(db.s, kSetA + 2, t.data()), 0);
    uint32_t where = st::current_position(db.s, kSetA);

    ASSERT_EQ(st::begin_transaction(db.s), 0);
    ASSERT_EQ(st::delete_current(db.s, kSetA), 0);
    // Deleted by this transaction: gone from its own searches along every index, also in
    // order, while a key it added is there.
    t = name_target("K17");
    EXPECT_EQ(st::read_equal(db.s, kSetA + 2, t.data()), st::kErrNoRecord);
    auto added = make_record(9, 0, "K17", 12); // the same name again, unique index
    ASSERT_EQ(st::add_record(db.s, kSetA, added.data(), added.size()), 0);
    uint32_t again = st::current_position(db.s, kSetA);
    EXPECT_NE(again, where);
    t = name_target("K17");
    ASSERT_EQ(st::read_equal(db.s, kSetA + 2, t.data()), 0);
    EXPECT_EQ(st::current_position(db.s, kSetA), again);
    auto dup = make_record(1, 0, "K17", 3);
    EXPECT_EQ(st::add_record(db.s, kSetA, dup.data(), dup.size()), st::kErrDuplicateKey);
    Model inside = m;
    inside[kSetA]["K17"] = Row{9, added.size()};
    expect_matches(db.s, kSetA, inside[kSetA]);
    ASSERT_EQ(st::abort_transaction(db.s), 0);

    // After the abort: the deleted key is back at its record, the added one gone.
    t = name_target("K17");
    ASSERT_EQ(st::read_equal(db.s, kSetA + 2, t.data()), 0);
    EXPECT_EQ(st::current_position(db.s, kSetA), where);
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
}

TEST(TxnMarks, CommittedLeavesCarryNoMarksAndMarkCapacityBoundsTheirEntries) {
    TempDir d;
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(db.create(), 0);
    // Short names: far more of them would fit into a leaf's bytes than it has marks for.
    Model m;
    std::mt19937 rng(11);
    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(st::begin_transaction(db.s), 0);
        for (int i = 0; i < 120; ++i) {
            std::string name = std::to_string(round * 1000 + i);
            auto rec = make_record(uint32_t(i), 0, name, 0);
            ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
            m[kSetA][name] = Row{uint32_t(i), rec.size()};
        }
        // and some deleted again in the same transaction, some of older ones
        for (int i = 0; i < 30; ++i) {
            std::string name = std::to_string((rng() % (round + 1)) * 1000 + rng() % 120);
            if (!m[kSetA].count(name)) continue;
            auto t = name_target(name);
            ASSERT_EQ(st::read_equal(db.s, kSetA + 2, t.data()), 0);
            ASSERT_EQ(st::delete_current(db.s, kSetA), 0);
            m[kSetA].erase(name);
        }
        ASSERT_EQ(st::commit_transaction(db.s), 0);
    }
    ASSERT_EQ(st::shutdown(db.s), 0);
    Db again(d.path());
    ASSERT_EQ(again.init(), 0);
    ASSERT_EQ(again.open(), 0);
    expect_matches(again.s, kSetA, m[kSetA]);
    st::FileHeader h;
    ASSERT_EQ(st::file_header(again.s, kSetA + 2, &h), 0);
    ASSERT_EQ(h.mark_capacity, 21); // key length 25, trailing-pad compression, 494-byte nodes
    ASSERT_EQ(h.leaf_capacity, 364);
    for (int index = kSetA + 1; index <= kSetA + 3; ++index) {
        LeafFacts lf = leaf_facts(again.s, index);
        ASSERT_EQ(st::file_header(again.s, index, &h), 0);
        EXPECT_GT(lf.leaves, 1) << index;
        EXPECT_EQ(lf.marked, 0) << index;
        EXPECT_LE(lf.most_entries, h.mark_capacity) << index;
    }
    // Into the empty name index of the other set: 21 short names fill one leaf, the 22nd
    // splits it although its bytes would hold twice as many.
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(st::begin_transaction(again.s), 0);
        auto rec = make_record(0, 0, "B" + std::to_string(10 + i), 0);
        ASSERT_EQ(st::add_record(again.s, kSetB, rec.data(), rec.size()), 0);
        ASSERT_EQ(st::commit_transaction(again.s), 0);
        LeafFacts b = leaf_facts(again.s, kSetB + 2);
        EXPECT_EQ(b.leaves, i < 21 ? 1 : 2) << i;
        if (i == 20) {
            EXPECT_LT(2 * b.bytes_of_fullest, 364);
        }
        EXPECT_EQ(b.marked, 0);
    }
    ASSERT_EQ(st::shutdown(again.s), 0);
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
}

} // namespace
} // namespace txntest
