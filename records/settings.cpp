#include "ui/res_ids.h"
#include "records/settings.h"

#include "records/messages.h"
#include "records/paths.h"
#include "ui/resources.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kKeys[kSettingCount] = {
    "DosDisk", "WorkDir", "DatDir",  "TextDrucker", "Anschluss",    "EngEin",
    "EngAus",  "FettEin", "FettAus", "DruckDatei",  "DruckInDatei", "ZeilenProZeile"};

constexpr int kTokensRead = 12;
// Bytes of a token worth keeping: the longest key, '=' and a full value. Later bytes can only
// belong to a value that is cut anyway, or to a key that matches nothing.
constexpr std::size_t kTokenKeep = 14 + 1 + kSettingMax + 1;


struct Sequences {
    int type_text;
    const char* seq[4]; // EngEin, EngAus, FettEin, FettAus
};

// Control sequences per printer type; "selbst_definiert" keeps the user's own.
constexpr Sequences kSequences[] = {
    {kTextPrinterHp, {"\033&l+6C\033(s16.67H", "\033&l8C\033(s10H", "\033(s3B", "\033(s0B"}},
    {kTextPrinterNec, {"\033\017", "\033P\022", "\033G", "\033H"}},
    {kTextPrinterEpson, {"\033\017", "\033P\022", "\033E", "\033F"}},
    {kTextPrinterPostscript, {"", "", "", ""}},
};

char g_values[kSettingCount][kSettingMax + 1];
bool g_ready = false;

void put(int index, std::string_view value) {
    std::size_t n = value.size() > kSettingMax ? kSettingMax : value.size();
    // A NUL inside the value ends it, as it would in the file's C strings.
    const std::size_t nul = value.substr(0, n).find('\0');
    if (nul != std::string_view::npos) n = nul;
    if (n > 0) std::memcpy(g_values[index], value.data(), n);
    g_values[index][n] = '\0';
}

std::string_view text(int id) {
    const char* t = res_text(res_header, id);
    return t != nullptr ? t : "";
}

bool is_blank(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The working directory as a setting value. The file separates values by white space and ends
// them at '=', which names on this platform may hold; those bytes become '_' so that the value
// reads back as one token and the settings after it are not shifted.
std::string current_directory() {
    char buf[PATH_MAX];
    if (getcwd(buf, sizeof buf) == nullptr) return ".";
    std::string d(buf);
    for (char& c : d)
        if (is_blank(static_cast<unsigned char>(c)) || c == '=') c = '_';
    return d;
}

void fill_defaults() {
    put(kSetDosDisk, "C:");
    put(kSetWorkDir, "./Daten");
    put(kSetDatDir, current_directory());
    put(kSetTextDrucker, text(kTextPrinterEpson));
    put(kSetAnschluss, text(kTextPortLpt1));
    put(kSetEngEin, "\033\017");
    put(kSetEngAus, "\033P\022");
    put(kSetFettEin, "\033E");
    put(kSetFettAus, "\033F");
    put(kSetDruckDatei, "gartling.txt");
    put(kSetDruckInDatei, "Nein");
    put(kSetZeilenProZeile, "62");
    g_ready = true;
}

void ensure_ready() {
    if (!g_ready) fill_defaults();
}

void fit_sequences() {
    const std::string_view type(g_values[kSetTextDrucker]);
    for (const Sequences& s : kSequences) {
        if (type != text(s.type_text)) continue;
        for (int i = 0; i < 4; ++i)
            put(kSetEngEin + i, s.seq[i]);
        return;
    }
}

struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) close(fd);
    }
};

// Buffered byte reader over a descriptor; -1 at the end, -2 on a read error.
struct Reader {
    int fd;
    unsigned char buf[4096];
    ssize_t len = 0, pos = 0;
    bool failed = false;
    explicit Reader(int f) : fd(f) {}
    int next() {
        if (pos == len) {
            if (failed) return -2;
            do
                len = read(fd, buf, sizeof buf);
            while (len < 0 && errno == EINTR);
            pos = 0;
            if (len < 0) {
                len = 0;
                failed = true;
                return -2;
            }
            if (len == 0) return -1;
        }
        return buf[pos++];
    }
};

void apply_token(std::string_view token) {
    const std::size_t eq = token.find('=');
    const std::string_view key = token.substr(0, eq);
    if (key.empty()) return;
    std::string_view value;
    if (eq != std::string_view::npos) {
        value = token.substr(eq + 1);
        value = value.substr(0, value.find('='));
    }
    for (int i = 1; i < kSettingCount; ++i) {
        if (key == kKeys[i]) {
            put(i, value);
            return;
        }
    }
}

// Reads the tokens of the file. 0, or -1 on a read error.
int read_settings(int fd) {
    Reader r(fd);
    std::string token;
    for (int tokens = 0; tokens < kTokensRead; ++tokens) {
        int c;
        do
            c = r.next();
        while (c >= 0 && is_blank(static_cast<unsigned char>(c)));
        // Ctrl+Z ends a text file written on DOS.
        if (c == -1 || c == 0x1A) return 0;
        if (c == -2) return -1;
        if (c == ';') {
            do
                c = r.next();
            while (c >= 0 && c != '\n');
            if (c == -2) return -1;
            continue;
        }
        token.clear();
        while (c >= 0 && c != 0x1A && !is_blank(static_cast<unsigned char>(c))) {
            if (token.size() < kTokenKeep) token += static_cast<char>(c);
            c = r.next();
        }
        if (c == -2) return -1;
        apply_token(token);
        if (c == -1 || c == 0x1A) return 0;
    }
    return 0;
}

bool write_all(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string dir_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void sync_dir(const std::string& path) {
    Fd d(open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (d.fd >= 0) fsync(d.fd);
}

// Creates path anew (O_EXCL after removing a leftover), writes bytes and makes them durable.
bool write_new_file(const std::string& path, const std::string& bytes, mode_t mode) {
    unlink(path.c_str());
    Fd f(open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (f.fd < 0) return false;
    // The replacement keeps the permissions of the file it replaces (best effort).
    if (mode != 0) (void)fchmod(f.fd, mode);
    bool ok = write_all(f.fd, bytes.data(), bytes.size()) && fsync(f.fd) == 0;
    if (close(f.fd) != 0) ok = false;
    f.fd = -1;
    if (!ok) unlink(path.c_str());
    return ok;
}

// Reads a whole regular file. false on any error.
bool read_whole(int fd, std::string* out) {
    out->clear();
    if (lseek(fd, 0, SEEK_SET) != 0) return false;
    char buf[8192];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out->append(buf, static_cast<std::size_t>(n));
    }
}

// Keeps the old settings as gartling.sik. The copy is made beside the file and renamed over
// the old copy, so there is always one complete gartling.sik. A gartling.sik that cannot be
// written is the user's and stays as it is.
void keep_copy(int old_fd, const std::string& old_path) {
    std::string sik = PathFind("", kNameIniCopy);
    if (!sik.empty()) {
        struct stat st;
        if (stat(sik.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return;
        if (access(sik.c_str(), W_OK) != 0 && errno != ENOENT) return;
    } else {
        sik = kNameIniCopy;
    }
    const std::string tmp = sik + ".tmp";
    unlink(tmp.c_str());
    bool ok = link(old_path.c_str(), tmp.c_str()) == 0;
    if (!ok) {
        // No hard links here (or another file system): copy the bytes.
        std::string bytes;
        struct stat st;
        ok = fstat(old_fd, &st) == 0 && read_whole(old_fd, &bytes) &&
             write_new_file(tmp, bytes, st.st_mode & 07777);
    }
    if (ok && rename(tmp.c_str(), sik.c_str()) != 0) ok = false;
    if (!ok)
        unlink(tmp.c_str());
    else if (dir_of(sik) != dir_of(old_path))
        sync_dir(sik); // the caller syncs old_path's
}

int save_file() {
    std::string ini = PathFind("", kNameIni);
    std::string target = kNameIni;
    mode_t mode = 0;
    Fd old(-1);
    if (!ini.empty()) {
        // A symbolic link stays one: the file it points to is replaced.
        char resolved[PATH_MAX];
        target = realpath(ini.c_str(), resolved) != nullptr ? std::string(resolved) : ini;
        old.fd = open(target.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        struct stat st;
        if (old.fd < 0 || fstat(old.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kSettingsFailed;
        mode = st.st_mode & 07777;
    }

    std::string bytes;
    for (int i = 0; i < kSettingCount; ++i) {
        bytes += kKeys[i];
        bytes += '=';
        bytes += g_values[i];
        bytes += '\n';
    }
    const std::string tmp = target + ".tmp";
    if (!write_new_file(tmp, bytes, mode)) return kSettingsFailed;
    if (old.fd >= 0) keep_copy(old.fd, target);
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        unlink(tmp.c_str());
        return kSettingsFailed;
    }
    sync_dir(target);
    return kSettingsOk;
}

} // namespace

const char* SettingKey(int index) {
    return index >= 0 && index < kSettingCount ? kKeys[index] : "";
}

int SettingsLoad() {
    fill_defaults();
    const std::string ini = PathFind("", kNameIni);
    if (ini.empty()) {
        MessageBox(kTextNoIni, {}, kBoxOk);
        return kSettingsMissing;
    }
    // O_NONBLOCK: a FIFO of that name must not stall the start.
    Fd f(open(ini.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (f.fd < 0 || fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kSettingsFailed;
    if (read_settings(f.fd) != 0) {
        fill_defaults();
        return kSettingsFailed;
    }
    return kSettingsOk;
}

const char* SettingGet(int index) {
    ensure_ready();
    return index >= 0 && index < kSettingCount ? g_values[index] : "";
}

int SettingSet(int index, const char* value, int save) {
    ensure_ready();
    if (index >= 0 && index < kSettingCount) {
        put(index, value != nullptr ? value : "");
        fit_sequences();
    }
    if (save == 1) return save_file();
    return kSettingsOk;
}
