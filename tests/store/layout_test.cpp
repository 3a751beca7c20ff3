// The bytes of new files, the numbering and reuse rules, and the open checks on damaged files.
#include <gtest/gtest.h>

#include <cstring>

#include "store/bytes.h"
#include "store/format.h"
#include "test_util.h"

using namespace storetest;
namespace st = gartling::store;

namespace {

// In a superfile a node has 494 bytes, a 512-byte page less the 18-byte header in front of it; the
// index of a stand-alone file has the full 512.
TEST(StoreLayout, CapacitiesOfTheWorkedExampleAndTheDirectory) {
    struct Case {
        uint16_t node, key;
        uint8_t type;
        bool dup, logged;
        uint16_t leaf, interior, marks;
    } cases[] = {
        {494, 25, st::kKeyPad, false, true, 364, 476, 21}, // g_name.idx
        {494, 128, 0x0C, false, true, 272, 476, 18},       // member directory
        {512, 12, 0, true, false, 480, 494, 128},          // space index, stand-alone file
    };
    for (auto& c : cases) {
        st::Capacities cap;
        ASSERT_EQ(st::index_capacities(c.node, c.key, c.type, c.dup, c.logged, &cap), 0);
        EXPECT_EQ(cap.leaf, c.leaf) << c.key;
        EXPECT_EQ(cap.interior, c.interior) << c.key;
        EXPECT_EQ(cap.marks, c.marks) << c.key;
    }
    st::Capacities cap;
    EXPECT_EQ(st::index_capacities(494, 200, 0, false, true, &cap), st::kErrIndexTooSmall);
}

// A superfile under number 28 with two members, each a data file and three indexes: gartling as
// number 1, kulturen as number 5. Just the first gets a resource, which costs it one number, and
// the expected first numbers depend on that. The store stays open for the test.
struct NewDb {
    TempDir dir;
    std::string path = dir.file("gartling.dat");
    st::Store s;
    // EXPECT, because the ASSERT macros return from their function and cannot be used in a
    // constructor.
    NewDb() {
        EXPECT_EQ(st::create_container(s, 28, path, 4096, 0x232), 0);
        EXPECT_EQ(st::create_set(s, plot_like(path, 1, "gartling")), 0);
        const uint8_t ident[] = {1,   0,   1,   0,   1,   0,   0,   0,   0,   0,   0x80, 0x3F,
                                 'N', 'B', '!', 'G', 'A', 'R', 'T', 'L', 'I', 'N', 'G'};
        EXPECT_EQ(st::add_resource(s, 1, ident, sizeof ident), 0);
        EXPECT_EQ(st::create_set(s, plot_like(path, 5, "kulturen")), 0);
    }
};

TEST(StoreLayout, NewSuperfileHeadersAndFirstNumbers) {
    NewDb db;
    ASSERT_EQ(st::close_all(db.s), 0);
    auto b = read_file(db.path);
    ASSERT_EQ(b.size(), 32768u); // one growth step of the host
    const uint8_t* h = b.data();
    EXPECT_EQ(le32(h + 0), 32767u);
    EXPECT_EQ(le16(h + 40), 129);
    EXPECT_EQ(le16(h + 42), 512);
    EXPECT_EQ(le16(h + 44), 0);
    EXPECT_EQ(le16(h + 46), 32768);
    EXPECT_EQ(le16(h + 48), 0x236);
    EXPECT_EQ(le16(h + 50), 0x234);
    EXPECT_EQ(h[56], 0); // closed cleanly
    EXPECT_EQ(h[61], 2);
    EXPECT_EQ(le16(h + 64), 2);
    EXPECT_EQ(le16(h + 66), 12);
    EXPECT_EQ(le16(h + 92), 1);
    EXPECT_EQ(le16(h + 96), 128);
    EXPECT_EQ(le32(h + 16), 9u); // directory + 2 x (data member and three indexes)
    // The member directory's record right behind the header block.
    const uint8_t* d = b.data() + 512;
    EXPECT_EQ(le16(d), 0xFAFA);
    EXPECT_EQ(le32(d + 2), 274u);
    EXPECT_EQ(le32(d + 6), 256u);
    EXPECT_EQ(le32(d + 10), 0u);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(d[18 + i], 0);
    // Points at the directory's own file header behind that name, byte 658 of the file.
    EXPECT_EQ(le32(h + 84), 512u + 18 + 128);
    const uint8_t* dh = d + 18 + 128;
    EXPECT_EQ(le16(dh + 92), 6);
    EXPECT_EQ(le16(dh + 48), 0x832);
    EXPECT_EQ(dh[57], 0x0C);
    EXPECT_EQ(dh[59], 1);
    EXPECT_EQ(dh[60], ' ');
    EXPECT_EQ(le32(dh + 76), 1u);
    EXPECT_EQ(le32(dh + 12), 0u); // no resources
    EXPECT_EQ(le32(dh + 24), 8u); // eight member names

    ASSERT_EQ(st::open_container(db.s, 28, db.path, 0x232), 0);
    ASSERT_EQ(st::open_set(db.s, plot_like(db.path, 1, "gartling")), 0);
    ASSERT_EQ(st::open_set(db.s, plot_like(db.path, 5, "kulturen")), 0);
    st::FileHeader ph, ih;
    ASSERT_EQ(st::file_header(db.s, 1, &ph), 0);
    EXPECT_EQ(ph.serial, 3u);
    EXPECT_EQ(ph.def_flags, 15u);
    EXPECT_EQ(ph.mode, 0x36);
    EXPECT_EQ(ph.perm_mode, 0x34);
    EXPECT_EQ(ph.super_kind, 2);
    EXPECT_EQ(ph.super_member, 2u);
    EXPECT_EQ(ph.node_size, 494);
    EXPECT_EQ(ph.delete_kind, 2);
    ASSERT_EQ(st::file_header(db.s, 2, &ih), 0);
    EXPECT_EQ(ih.leaf_capacity, 364);
    EXPECT_EQ(ih.mark_capacity, 21);
    EXPECT_EQ(ih.root, 0u); // empty index
    EXPECT_EQ(ih.def_flags, 8u);
    EXPECT_EQ(ih.pad_byte, ' ');
    EXPECT_EQ(ih.resources % 512, 0u); // the head takes a page, placed like a node
    uint32_t serial;
    auto rec = plot_record(1, "Acker");
    ASSERT_EQ(st::add_record(db.s, 1, rec.data(), rec.size(), &serial), 0);
    // The counter stood at 3, one higher than that of the member without a resource, so the two
    // first records get 4 and 3.
    EXPECT_EQ(serial, 4u);
    auto rec2 = plot_record(1, "Kultur");
    ASSERT_EQ(st::add_record(db.s, 5, rec2.data(), rec2.size(), &serial), 0);
    EXPECT_EQ(serial, 3u);
    // The first key makes a single leaf that is both root and leftmost. The node begins 18 bytes
    // into its page, behind the header, so root - 18 divides by 512.
    ASSERT_EQ(st::file_header(db.s, 2, &ih), 0);
    EXPECT_NE(ih.root, 0u);
    EXPECT_EQ(ih.root, ih.leftmost);
    EXPECT_EQ((ih.root - 18) % 512, 0u);
    // The first application resource is the identification.
    uint8_t area[33] = {};
    // The resource has 12 bytes of head and 11 of text. The zeros left in the 33-byte area end the
    // text, so it can be read as a C string.
    ASSERT_EQ(st::read_first_app_resource(db.s, 1, area, sizeof area), 0);
    EXPECT_STREQ(reinterpret_cast<char*>(area + 12), "NB!GARTLING");
    ASSERT_EQ(st::close_all(db.s), 0);
    EXPECT_TRUE(check_problems(db.path).empty());
}

// The deleted block is 18 + 219 = 237 bytes, half of it 118.5. A need of 18 + 99 = 117 stays below
// that and goes elsewhere; 18 + 139 = 157 lies above it and takes the block.
TEST(StoreLayout, DeletedSpaceIsReusedOnlyBySameMemberNeedingMoreThanHalf) {
    NewDb db;
    auto big = plot_record(1, "Gross", std::string(200, 'a')); // 12+6+201 bytes
    uint32_t n1, n2;
    ASSERT_EQ(st::add_record(db.s, 1, big.data(), big.size(), &n1), 0);
    uint32_t pos = st::current_position(db.s, 1);
    ASSERT_EQ(st::delete_current(db.s, 1), 0);
    // The file is read while the store is still open, so the deletion mark has to be flushed
    // first.
    ASSERT_EQ(st::flush_all(db.s), 0);
    EXPECT_EQ(le16(read_file(db.path).data() + pos), 0xFCFC);
    // Another member never takes it.
    ASSERT_EQ(st::add_record(db.s, 5, big.data(), big.size()), 0);
    EXPECT_NE(st::current_position(db.s, 5), pos);
    // Half of the block or less (header included) does not take it either.
    auto small = plot_record(1, "Klein", std::string(80, 'b')); // 18 + 99 < 237 / 2
    ASSERT_EQ(st::add_record(db.s, 1, small.data(), small.size(), &n2), 0);
    EXPECT_NE(st::current_position(db.s, 1), pos);
    EXPECT_GT(n2, n1); // never a number given twice
    auto fits = plot_record(1, "Passt", std::string(120, 'c'));
    ASSERT_EQ(st::add_record(db.s, 1, fits.data(), fits.size()), 0);
    EXPECT_EQ(st::current_position(db.s, 1), pos);
    ASSERT_EQ(st::close_all(db.s), 0);
    EXPECT_TRUE(check_problems(db.path).empty());
}

TEST(StoreLayout, GrowingRecordMovesAndUsesUpANumber) {
    NewDb db;
    auto rec = plot_record(1, "Acker");
    uint32_t n;
    ASSERT_EQ(st::add_record(db.s, 1, rec.data(), rec.size(), &n), 0);
    uint32_t pos = st::current_position(db.s, 1);
    // A record stored behind the first keeps it from growing where it is.
    auto other = plot_record(1, "Dahinter");
    ASSERT_EQ(st::add_record(db.s, 1, other.data(), other.size()), 0);
    uint8_t t[4];
    // The last add made the other record current, so the first is looked up by its number again
    // before rewrite_current.
    st::put32(t, n);
    ASSERT_EQ(st::read_equal(db.s, 3, t), 0);
    auto longer = plot_record(1, "Acker", std::string(300, 'z'));
    // The number sits in the first four bytes of the record, so the new content has to carry the
    // old one.
    st::put32(longer.data(), n);
    uint32_t before = st::serial_counter(db.s, 1);
    ASSERT_EQ(st::rewrite_current(db.s, 1, longer.data(), longer.size()), 0);
    EXPECT_NE(st::current_position(db.s, 1), pos);
    // The move takes a number from the counter, though the record goes on under its old one.
    EXPECT_EQ(st::serial_counter(db.s, 1), before + 1);
    uint8_t fixed[12];
    // A lower-case, zero-terminated target finds the record, so read_equal folds and pads it to
    // the stored form. `fixed` receives the 12 bytes of the record's fixed part.
    uint8_t name[25] = {'a', 'c', 'k', 'e', 'r', 0};
    ASSERT_EQ(st::read_equal(db.s, 2, name, fixed), 0);
    EXPECT_EQ(st::get32(fixed), n); // the record keeps its own number
    size_t len;
    ASSERT_EQ(st::current_length(db.s, 1, &len), 0);
    EXPECT_EQ(len, longer.size());
    ASSERT_EQ(st::close_all(db.s), 0);
    EXPECT_TRUE(check_problems(db.path).empty());
}

// ASCII letters of either case give the same key, the two umlaut bytes give different ones, and
// the key ends after 25 characters.
TEST(StoreLayout, NameKeysFoldAsciiButNotUmlauts) {
    NewDb db;
    auto a = plot_record(1, "Feld");
    ASSERT_EQ(st::add_record(db.s, 1, a.data(), a.size()), 0);
    auto b = plot_record(1, "fELD");
    EXPECT_EQ(st::add_record(db.s, 1, b.data(), b.size()), st::kErrDuplicateKey);
    auto c = plot_record(1, "\x84ste"); // ä (code page 850)
    auto d = plot_record(1, "\x8Este"); // Ä
    EXPECT_EQ(st::add_record(db.s, 1, c.data(), c.size()), 0);
    EXPECT_EQ(st::add_record(db.s, 1, d.data(), d.size()), 0);
    // Names differing only behind the 25th character collide.
    auto e = plot_record(1, std::string(25, 'q') + "1");
    auto f = plot_record(1, std::string(25, 'q') + "2");
    EXPECT_EQ(st::add_record(db.s, 1, e.data(), e.size()), 0);
    EXPECT_EQ(st::add_record(db.s, 1, f.data(), f.size()), st::kErrDuplicateKey);
    uint32_t count;
    ASSERT_EQ(st::count_keys(db.s, 2, &count), 0);
    // Feld, the two umlaut names and one of the long names; the refused adds left no key behind.
    EXPECT_EQ(count, 4u);
    uint32_t pos = 0;
    // find_key gets the key as the index holds it, in upper case and padded with blanks to 25.
    uint8_t key[25];
    std::memset(key, ' ', 25);
    std::memcpy(key, "FELD", 4);
    ASSERT_EQ(st::find_key(db.s, 2, key, &pos), 0);
    EXPECT_NE(pos, 0u);
    ASSERT_EQ(st::close_all(db.s), 0);
    EXPECT_TRUE(check_problems(db.path).empty());
}

// The stored names are N1000, N1002 and so on up to N1398, and the searches use the odd numbers
// between them. Where a target falls between the last key of one leaf and the first key of the
// next, the search has to go on to that next leaf.
TEST(StoreLayout, SearchPastALeafsHighKeyEndsInTheRightSibling) {
    NewDb db;
    for (int i = 0; i < 200; ++i) { // many leaves of the name index
        auto r = plot_record(1, "N" + std::to_string(1000 + 2 * i));
        ASSERT_EQ(st::add_record(db.s, 1, r.data(), r.size()), 0);
    }
    // Ends with N1397, which still finds N1398; a target beyond that has no successor.
    for (int i = 0; i < 199; ++i) {
        std::string odd = "N" + std::to_string(1001 + 2 * i);
        uint8_t t[25];
        std::memset(t, ' ', 25);
        std::memcpy(t, odd.data(), odd.size());
        uint8_t fixed[12];
        ASSERT_EQ(st::read_equal(db.s, 2, t, fixed), st::kErrNoRecord);
        std::memset(t, ' ', 25);
        std::memcpy(t, odd.data(), odd.size());
        ASSERT_EQ(st::read_at_or_after(db.s, 2, t, fixed), 0);
        std::vector<uint8_t> whole(100);
        size_t len;
        ASSERT_EQ(st::read_current(db.s, 1, whole.data(), whole.size(), &len), 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.data() + 12)),
                  "N" + std::to_string(1002 + 2 * i));
    }
    uint8_t t[25];
    // Z sorts behind N, so this target lies past the last key and there is no right sibling left
    // to go to.
    std::memset(t, 'Z', 25);
    EXPECT_EQ(st::read_at_or_after(db.s, 2, t), st::kErrNoRecord);
}

TEST(StoreLayout, StandAloneFileOfNoRecordsIs4096Bytes) {
    TempDir dir;
    st::Store s;
    st::FileSetDef d;
    d.name = dir.file("EXPORT");
    d.file_number = 20;
    d.record_length = 46;
    d.data_mode = 0x04;
    ASSERT_EQ(st::create_set(s, d), 0);
    ASSERT_EQ(st::close_all(s), 0);
    auto b = read_file(dir.file("EXPORT.dat"));
    ASSERT_EQ(b.size(), 4096u);
    EXPECT_EQ(le32(b.data() + 12), 512u); // resource chain head right behind the header
    EXPECT_EQ(le16(b.data() + 512), 0xFEFE);
    EXPECT_EQ(le32(b.data() + 20), 2u);
    EXPECT_EQ(le16(b.data() + 92), 0);
    EXPECT_EQ(le16(b.data() + 96), 255);
    EXPECT_EQ(le16(b.data() + 42), 512);
    EXPECT_TRUE(check_problems(dir.file("EXPORT.dat")).empty());
    // Records come back in the order they were stored; deleted space is split and reused.
    ASSERT_EQ(st::open_set(s, d), 0);
    // Lengths run 46, 56 and so on up to 536, and every byte holds the index, so the first byte
    // tells the order.
    for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> rec(46 + i * 10, uint8_t(i));
        ASSERT_EQ(st::add_record(s, 20, rec.data(), rec.size()), 0);
    }
    // read_first and read_next copy just the fixed part, so 46 bytes do for the longer records
    // too.
    std::vector<uint8_t> fixed(46);
    int seen = 0;
    for (int r = st::read_first(s, 20, fixed.data()); r == 0;
         r = st::read_next(s, 20, fixed.data()))
        EXPECT_EQ(fixed[0], uint8_t(seen++));
    EXPECT_EQ(seen, 50);
    ASSERT_EQ(st::close_all(s), 0);
    EXPECT_TRUE(check_problems(dir.file("EXPORT.dat")).empty());
}

// Damaged headers give the open check's error number, in the order of the checks.
TEST(StoreLayout, OpenChecksOnDamagedHeaders) {
    TempDir dir;
    st::FileSetDef d;
    d.name = dir.file("B");
    d.file_number = 31;
    d.record_length = 12;
    d.data_mode = 0x04;
    {
        st::Store s;
        ASSERT_EQ(st::create_set(s, d), 0);
        ASSERT_EQ(st::close_all(s), 0);
    }
    const auto good = read_file(dir.file("B.dat"));
    // Each case overwrites a few header bytes of a well-formed file, low byte first: {0, 4} at 42
    // turns the node size of 512 into 1024, and {0, 0, 1, 0} at 8 puts the logical end at 65536.
    struct Case {
        const char* what;
        size_t off;
        std::vector<uint8_t> bytes;
        int want;
    } cases[] = {
        {"file type 3", 64, {3, 0}, st::kErrBadFileKind},
        {"superfile kind 7", 92, {7, 0}, st::kErrBadFileKind},
        {"node size 1024", 42, {0, 4}, st::kErrNodeSize},
        {"fixed-length file", 64, {0, 0}, st::kErrFixedAsVariable},
        {"header version 128", 40, {128, 0}, st::kErrHeaderVersion},
        {"key length 256", 66, {0, 1}, st::kErrKeyLength},
        {"compacted", 56, {'c'}, st::kErrMustRebuild},
        {"member number 1", 70, {1, 0}, st::kErrMembers},
        {"key type 1", 57, {1}, st::kErrKeyType},
        {"update flag", 56, {0xFF}, st::kErrNotClosed},
        {"logical end beyond the file", 8, {0, 0, 1, 0}, st::kErrTruncated},
    };
    for (auto& c : cases) {
        // A fresh copy for each case, so the damages do not add up and an error comes from its own
        // bytes.
        auto bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.off);
        write_file(dir.file("B.dat"), bad);
        st::Store s;
        EXPECT_EQ(st::open_set(s, d), c.want) << c.what;
        EXPECT_EQ(read_file(dir.file("B.dat")), bad) << c.what << ": open wrote";
    }
    write_file(dir.file("B.dat"), std::vector<uint8_t>(good.begin(), good.begin() + 100));
    st::Store s;
    EXPECT_EQ(st::open_set(s, d), st::kErrTruncated);
    // The update flag is ignored on request.
    auto flagged = good;
    // The same byte gave kErrNotClosed in the cases above; with kModeIgnoreFlag the open goes
    // through.
    flagged[56] = 0xFF;
    write_file(dir.file("B.dat"), flagged);
    EXPECT_EQ(st::open_set(s, d, ".dat", ".idx", st::kModeIgnoreFlag), 0);
}

// A member is found by its name in the host's directory, so the open fails without the host or
// with a name the directory lacks. A name already taken is refused for a new set even under
// another file number.
TEST(StoreLayout, MemberOpenNeedsHostAndName) {
    NewDb db;
    ASSERT_EQ(st::close_all(db.s), 0);
    st::Store s;
    EXPECT_EQ(st::open_set(s, plot_like(db.path, 1, "gartling")), st::kErrHostNotOpen);
    ASSERT_EQ(st::open_container(s, 28, db.path, 0x232), 0);
    EXPECT_EQ(st::open_set(s, plot_like(db.path, 1, "fehlt")), st::kErrCannotOpen);
    EXPECT_EQ(st::open_set(s, plot_like(db.path, 1, "gartling")), 0);
    EXPECT_EQ(st::create_set(s, plot_like(db.path, 40, "gartling")), st::kErrExists);
}

// The 500 in the record's first four bytes is stored as given and lifts the counter from 3 to 500.
// The next plain add then gets 501 and cannot run into the kept number.
TEST(StoreLayout, KeepingANumberRaisesTheCounter) {
    NewDb db;
    auto rec = plot_record(1, "Alt");
    st::put32(rec.data(), 500);
    ASSERT_EQ(st::add_record_keeping_number(db.s, 1, rec.data(), rec.size()), 0);
    EXPECT_EQ(st::serial_counter(db.s, 1), 500u);
    auto next = plot_record(1, "Neu");
    uint32_t n;
    ASSERT_EQ(st::add_record(db.s, 1, next.data(), next.size(), &n), 0);
    EXPECT_EQ(n, 501u);
    uint8_t t[4];
    st::put32(t, 500);
    EXPECT_EQ(st::read_equal(db.s, 3, t), 0);
}

} // namespace
