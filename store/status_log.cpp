/*
 * Appends dated entries to the status log and ends the process when that fails. status_log opens,
 * writes and closes the file for each entry, taking the path from own_file and the date from
 * calendar_text; an error leads to log_failure, which hands its text to the hook or to standard
 * error and exits. Directory and hook are process-wide, so they must be set before the first entry
 * they are to affect.
 */
#include "store/status_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace gartling::store {
namespace {

std::string g_dir = ".";
FatalHook g_hook = nullptr;
void* g_hook_user = nullptr;
bool g_in_hook = false;

[[noreturn]] void log_failure(int err) {
    char text[160];
    std::snprintf(text, sizeof text, "\nstatus log failure: %s (%d)\n", std::strerror(err), err);
    // _Exit below flushes no streams and runs no destructors or exit handlers, so pending output
    // has to be written here.
    std::fflush(stdout);
    if (g_hook && !g_in_hook) {
        g_in_hook = true; // a failure inside the hook must not call it again
        g_hook(g_hook_user, text);
    } else {
        // Standard error: standard output may carry a dump or other data.
        std::fputs(text, stderr);
    }
    std::fflush(stderr);
    std::_Exit(10);
}

} // namespace

void own_files_dir(const std::string& dir) {
    g_dir = dir.empty() ? "." : dir;
}
const std::string& own_files_dir() {
    return g_dir;
}
std::string own_file(const std::string& name) {
    // A directory that already ends in a slash gets no second one.
    if (!g_dir.empty() && g_dir.back() == '/') return g_dir + name;
    return g_dir + "/" + name;
}

std::string calendar_text(long seconds) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %s %02d %02d:%02d:%02d %4d%s", kDays[tm.tm_wday % 7],
                  kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  tm.tm_year + 1900, "\n");
    return buf;
}

void status_log(const std::string& message, int code) {
    std::string path = own_file("CTSTATUS.FCS");
    FILE* f = std::fopen(path.c_str(), "a");
    if (!f) log_failure(errno);
    std::string entry = calendar_text(static_cast<long>(std::time(nullptr)));
    char user[32];
    std::snprintf(user, sizeof user, " - User# %02d\t", 1);
    entry += user;
    entry += message;
    if (code != kNoCode) entry += ": " + std::to_string(code);
    entry += "\n";
    bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
    // Saved at once, because fclose may change errno.
    int err = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // EIO stands in when a short write left errno at 0.
    if (!ok) log_failure(err ? err : EIO);
}

void set_fatal_hook(FatalHook hook, void* user) {
    g_hook = hook;
    g_hook_user = user;
}

} // namespace gartling::store
