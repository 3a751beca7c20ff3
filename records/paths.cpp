/*
 * Turns fixed file names into paths that exist, whatever their letter case, and creates the
 * database and backup directories when they are missing. PathFind does the search; PathFor falls
 * back to the name as written, and the functions for data files, backup files and directories
 * build on these two. Nothing is cached, so each call looks at the file system again, and relative
 * results hold only while the working directory stays the same.
 */
#include "records/paths.h"

#include "ui/res_cp850.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef GARTLING_DATADIR
#define GARTLING_DATADIR "/usr/local/share/gartling"
#endif

namespace {

// lstat does not follow links, so a link whose target is gone still counts as an entry.
bool exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Folds only A to Z; bytes of other characters must be identical, which keeps the result
// independent of the locale.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

struct DirCloser {
    DIR* d;
    ~DirCloser() {
        if (d != nullptr) closedir(d);
    }
};

// Whether the path and every component of it fit the platform's limits, leaving room for the
// longest name the program puts behind it.
bool fits_limits(const std::string& prefix) {
    // PATH_MAX counts the terminating zero. With 4096, a prefix ending in '/' may have 4070 bytes:
    // 4070 + 25 + 1 = 4096.
    if (prefix.size() + kLongestMemberName + 1 > PATH_MAX) return false;
    std::size_t start = 0;
    while (start < prefix.size()) {
        std::size_t end = prefix.find('/', start);
        if (end == std::string::npos) end = prefix.size();
        if (end - start > NAME_MAX) return false;
        start = end + 1;
    }
    return true;
}

std::string text_too_long() {
    char buf[128];
    // The limit shown is for the directory without the '/' put behind it, hence one less than the
    // prefix may have: 4069 for a PATH_MAX of 4096.
    std::snprintf(buf, sizeof buf,
                  res_cp850<"Pfad des Datenbankverzeichnisses zu lang (höchstens %d Zeichen)!">,
                  PATH_MAX - 1 - kLongestMemberName - 1);
    return buf;
}

} // namespace

std::string PathJoin(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/') out += '/';
    out += name;
    return out;
}

std::string PathFind(std::string_view dir, std::string_view name) {
    // Joined with an empty name, the directory itself would be found and returned as if it were
    // the file.
    if (name.empty()) return {};
    std::string exact = PathJoin(dir, name);
    if (exists(exact)) return exact;
    DirCloser d{opendir(dir.empty() ? "." : std::string(dir).c_str())};
    if (d.d == nullptr) return {};
    // Holds a copy, since the next readdir may overwrite the entry's name. Of "Daten" and "DATEN"
    // the second wins, because 'A' sorts before 'a'.
    std::string best;
    bool found = false;
    while (dirent* e = readdir(d.d)) {
        std::string_view entry(e->d_name);
        if (!same_ignoring_case(entry, name)) continue;
        // Several spellings may exist side by side; take a fixed one so every start agrees.
        if (!found || entry < std::string_view(best)) best = std::string(entry), found = true;
    }
    return found ? PathJoin(dir, best) : std::string();
}

std::string PathFor(std::string_view dir, std::string_view name) {
    std::string found = PathFind(dir, name);
    return found.empty() ? PathJoin(dir, name) : found;
}

std::string PathDataFileIn(std::string_view name, std::string_view data_dir) {
    std::string here = PathFind("", name);
    if (!here.empty()) return here;
    if (!data_dir.empty()) {
        std::string installed = PathFind(data_dir, name);
        if (!installed.empty()) return installed;
    }
    return std::string(name);
}

std::string PathDataFile(std::string_view name) {
    std::string found = PathDataFileIn(name, GARTLING_DATADIR);
    // PathDataFileIn returns the bare name when it finds nothing, so only this test tells a hit
    // from a miss.
    if (exists(found)) return found;
    // A program run from its build directory, not installed, keeps its data files beside it.
    char self[PATH_MAX];
    // readlink writes no terminating zero; the length it returns marks the end of the path.
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        // Keeps the last '/': "/opt/x/prog" becomes "/opt/x/".
        dir.erase(dir.find_last_of('/') + 1);
        std::string beside = PathFind(dir, name);
        if (!beside.empty()) return beside;
    }
    return found;
}

std::string PathBackupFile(int index) {
    if (index < 0 || index >= 6) return {};
    return PathFor(PathFor("", kNameBackupDir), kNameBackupFiles[index]);
}

int PathDatabaseDir(const char* arg, std::string* prefix, std::string* message) {
    std::string dir;
    if (arg != nullptr && arg[0] != '\0') {
        dir = arg;
    } else {
        dir = PathFor("", kNameDataDir);
    }
    std::string pre = dir;
    if (pre.back() != '/') pre += '/';
    // Checked before mkdir, so that no directory is created whose files could not be opened.
    if (!fits_limits(pre)) {
        if (message != nullptr) *message = text_too_long();
        return -1;
    }
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        // A file system may have tighter limits than those checked above.
        if (errno == ENAMETOOLONG) {
            if (message != nullptr) *message = text_too_long();
            return -1;
        }
        // EEXIST is accepted when the second stat finds a directory: another process may have
        // created it since the first stat.
        if (mkdir(dir.c_str(), 0777) != 0 &&
            !(errno == EEXIST && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            if (message != nullptr)
                *message = errno == ENAMETOOLONG
                               ? text_too_long()
                               : std::string(res_cp850<"Kann Datenbankverzeichnis nicht anlegen!">);
            return -1;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        if (message != nullptr)
            *message = res_cp850<"Das Datenbankverzeichnis ist kein Verzeichnis!">;
        return -1;
    }
    // Written only on success; after a failure the caller's prefix is unchanged.
    if (prefix != nullptr) *prefix = pre;
    return 0;
}

int PathBackupDir(std::string* path) {
    // An existing "BACKUP" is used as it is; only when no spelling exists does mkdir create the
    // name as written.
    std::string dir = PathFor("", kNameBackupDir);
    struct stat st;
    if (stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return -1;
    } else if (mkdir(dir.c_str(), 0777) != 0) {
        if (errno != EEXIST || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    }
    if (path != nullptr) *path = dir;
    return 0;
}
