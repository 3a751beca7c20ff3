// What the fuzz targets share: a property check that names what failed before it aborts, and the
// one temporary file or working directory a target writes its inputs to (made at the first
// input, kept for the whole run).
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline void FuzzCheck(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "property failed: %s\n", what);
    std::abort();
}
#define CHECK(x) FuzzCheck((x), #x)

// A new empty file /tmp/fuzz-<name>-XXXXXX, made once per program (a target has one); its path.
inline const std::string& FuzzTempFile(const char* name) {
    static const std::string path = [name] {
        std::string tmpl = std::string("/tmp/fuzz-") + name + "-XXXXXX";
        const int fd = mkstemp(tmpl.data());
        if (fd < 0) std::abort();
        close(fd);
        return tmpl;
    }();
    return path;
}

// A new directory /tmp/fuzz-<name>-XXXXXX, made once per program and made the working directory;
// its path.
inline const std::string& FuzzWorkingDir(const char* name) {
    static const std::string dir = [name] {
        std::string tmpl = std::string("/tmp/fuzz-") + name + "-XXXXXX";
        if (!mkdtemp(tmpl.data()) || chdir(tmpl.c_str()) != 0) std::abort();
        return tmpl;
    }();
    return dir;
}
