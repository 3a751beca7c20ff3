// Shared helpers of the store tests: an I/O table that counts calls and fails chosen ones, and
// file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/io.h"
#include "support/temp_dir.h"

namespace storetest {

using TempDir = ::TempDir; // tests/support/temp_dir.h

// Wraps the POSIX table; fails every pwrite after `writes_left` reaches 0, every sync when
// fail_sync is set, and counts operations.
struct FaultIo {
    gartling::store::IoOps ops{};
    long writes_left = -1; // -1: never fail
    bool fail_sync = false;
    long pwrites = 0, preads = 0, syncs = 0;
    const gartling::store::IoOps* previous = nullptr;

    FaultIo() {
        ops = gartling::store::posix_io();
        ops.ctx = this;
        ops.pwrite = [](void* ctx, int fd, const void* buf, size_t n, uint64_t off) -> ssize_t {
            auto* self = static_cast<FaultIo*>(ctx);
            self->pwrites++;
            if (self->writes_left == 0) return -EIO;
            if (self->writes_left > 0) self->writes_left--;
            return gartling::store::posix_io().pwrite(nullptr, fd, buf, n, off);
        };
        ops.pread = [](void* ctx, int fd, void* buf, size_t n, uint64_t off) -> ssize_t {
            static_cast<FaultIo*>(ctx)->preads++;
            return gartling::store::posix_io().pread(nullptr, fd, buf, n, off);
        };
        ops.sync = [](void* ctx, int fd) -> int {
            auto* self = static_cast<FaultIo*>(ctx);
            self->syncs++;
            if (self->fail_sync) return -EIO;
            return gartling::store::posix_io().sync(nullptr, fd);
        };
        previous = gartling::store::set_io(&ops);
    }
    ~FaultIo() { gartling::store::set_io(previous); }
};

inline std::vector<uint8_t> read_file(const std::string& path) {
    std::vector<uint8_t> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.insert(out.end(), buf, buf + n);
    fclose(f);
    return out;
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& data) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
    fclose(f);
}

} // namespace storetest

#include "store/store.h"

namespace storetest {

namespace st = gartling::store;

// A member set like the plots: fixed part 12 bytes (number, a 4-byte group value, 4 spare),
// a unique name index (text 25, trailing blanks compressed), a unique number index and an index
// with duplicates over the group value.
inline st::FileSetDef plot_like(const std::string& container, int file_number,
                                const std::string& base) {
    st::FileSetDef d;
    d.name = container + "!" + base;
    d.file_number = static_cast<int16_t>(file_number);
    d.record_length = 12;
    d.data_mode = 0x36;
    d.index_mode = 0x30;
    st::IndexDef name;
    name.file_name = container + "!" + base + "_name.idx";
    name.key_length = 25;
    name.key_type = st::kKeyPad;
    name.empty_char = ' ';
    name.segments = {{0, 25, st::kSegTextUpper}};
    st::IndexDef number;
    number.file_name = container + "!" + base + "_nr.idx";
    number.key_length = 4;
    number.segments = {{0, 4, st::kSegSerial}};
    st::IndexDef group;
    group.file_name = container + "!" + base + "_grp.idx";
    group.key_length = 8;
    group.duplicates = true;
    group.segments = {{4, 4, st::kSegInteger}};
    d.indexes = {name, number, group};
    return d;
}

inline std::vector<uint8_t> plot_record(uint32_t group, const std::string& name,
                                        const std::string& extra = "") {
    std::vector<uint8_t> r(12, 0);
    r[4] = uint8_t(group), r[5] = uint8_t(group >> 8), r[6] = uint8_t(group >> 16),
    r[7] = uint8_t(group >> 24);
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(0);
    r.insert(r.end(), extra.begin(), extra.end());
    r.push_back(0);
    return r;
}

inline uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t le16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

// Runs the structure checker and returns its problem lines.
std::vector<std::string> check_problems(const std::string& path);

} // namespace storetest
