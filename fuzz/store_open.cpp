// Open plus a full walk of a store file built from the input: the structure checker, then the
// container and every member through the record operations. Nothing may crash, hang or write.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_util.h"
#include "store/check.h"
#include "store/store.h"

namespace st = gartling::store;

namespace {

const std::string& temp_path() {
    return FuzzTempFile("store");
}

// A set over a member of the fuzzed container: unique text key, serial key, duplicate key.
st::FileSetDef member_set(const std::string& container, const std::string& base, int number) {
    // The numbers fit walk below: the data file takes file_number and the three indexes the
    // numbers after it, in the order a, b, c.
    st::FileSetDef d;
    d.name = container + "!" + base;
    d.file_number = static_cast<int16_t>(number);
    d.record_length = 12;
    d.data_mode = 0x36;
    d.index_mode = 0x30;
    st::IndexDef a, b, c;
    a.file_name = container + "!" + base + "_name.idx";
    a.key_length = 25;
    a.key_type = st::kKeyPad;
    a.segments = {{0, 25, st::kSegTextUpper}};
    b.file_name = container + "!" + base + "_nr.idx";
    b.key_length = 4;
    b.segments = {{0, 4, st::kSegSerial}};
    c.file_name = container + "!" + base + "_grp.idx";
    c.key_length = 8;
    c.duplicates = true;
    c.segments = {{4, 4, st::kSegInteger}};
    d.indexes = {a, b, c};
    return d;
}

// Goes through one key forwards, reading each whole record, then backwards. The counter n runs on
// from the first loop into the second, so a damaged chain that leads back into itself ends after
// 200000 steps in all.
void walk(st::Store& s, int key) {
    uint8_t fixed[64];
    int n = 0;
    for (int r = st::read_first(s, key, fixed); r == 0 && n < 100000;
         r = st::read_next(s, key, fixed), ++n) {
        uint8_t buf[8192];
        size_t len;
        // Records are read through the data file's number, not the index's: keys 1 to 4 give 1,
        // keys 5 to 8 give 5. The result is ignored, so a record that can't be read doesn't end
        // the walk.
        st::read_current(s, key < 100 ? (key - 1) / 4 * 4 + 1 : key, buf, sizeof buf, &len);
    }
    for (int r = st::read_last(s, key, fixed); r == 0 && n < 200000;
         r = st::read_previous(s, key, fixed), ++n) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = temp_path();
    // Opening with "wb" empties the file, so nothing of a longer earlier input remains behind this
    // one.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    st::CheckResult res;
    // The checker runs before the store has the file open, and its findings don't decide whether
    // the store tries it too.
    st::check_file(path, &res);
    const uint16_t ro = st::kModeReadOnly | st::kModeIgnoreFlag;
    st::Store s;
    // The container gets number 100, clear of the 1 to 4 used by the set inside it.
    if (st::open_container(s, 100, path, ro) == 0) {
        if (st::open_set(s, member_set(path, "eins", 1), ".dat", ".idx", ro) == 0) {
            // 1 is the data file, 2 to 4 its three indexes.
            for (int k = 1; k <= 4; ++k)
                walk(s, k);
            uint8_t area[33] = {};
            st::read_first_app_resource(s, 1, area, sizeof area);
        }
    } else {
        // What doesn't open as a container is tried as a single data file without indexes. The
        // path is already the full name, so both suffixes are empty.
        st::FileSetDef d;
        d.name = path;
        d.file_number = 20;
        d.record_length = 12;
        if (st::open_set(s, d, "", "", ro) == 0) {
            uint8_t fixed[12];
            int n = 0;
            // walk would turn key 20 into file 17, so this file has its own loop with the same
            // limit.
            for (int r = st::read_first(s, 20, fixed); r == 0 && n < 100000;
                 r = st::read_next(s, 20, fixed), ++n) {
            }
            uint8_t area[33] = {};
            st::read_first_app_resource(s, 20, area, sizeof area);
        }
    }
    st::close_all(s);
    return 0;
}
