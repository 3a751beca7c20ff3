/*
 * Makes uniquely named directories through mkdtemp, throwing when that fails, and clears them in
 * two passes: rights first, then removal.
 */
#include "support/temp_dir.h"

#include <cstdlib>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/gartling-" + tag + "-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    // mkdtemp overwrites the X's in place, so it needs a writable, null-terminated buffer.
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = buf.data();
}

TempDir::~TempDir() {
    Empty();
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void TempDir::Empty() const {
    std::error_code ec;
    // Deleting an entry takes write permission on its parent; a directory gets its rights before
    // the iterator steps into it.
    for (const auto& e : fs::recursive_directory_iterator(path_, ec))
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    for (const auto& e : fs::directory_iterator(path_, ec))
        fs::remove_all(e.path(), ec);
}

WorkingDir::WorkingDir(const fs::path& dir) : before_(fs::current_path()) {
    fs::current_path(dir);
}

WorkingDir::~WorkingDir() {
    std::error_code ec;
    fs::current_path(before_, ec);
}
