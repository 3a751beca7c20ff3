// Rebuild after a member was left with its update flag set: every record found through every
// index again, the serial counter raised, rejects reported, the sort file gone.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "store/bytes.h"
#include "store/check.h"
#include "store/internal.h"
#include "store/rebuild.h"
#include "txn_fixture.h"

namespace txntest {
namespace {

struct Collected {
    std::vector<std::string> lines;
};
void collect(void* user, const std::string& text) {
    static_cast<Collected*>(user)->lines.push_back(text);
}

// Builds a database with random contents in both sets; returns the model.
Model populate(const std::string& dir, int transactions) {
    Model m;
    Db db(dir);
    EXPECT_EQ(db.init(), 0);
    EXPECT_EQ(db.create(), 0);
    std::mt19937 rng(77);
    std::vector<Op> ops;
    for (int i = 0; i < transactions; ++i) {
        Model work = m;
        bool commit = random_transaction(rng, work, &ops, 80, 100000);
        EXPECT_EQ(st::begin_transaction(db.s), 0);
        for (auto& op : ops)
            EXPECT_EQ(apply_op(db.s, op), 0);
        if (commit) {
            EXPECT_EQ(st::commit_transaction(db.s), 0);
            m = work;
        } else {
            EXPECT_EQ(st::abort_transaction(db.s), 0);
        }
    }
    EXPECT_EQ(st::shutdown(db.s), 0);
    return m;
}

struct Layout {
    std::vector<uint32_t> header_pos; // data file, then its indexes
    std::map<std::string, uint32_t> record_pos;
    uint32_t serial = 0;
};

Layout layout_of(const std::string& dir, int set, const std::map<std::string, Row>& rows) {
    Layout l;
    Db db(dir);
    EXPECT_EQ(db.init(), 0);
    EXPECT_EQ(db.open(), 0);
    for (int f = set; f <= set + 3; ++f) {
        st::FileHeader h;
        EXPECT_EQ(st::file_header(db.s, f, &h), 0);
        l.header_pos.push_back(h.header_pos);
        if (f == set) l.serial = h.serial;
    }
    for (auto& [name, row] : rows) {
        std::vector<uint8_t> t(25, ' ');
        std::memcpy(t.data(), name.data(), name.size());
        EXPECT_EQ(st::read_equal(db.s, set + 2, t.data()), 0);
        l.record_pos[name] = st::current_position(db.s, set);
    }
    EXPECT_EQ(st::shutdown(db.s), 0);
    return l;
}

void poke(const std::string& path, uint64_t off, const void* bytes, size_t n) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, long(off), SEEK_SET);
    std::fwrite(bytes, 1, n, f);
    std::fclose(f);
}

bool sort_files_left(const std::string& dir) {
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().filename().string().rfind("sw", 0) == 0) return true;
    return false;
}

TEST(Rebuild, AfterTheUpdateFlagWasSetEveryRecordIsFoundThroughEveryIndex) {
    TempDir d;
    Model m = populate(d.path(), 120);
    ASSERT_GT(m[kSetA].size(), 500u);
    Layout l = layout_of(d.path(), kSetA, m[kSetA]);
    std::string file = d.file("gartling.dat");
    // Flags set as a crash would leave them, the indexes damaged, the serial counter lowered.
    uint8_t ff = 0xFF, zero4[4] = {0, 0, 0, 0}, junk[4] = {0x13, 0x57, 0, 0};
    for (uint32_t hp : l.header_pos)
        poke(file, hp + 56, &ff, 1);
    poke(file, l.header_pos[0] + 20, zero4, 4); // serial counter
    poke(file, l.header_pos[2] + 28, zero4, 4); // name index: root gone
    poke(file, l.header_pos[3] + 28, junk, 4);  // value index: root nowhere
    uint8_t lead = st::kKeyLead;
    poke(file, l.header_pos[1] + 57, &lead, 1); // serial index: key type not the defined one
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
    auto def = member_def(d.path(), kSetA, "alpha.dat");
    EXPECT_EQ(st::open_set(db.s, def), st::kErrNotClosed);
    Collected out;
    st::RebuildOptions opt;
    opt.progress = collect;
    opt.user = &out;
    opt.sort_memory = 3 * 4096; // many runs through the sort file
    st::RebuildReport rep;
    ASSERT_EQ(st::rebuild_set(db.s, def, ".dat", ".idx", &opt, &rep), 0);
    EXPECT_EQ(rep.records, m[kSetA].size());
    EXPECT_EQ(rep.keys, 3 * m[kSetA].size());
    EXPECT_EQ(rep.rejected, 0u);
    EXPECT_GT(rep.sort_runs, 3u);
    EXPECT_FALSE(sort_files_left(d.path()));
    ASSERT_EQ(st::open_set(db.s, def), 0);
    EXPECT_EQ(st::serial_counter(db.s, kSetA), rep.highest_serial);
    EXPECT_LE(rep.highest_serial, l.serial);
    EXPECT_GT(rep.highest_serial, 0u);
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::open_set(db.s, member_def(d.path(), kSetB, "beta.dat")), 0);
    expect_matches(db.s, kSetB, m[kSetB]);
    // The rebuilt set takes changes as before.
    auto rec = make_record(3, 0, "NEWONE", 10);
    ASSERT_EQ(st::begin_transaction(db.s), 0);
    ASSERT_EQ(st::add_record(db.s, kSetA, rec.data(), rec.size()), 0);
    ASSERT_EQ(st::commit_transaction(db.s), 0);
    m[kSetA]["NEWONE"] = Row{3, rec.size()};
    expect_matches(db.s, kSetA, m[kSetA]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_EQ(check_problems(file), std::vector<std::string>{});
}

TEST(Rebuild, UniqueRejectsAndTheSerialWarningAreReported) {
    TempDir d;
    Model m = populate(d.path(), 20);
    Layout l = layout_of(d.path(), kSetA, m[kSetA]);
    std::string file = d.file("gartling.dat");
    ASSERT_GE(m[kSetA].size(), 3u);
    auto it = m[kSetA].begin();
    std::string a = it->first, b = (++it)->first, c = (++it)->first;
    ASSERT_EQ(a.size(), b.size());
    // Record b now carries a's name; record c the serial number 0xFFFFFFFF.
    poke(file, l.record_pos[b] + 18 + kFixed, a.data(), a.size());
    uint8_t ff4[4] = {0xFF, 0xFF, 0xFF, 0xFF}, ff = 0xFF;
    poke(file, l.record_pos[c] + 18, ff4, 4);
    poke(file, l.header_pos[0] + 56, &ff, 1);
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
    auto def = member_def(d.path(), kSetA, "alpha.dat");
    Collected out;
    st::RebuildOptions opt;
    opt.progress = collect;
    opt.user = &out;
    st::RebuildReport rep;
    ASSERT_EQ(st::rebuild_set(db.s, def, ".dat", ".idx", &opt, &rep), 0);
    EXPECT_EQ(rep.rejected, 1u);
    EXPECT_EQ(rep.serial_warnings, 1u);
    EXPECT_NE(rep.highest_serial, 0xFFFFFFFFu);
    std::string all;
    for (auto& line : out.lines)
        all += line + "\n";
    char warn[96];
    std::snprintf(warn, sizeof warn,
                  "\nWARNING: record at offset %ld has a serial number of 0xFFFFFFFF",
                  long(l.record_pos[c]));
    EXPECT_NE(all.find(warn), std::string::npos) << all;
    uint32_t rejected_pos = std::max(l.record_pos[a], l.record_pos[b]);
    EXPECT_NE(all.find("record at offset " + std::to_string(rejected_pos) + ": "),
              std::string::npos)
        << all;
    ASSERT_EQ(st::open_set(db.s, def), 0);
    uint32_t n = 0;
    ASSERT_EQ(st::count_keys(db.s, kSetA + 2, &n), 0);
    EXPECT_EQ(n, m[kSetA].size() - 1); // one name refused; the record stays
    ASSERT_EQ(st::count_keys(db.s, kSetA + 3, &n), 0);
    EXPECT_EQ(n, m[kSetA].size());
    ASSERT_EQ(st::shutdown(db.s), 0);
}

// The rebuild writes its pages past the log; a power loss at any moment of it leaves the other
// set as it was and this one flagged, and the rebuild that follows finds every record again.
TEST(Rebuild, PowerLossAtAnyMomentOfARebuildLosesNothing) {
    TempDir d, work;
    Model m = populate(d.path(), 40);
    Layout l = layout_of(d.path(), kSetA, m[kSetA]);
    uint8_t ff = 0xFF;
    for (uint32_t hp : l.header_pos)
        poke(d.file("gartling.dat"), hp + 56, &ff, 1);
    auto def = member_def(work.path(), kSetA, "alpha.dat");
    auto restore = [&] {
        std::filesystem::remove_all(work.path());
        std::filesystem::copy(d.path(), work.path());
    };
    auto rebuild_once = [&](Db& db) {
        st::RebuildOptions opt;
        opt.progress = [](void*, const std::string&) {};
        opt.sort_memory = 4 * 4096;
        return st::rebuild_set(db.s, def, ".dat", ".idx", &opt, nullptr);
    };
    long total = 0;
    {
        restore();
        PowerLossIo pl;
        Db db(work.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
        ASSERT_EQ(rebuild_once(db), 0);
        ASSERT_EQ(st::shutdown(db.s), 0);
        total = pl.changes;
    }
    ASSERT_GT(total, 10);
    for (int i = 0; i < 24; ++i) {
        long halt = total * i / 24 + i % 3;
        bool tear = i % 2;
        restore();
        {
            PowerLossIo pl;
            pl.halt_at = halt;
            Db db(work.path());
            if (db.init() == 0 && st::open_container(db.s, kContainer, db.container(), 0x232) == 0)
                rebuild_once(db);
            st::shutdown(db.s);
            pl.power_loss(tear);
        }
        Db db(work.path());
        ASSERT_EQ(db.init(), 0) << "halt " << halt;
        ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
        int r = st::open_set(db.s, def);
        if (r == st::kErrNotClosed) {
            ASSERT_EQ(rebuild_once(db), 0) << "halt " << halt;
            r = st::open_set(db.s, def);
        }
        ASSERT_EQ(r, 0) << "halt " << halt;
        EXPECT_EQ(differences(db.s, kSetA, m[kSetA]), "") << "halt " << halt;
        ASSERT_EQ(st::open_set(db.s, member_def(work.path(), kSetB, "beta.dat")), 0);
        EXPECT_EQ(differences(db.s, kSetB, m[kSetB]), "") << "halt " << halt;
        ASSERT_EQ(st::shutdown(db.s), 0);
        EXPECT_EQ(check_problems(work.file("gartling.dat")), std::vector<std::string>{})
            << "halt " << halt;
    }
}

// The sort memory serves the keys of all indexes together: an index whose keys outgrow an even
// share takes what the others leave, so keys that fit into the whole budget need no sort file;
// keys beyond it go through runs. Either way every record is found through every index.
TEST(Rebuild, SortMemoryIsSharedByTheIndexes) {
    TempDir d;
    Model m = populate(d.path(), 120);
    const uint64_t n = m[kSetA].size();
    ASSERT_GT(n, 500u); // a third of the keys' bytes above the least share of an index
    const size_t all_keys = n * ((4 + 4) + (25 + 4) + (8 + 4)); // serial, name, value entries
    const struct {
        size_t memory;
        bool runs;
    } cases[] = {
        {all_keys + 3 * 64, false}, // a third of it is less than the name index's keys
        {all_keys * 2 / 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.memory);
        TempDir work;
        std::filesystem::copy(d.path(), work.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        Db db(work.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(st::open_container(db.s, kContainer, db.container(), 0x232), 0);
        auto def = member_def(work.path(), kSetA, "alpha.dat");
        st::RebuildOptions opt;
        opt.progress = [](void*, const std::string&) {};
        opt.sort_memory = c.memory;
        st::RebuildReport rep;
        ASSERT_EQ(st::rebuild_set(db.s, def, ".dat", ".idx", &opt, &rep), 0);
        EXPECT_EQ(rep.keys, 3 * n);
        EXPECT_EQ(rep.sort_runs > 0, c.runs) << rep.sort_runs;
        EXPECT_FALSE(sort_files_left(work.path()));
        ASSERT_EQ(st::open_set(db.s, def), 0);
        expect_matches(db.s, kSetA, m[kSetA]);
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
}

// A damaged stand-alone file (no indexes, not transaction-logged): the rebuild walks it, keeps
// every record where it is, merges the free space around them, turns unknown bytes into free
// space, sets the ends behind the last record and lists every free block in a new space index.
TEST(Rebuild, DamagedStandAloneFileIsWalkedAndCompacted) {
    TempDir d;
    st::FileSetDef def;
    def.name = d.file("exchange");
    def.file_number = 20;
    def.record_length = kFixed;
    def.data_mode = 0x04;
    const std::string file = def.name + ".dat";
    std::vector<uint32_t> pos;
    std::vector<std::vector<uint8_t>> recs;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(st::create_set(db.s, def), 0);
        for (int i = 0; i < 30; ++i) {
            recs.push_back(make_record(uint32_t(i), 0, "S" + std::to_string(i), 20 + i));
            ASSERT_EQ(st::add_record(db.s, 20, recs.back().data(), recs.back().size()), 0);
            pos.push_back(st::current_position(db.s, 20));
        }
        for (int i : {5, 6, 7, 29}) { // three neighbours, and the last record
            ASSERT_EQ(st::read_first(db.s, 20), 0);
            while (st::current_position(db.s, 20) != pos[i])
                ASSERT_EQ(st::read_next(db.s, 20), 0);
            ASSERT_EQ(st::delete_current(db.s, 20), 0);
        }
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    // Left in update, the space index lost, the middle freed block overwritten with bytes of no
    // known mark, record 10 without used bytes.
    uint8_t ff = 0xFF, junk[4] = {0x13, 0x57, 0x9B, 0x00}, zero4[4] = {};
    poke(file, 56, &ff, 1);
    poke(file, 28, junk, 4);
    std::vector<uint8_t> noise(pos[7] - pos[6], 0x11);
    poke(file, pos[6], noise.data(), noise.size());
    poke(file, pos[10] + 6, zero4, 4);
    uint8_t wrong_length[2] = {kFixed + 2, 0}; // record length against the definition
    poke(file, 44, wrong_length, 2);
    Db db(d.path());
    ASSERT_EQ(db.init(), 0);
    EXPECT_EQ(st::open_set(db.s, def), st::kErrNotClosed);
    Collected out;
    st::RebuildOptions opt;
    opt.progress = collect;
    opt.user = &out;
    st::RebuildReport rep;
    ASSERT_EQ(st::rebuild_set(db.s, def, ".dat", ".idx", &opt, &rep), 0);
    EXPECT_EQ(rep.records, 25u);
    ASSERT_EQ(st::open_set(db.s, def), 0);
    st::FileHeader h;
    ASSERT_EQ(st::file_header(db.s, 20, &h), 0);
    EXPECT_EQ(h.update_flag, st::kFlagClean); // the rebuild closed it cleanly
    EXPECT_EQ(h.record_length, kFixed);
    // The records in physical order, unmoved and whole.
    std::vector<int> expect;
    for (int i = 0; i < 30; ++i)
        if (i != 5 && i != 6 && i != 7 && i != 10 && i != 29) expect.push_back(i);
    size_t k = 0;
    for (int r = st::read_first(db.s, 20); r == 0; r = st::read_next(db.s, 20), ++k) {
        ASSERT_LT(k, expect.size());
        EXPECT_EQ(st::current_position(db.s, 20), pos[expect[k]]);
        std::vector<uint8_t> buf(512);
        size_t len = 0;
        ASSERT_EQ(st::read_current(db.s, 20, buf.data(), buf.size(), &len), 0);
        buf.resize(len);
        EXPECT_EQ(buf, recs[expect[k]]) << expect[k];
    }
    EXPECT_EQ(k, expect.size());
    // Two free blocks: 5 to 7 merged, and 10; the space of 29 is behind the logical end.
    // (The new space index's nodes and a resource head, if one was needed, lie behind 28.)
    EXPECT_EQ(h.entries, 2u);
    uint32_t end28 = pos[28] + 10 + uint32_t(recs[28].size());
    EXPECT_GE(h.logical_end + 1, end28);
    EXPECT_LT(h.logical_end + 1, pos[29] + 10 + uint32_t(recs[29].size()) + 1024);
    // The definition resource is still found through the relinked chain.
    std::vector<uint8_t> res(4096);
    size_t rlen = 0;
    EXPECT_EQ(st::read_resource(db.s, 20, 0, 1, res.data(), res.size(), &rlen), 0);
    // The merged block is used again: a record that fits into it goes there.
    auto fit = make_record(99, 0, "FIT", 40);
    ASSERT_EQ(st::add_record(db.s, 20, fit.data(), fit.size()), 0);
    EXPECT_EQ(st::current_position(db.s, 20), pos[5]);
    ASSERT_EQ(st::shutdown(db.s), 0);
    EXPECT_EQ(check_problems(file), std::vector<std::string>{});
    std::string all;
    for (auto& line : out.lines)
        all += line + "\n";
    EXPECT_NE(all.find("bytes of unknown content freed"), std::string::npos) << all;
    EXPECT_NE(all.find("record length 14 differs from the definition's 12"), std::string::npos)
        << all;
}

TEST(Rebuild, EmptySetAndSortFileName) {
    TempDir d;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.create(), 0);
        auto def = member_def(d.path(), kSetB, "beta.dat");
        ASSERT_EQ(st::close_set(db.s, kSetB), 0);
        st::RebuildReport rep;
        Collected out;
        st::RebuildOptions opt;
        opt.progress = collect;
        opt.user = &out;
        ASSERT_EQ(st::rebuild_set(db.s, def, ".dat", ".idx", &opt, &rep), 0);
        EXPECT_EQ(rep.records, 0u);
        ASSERT_EQ(st::open_set(db.s, def), 0);
        expect_matches(db.s, kSetB, {});
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    EXPECT_EQ(check_problems(d.file("gartling.dat")), std::vector<std::string>{});
    std::string n = st::sort_file_name(0x12abcdef);
    EXPECT_EQ(n, "swabcdef.12");
    EXPECT_EQ(n.size(), std::string("sw000000.00").size());
}

// The check that ends a member's rebuild compares each index with the keys the rebuild loaded:
// a tree that holds a key other than the one loaded, or the keys in another order, or one too
// few, is caught, and so is an active record that the rebuild's walk did not find.
TEST(Rebuild, CheckOfARebuiltSetCatchesAnIndexUnlikeWhatWasLoaded) {
    TempDir d;
    Model m = populate(d.path(), 10);
    const std::string path = d.file("gartling.dat");
    std::string data_name;
    std::vector<st::LoadedIndex> loaded;
    using Stream = std::vector<std::pair<std::vector<uint8_t>, uint32_t>>; // (key, record)
    std::vector<Stream> streams;
    {
        Db db(d.path());
        ASSERT_EQ(db.init(), 0);
        ASSERT_EQ(db.open(), 0);
        data_name = st::file_of(db.s, kSetA)->name;
        for (int ix = kSetA + 1; ix <= kSetA + 3; ++ix) {
            st::FileHeader h;
            ASSERT_EQ(st::file_header(db.s, ix, &h), 0);
            auto& stream = streams.emplace_back();
            std::vector<uint8_t> rec(4096), key(h.key_length);
            for (int r = st::read_first(db.s, ix); r == 0; r = st::read_next(db.s, ix)) {
                size_t len = 0;
                ASSERT_EQ(st::read_current(db.s, kSetA, rec.data(), rec.size(), &len), 0);
                const uint32_t pos = st::current_position(db.s, kSetA);
                ASSERT_EQ(st::build_key(db.s, ix, rec.data(), len, pos, &key), 0);
                stream.emplace_back(key, pos);
            }
            ASSERT_EQ(stream.size(), m[kSetA].size());
            loaded.push_back({st::file_of(db.s, ix)->name, 0, 0});
        }
        ASSERT_EQ(st::shutdown(db.s), 0);
    }
    auto digest_of = [](const Stream& stream) {
        uint64_t h = 0;
        for (auto& [k, pos] : stream)
            h = st::key_stream_digest(h, k.data(), k.size(), pos);
        return h;
    };
    auto problems = [&](const std::vector<Stream>& s, uint64_t records) {
        for (size_t i = 0; i < loaded.size(); ++i) {
            loaded[i].keys = s[i].size();
            loaded[i].digest = digest_of(s[i]);
        }
        st::CheckResult res;
        EXPECT_EQ(st::check_rebuilt_set(path, &res, data_name, records, loaded, nullptr), 0);
        return res.problems;
    };
    const uint64_t records = m[kSetA].size();
    EXPECT_EQ(problems(streams, records), std::vector<std::string>{});
    // A record the walk of the member chain did not reach.
    auto unreached = problems(streams, records - 1);
    ASSERT_EQ(unreached.size(), 1u);
    EXPECT_NE(unreached[0].find(" in the member chain"), std::string::npos) << unreached[0];
    auto changed_key = streams, swapped = streams, one_less = streams;
    changed_key[1][3].first.back() ^= 1;
    std::swap(swapped[2][0], swapped[2][1]);
    one_less[0].pop_back();
    for (auto* s : {&changed_key, &swapped, &one_less}) {
        auto p = problems(*s, records);
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NE(p[0].find("keys that differ from the"), std::string::npos) << p[0];
    }
}

} // namespace
} // namespace txntest
