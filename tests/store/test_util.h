// Shared helpers of the store tests: a fresh temporary directory per test and an I/O table that
// counts calls and fails chosen ones.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/io.h"

namespace storetest {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/gartling-store-XXXXXX";
        const char* p = mkdtemp(tmpl);
        if (!p) std::abort();
        path = p;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
};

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
