// Single-byte damages of the bytes the opens rely on (host, directory and member headers, the
// member directory's keys and names): whatever fails to open or to read back, the structure
// checker reports. Damages inside an index's tree: each reported as the fault it is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "store/bytes.h"
#include "store/check.h"
#include "store/internal.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

// Damages a container built by the store and compares what opening and reading say with what the
// structure checker says. The fixture keeps the finished file's bytes and the positions of its
// headers; damaged() alters one byte, collects both verdicts and puts the good bytes back, so
// damages do not add up. One test goes through a table with the expected outcome of the open,
// another sweeps whole regions and wants a report wherever opening or reading fails. The last test
// builds a larger database of its own, patches one index's tree and looks for the matching text
// among the reported problems.
struct Fixture {
    TempDir d;
    // The rows each set should hold, entered as their transactions commit; open_and_read()
    // compares the file against them.
    Model m;
    std::vector<uint8_t> good;
    uint32_t directory_header = 0, directory_root = 0;
    std::map<std::string, uint32_t> member_header; // member name -> header position

    // Fills both sets in turn, even i to kSetA and odd i to kSetB, six rows each. The header
    // positions come from the open store, the bytes from the file after shutdown, so the order of
    // these steps matters: positions are gone once the store is closed, and the bytes are final
    // only then.
    Fixture() {
        Db db(d.path());
        EXPECT_EQ(db.init(), 0);
        EXPECT_EQ(db.create(), 0);
        for (int i = 0; i < 12; ++i) {
            std::string name = "ROW" + std::to_string(i);
            auto rec = make_record(uint32_t(i), 0, name, 30);
            int set = i % 2 ? kSetB : kSetA;
            EXPECT_EQ(st::begin_transaction(db.s), 0);
            EXPECT_EQ(st::add_record(db.s, set, rec.data(), rec.size()), 0);
            EXPECT_EQ(st::commit_transaction(db.s), 0);
            m[set][name] = Row{uint32_t(i), rec.size()};
        }
        // The directory is handled apart because the tests need its root as well as its header;
        // the host is left out, its header being at the start of the file.
        for (auto& [n, f] : db.s.files)
            if (f->kind == st::FileKind::Directory) {
                directory_header = f->hpos;
                directory_root = f->h.root;
            } else if (f->in_super && f->kind != st::FileKind::Host) {
                // Keeps the part of the name after the '!', which gives keys such as
                // "alpha.dat.dat". A name without '!' would be kept whole, since npos + 1 wraps to
                // 0.
                member_header[f->name.substr(f->name.find('!') + 1)] = f->hpos;
            }
        EXPECT_EQ(st::shutdown(db.s), 0);
        good = file_bytes(container());
    }
    std::string container() const { return d.file("gartling.dat"); }

    // Opens both sets without the transaction layer and reads them back: "" when all is well.
    std::string open_and_read() {
        // Stops at the first thing that goes wrong: the error code of the open, or else the first
        // set that differs from the model. The text serves only for messages; callers test whether
        // it is empty.
        Db db(d.path());
        int r = db.open();
        if (r) return "open: " + std::to_string(r);
        for (int set : {kSetA, kSetB}) {
            std::string diff = differences(db.s, set, m[set]);
            if (!diff.empty()) return diff;
        }
        st::close_all(db.s);
        return "";
    }
    std::vector<std::string> check() {
        st::CheckResult res;
        int r = st::check_file(container(), &res);
        // A checker that cannot run at all counts as a report too, so callers need only look at
        // whether the list is empty.
        if (r) return {"check_file: " + std::to_string(r)};
        return res.problems;
    }
    // Damages one byte, returns (what open and read say, what the checker says); restores.
    std::pair<std::string, std::vector<std::string>> damaged(uint32_t at, uint8_t value) {
        std::vector<uint8_t> b = good;
        b[at] = value;
        put_bytes(container(), b);
        auto result = std::make_pair(open_and_read(), check());
        // Writes back the whole file, not just the one byte, so anything the opening may have
        // changed in it is undone as well.
        put_bytes(container(), good);
        return result;
    }
};

TEST(CheckDamage, TableOfDamagesTheCheckerNowReports) {
    Fixture fx;
    // The untouched file must pass both ways first; otherwise a report further down could not be
    // put down to the damage.
    ASSERT_EQ(fx.open_and_read(), "");
    ASSERT_EQ(fx.check(), std::vector<std::string>{});
    const uint32_t data = fx.member_header.at("alpha.dat.dat");
    const uint32_t index = fx.member_header.at("alpha.dat_n.idx");
    // A member's name field takes the 128 bytes before its header; the sweep below relies on the
    // same layout when it starts its regions at hpos - 128.
    const uint32_t name_field = data - 128;
    // A directory key: the name as the directory's root node holds it.
    const std::string key = "alpha.dat.dat";
    // Looks through the 512 bytes of the root node only. That is enough while the directory's root
    // itself holds the key; should the directory grow a level, the assertion below stops the test
    // before a wrong byte is damaged.
    auto node = fx.good.begin() + fx.directory_root;
    auto found = std::search(node, node + 512, key.begin(), key.end());
    ASSERT_NE(found, node + 512);
    // Three bytes into the key, so the 'h' of "alpha.dat.dat" becomes 'X'.
    const uint32_t directory_key = uint32_t(found - fx.good.begin()) + 3;
    struct Damage {
        const char* what;
        uint32_t at;
        uint8_t value;
        // True unless a row says otherwise. Only the row for the name in the directory record sets
        // it to false: both sets still open and read back there, and the checker alone has to
        // notice.
        bool open_fails = true;
    } table[] = {
        {"a byte of a directory key", directory_key, 'X'},
        {"a byte of a member's name in its directory record", name_field + 2, 'X', false},
        {"additional members of a data member", data + 68, 1},
        {"additional members of an index member, out of range", index + 68, 40},
        {"member in index field", index + 70, 1},
        {"header version", data + 40, 0x80},
        {"node size of a member", data + 42, 0x10},
        {"key type with the low bits", index + 57, 0x01},
        {"file type of a data member", data + 64, 0},
        {"update flag 'c' (compacted)", data + 56, 'c'},
        {"super kind of a member", data + 92, 1},
        {"leaf capacity over the node", index + 52, 0xF0},
    };
    for (const Damage& dm : table) {
        SCOPED_TRACE(dm.what);
        ASSERT_LT(dm.at, fx.good.size());
        // A value that already stands in the file would turn the row into a test of the intact
        // container, for example after a change of the header layout.
        ASSERT_NE(fx.good[dm.at], dm.value) << "no damage at all";
        auto [opened, problems] = fx.damaged(dm.at, dm.value);
        EXPECT_EQ(opened != "", dm.open_fails) << opened;
        // Required for each row, whether or not the open noticed anything.
        EXPECT_FALSE(problems.empty()) << "open and read give: " << opened;
    }
}

TEST(CheckDamage, NothingTheCheckerPassesFailsToOpenOrReadBack) {
    Fixture fx;
    std::vector<uint32_t> bytes;
    // Collects the offsets of a region and stops at the end of the file, so that damaged() is not
    // given an offset past it. Regions that overlap would merely have their common bytes tried
    // twice.
    auto region = [&](uint32_t from, uint32_t n) {
        for (uint32_t i = 0; i < n && from + i < fx.good.size(); ++i)
            bytes.push_back(from + i);
    };
    region(0, 128);                           // host header
    region(fx.directory_header - 128, 256);   // directory's own record: name field and header
    region(fx.directory_root, 512);           // the directory's keys
    for (auto& [name, hpos] : fx.member_header)
        region(hpos - 128, 256);              // each member's name and header
    int damages = 0, caught = 0;
    for (uint32_t at : bytes) {
        // Flips the lowest and the highest bit in separate runs: a byte 0x41 becomes 0x40 in one
        // and 0xC1 in the other. A flip always changes the byte, so no check for an idle damage is
        // needed here.
        for (uint8_t flip : {uint8_t(0x01), uint8_t(0x80)}) {
            auto [opened, problems] = fx.damaged(at, uint8_t(fx.good[at] ^ flip));
            damages++;
            // A damage that leaves both sets readable and complete asks nothing of the checker; it
            // may report it or not.
            if (opened.empty()) continue;
            caught++;
            EXPECT_FALSE(problems.empty())
                << "byte " << at << " ^ " << int(flip) << ": " << opened << ", checker passes";
        }
    }
    // Keeps the sweep from passing for want of cases: if opening and reading hardly noticed any
    // damage, the expectation inside the loop would seldom be reached.
    EXPECT_GT(caught, 100) << "of " << damages;
}

// An index of several leaves under one root, damaged in one place at a time: the checker names
// the fault each damage makes, in the nodes (order, links, cycles, node records) and in the
// header fields that describe the tree.
TEST(CheckDamage, TreeDamagesAreReportedAsTheirFault) {
    TempDir d;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.create(), 0);
        ASSERT_EQ(st::begin_transaction(db.s), 0);
        // Enough rows to split the index into several leaves; the assertions on the root below
        // confirm it.
        for (int i = 0; i < 300; ++i) {
            auto rec = make_record(uint32_t(i), 0, "ROW" + std::to_string(i), 30);
            ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
        }
        ASSERT_EQ(st::commit_transaction(db.s), 0);
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    const std::string path = d.file("gartling.dat");
    ASSERT_EQ(check_problems(path), std::vector<std::string>{});
    // Where the serial index's header, root, first two leaves and a data record lie.
    struct Where {
        // Offsets in the file, so the damages can patch the bytes without the store.
        uint32_t hpos = 0, root = 0, record = 0;
        uint32_t first = 0, second = 0; // the first two leaves
        size_t entry = 0;               // bytes of a leaf entry
        std::vector<uint32_t> child_at; // where the root's child pointers lie
    } w;
    std::vector<uint32_t> children;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.open(), 0);
        st::StoreFile& ix = *st::file_of(db.s, kSetA + 1);
        st::Tree t = st::index_tree(db.s, ix);
        w.hpos = ix.hpos;
        w.root = ix.h.root;
        w.first = ix.h.leftmost;
        st::Node top, leaf;
        ASSERT_EQ(st::node_read(t, w.root, top), 0);
        ASSERT_FALSE(top.leaf);
        // The damages use the first two children, and a root that was itself a leaf would have
        // none.
        ASSERT_GE(top.n, 3);
        // The pointer of entry i follows the node header and the i entries before it; for i = 0
        // that range is empty and the pointer stands right after the header.
        for (int i = 0; i < top.n; ++i)
            w.child_at.push_back(w.root + st::kNodeHeaderSize +
                                 uint32_t(st::node_range_bytes(t, top, 0, i)));
        children = top.ptrs;
        // Holds only when the root's children are leaves, that is, with a tree of two levels. The
        // damages rely on it, treating w.first both as a leaf and as the root's first child.
        ASSERT_EQ(children[0], w.first);
        ASSERT_EQ(st::node_read(t, w.first, leaf), 0);
        w.second = leaf.right;
        w.entry = st::node_range_bytes(t, leaf, 0, 1);
        // Swapping and copying move w.entry bytes at a time; with entries of different sizes they
        // would cut one apart and cause another fault than the one meant.
        ASSERT_EQ(st::node_range_bytes(t, leaf, 1, 2), w.entry); // entries of one size
        ASSERT_EQ(st::read_first(db.s, kSetA), 0);
        w.record = st::current_position(db.s, kSetA);
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    const std::vector<uint8_t> good = file_bytes(path);
    // Confirms the computed offsets against the file: each must hold the pointer that was read
    // through the store, or the patches would hit something else.
    for (size_t i = 0; i < w.child_at.size(); ++i) // an interior entry begins with its pointer
        ASSERT_EQ(st::get32(good.data() + w.child_at[i]), children[i]);
    using Bytes = std::vector<uint8_t>;
    constexpr uint32_t kEntries = st::kNodeHeaderSize; // where a node's entries begin
    struct Damage {
        const char* what;
        // A plain function pointer, so the lambdas capture nothing: positions reach them through
        // w, and kEntries is usable because it is a constant expression.
        void (*damage)(Bytes& b, const Where& w);
        const char* reported;
    } table[] = {
        {"two neighbouring keys of a leaf swapped",
         [](Bytes& b, const Where& w) {
             auto at = b.begin() + w.first + kEntries;
             std::swap_ranges(at, at + w.entry, at + w.entry);
         },
         "keys out of order in node"},
        {"the second leaf starting with the first leaf's first key",
         [](Bytes& b, const Where& w) {
             // The copied key is the smallest of the index, so the second leaf stays in order
             // within itself and only the order between the two leaves breaks.
             auto at = b.begin() + w.first + kEntries;
             std::copy(at, at + w.entry, b.begin() + w.second + kEntries);
         },
         "keys out of order across leaves"},
        {"the root naming its first child twice",
         [](Bytes& b, const Where& w) {
             st::put32(b.data() + w.child_at[1], st::get32(b.data() + w.child_at[0]));
         },
         "reached twice (cycle)"},
        {"a child pointer into a data record",
         [](Bytes& b, const Where& w) {
             st::put32(b.data() + w.child_at[1], w.record + st::kSuperRecordHeader);
         },
         "is not a node record of its file"},
        {"the first leaf's right link cut",
         [](Bytes& b, const Where& w) { st::put32(b.data() + w.first, 0); },
         "do not match its level"},
        {"the header counting one key more",
         [](Bytes& b, const Where& w) {
             // The set holds 300 rows, so the header claims 301 keys where the tree has 300.
             st::put32(b.data() + w.hpos + 24, st::get32(b.data() + w.hpos + 24) + 1);
         },
         "keys, tree holds"},
        {"the header's leftmost leaf naming the root",
         [](Bytes& b, const Where& w) { st::put32(b.data() + w.hpos + 72, w.root); },
         "leftmost-leaf field does not name the leftmost leaf"},
        {"the free-node stack starting at a leaf in use",
         [](Bytes& b, const Where& w) { st::put32(b.data() + w.hpos + 4, w.first); },
         "free-node stack loops or holds a node in use"},
    };
    for (const Damage& dm : table) {
        SCOPED_TRACE(dm.what);
        // Starts from the good bytes for each row and writes the whole file, so nothing of the
        // previous damage is left; only the last one has to be undone after the loop.
        Bytes b = good;
        dm.damage(b, w);
        ASSERT_NE(b, good) << "no damage at all";
        put_bytes(path, b);
        const std::vector<std::string> problems = check_problems(path);
        // One damage may upset several checks, so other problems are allowed beside the expected
        // one. The match is on part of the checker's wording, which has to be changed here along
        // with it.
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const std::string& p) {
            return p.find(dm.reported) != std::string::npos;
        })) << ::testing::PrintToString(problems);
    }
    put_bytes(path, good);
    EXPECT_EQ(check_problems(path), std::vector<std::string>{});
}

} // namespace
} // namespace txntest
