// The outputs a print goes to: the print file (appended to), a printer device, or a printer
// command whose standard input is a pipe. Every descriptor is non-blocking and every write waits
// in poll with a limit, so nothing the output does can hold the program for good. SIGPIPE is
// ignored while a print writes to a command that has gone away; the write then fails with EPIPE.
#include "reports/print.h"

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPorts = 4;

long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// 0-3 for "LPT1" to "LPT4" in either case, else -1.
int PortIndex(const char* port) {
    if (!port || std::strlen(port) != 4) return -1;
    if (std::toupper(static_cast<unsigned char>(port[0])) != 'L' ||
        std::toupper(static_cast<unsigned char>(port[1])) != 'P' ||
        std::toupper(static_cast<unsigned char>(port[2])) != 'T')
        return -1;
    const int n = port[3] - '1';
    return n >= 0 && n < kPorts ? n : -1;
}

// The directory of PATH that holds an executable `name`, as a full path; "" when none does.
std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string dirs(path);
    std::size_t from = 0;
    while (from <= dirs.size()) {
        std::size_t colon = dirs.find(':', from);
        if (colon == std::string::npos) colon = dirs.size();
        // An empty entry of PATH is the working directory.
        std::string full = colon > from ? dirs.substr(from, colon - from) : std::string(1, '.');
        full += '/';
        full += name;
        struct stat st;
        if (stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(full.c_str(), X_OK) == 0)
            return full;
        from = colon + 1;
    }
    return {};
}

// Starts argv[0] (a full path) with its standard input on a new pipe and its output on
// /dev/null. The write end goes to out. 0, or -1 when the command cannot be started.
int StartCommand(const char* const* argv, PrintOutput* out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devnull < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    const long max_fd = sysconf(_SC_OPEN_MAX);
    const pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        setpgid(0, 0);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (dup2(fds[0], 0) < 0 || dup2(devnull, 1) < 0 || dup2(devnull, 2) < 0) _exit(127);
        // The database and the terminal stay the program's own.
        if (close_range(3, ~0U, 0) != 0)
            for (long fd = 3; fd < (max_fd > 0 && max_fd < 65536 ? max_fd : 65536); ++fd)
                close(static_cast<int>(fd));
        execv(argv[0], const_cast<char* const*>(argv));
        _exit(127);
    }
    close(fds[0]);
    close(devnull);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    setpgid(pid, pid); // also here, so the group exists whichever side runs first
    fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    out->fd = fds[1];
    out->child = pid;
    return 0;
}

// Waits up to ms for the command to end; its exit status, or -1 when it did not end in time.
int WaitChild(pid_t pid, int ms) {
    const long until = NowMs() + ms;
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (r < 0 && errno != EINTR) return 128;
        if (NowMs() >= until) return -1;
        poll(nullptr, 0, 10);
    }
}

// Ends a command (and what it started) that does not end by itself, and collects it.
void EndChild(pid_t pid) {
    kill(-pid, SIGTERM);
    if (WaitChild(pid, 500) >= 0) return;
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// SIGPIPE ignored for as long as an output is open.
struct sigaction g_saved_pipe {};
int g_pipe_users = 0;

void IgnorePipe() {
    if (g_pipe_users++ > 0) return;
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &g_saved_pipe);
}

void RestorePipe() {
    if (g_pipe_users == 0 || --g_pipe_users > 0) return;
    sigaction(SIGPIPE, &g_saved_pipe, nullptr);
}

} // namespace

int PrintOpenFile(const char* name, PrintOutput* out, int stall_ms) {
    *out = PrintOutput{};
    out->is_file = true;
    out->stall_ms = stall_ms;
    if (!name || !*name) return -1;
    // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
    const int fd =
        open(name, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) out->start = st.st_size;
    out->fd = fd;
    IgnorePipe();
    return 0;
}

int PrintOpenPort(const char* port, PrintOutput* out, int stall_ms) {
    *out = PrintOutput{};
    out->stall_ms = stall_ms;
    const int n = PortIndex(port);
    if (n < 0) return -1;
    const std::string var = "GARTLING_LPT" + std::to_string(n + 1);
    const char* command = std::getenv(var.c_str());
    if (command && *command) {
        const char* argv[] = {"/bin/sh", "-c", command, nullptr};
        if (StartCommand(argv, out) != 0) return -1;
        IgnorePipe();
        return 0;
    }
    for (const char* dir : {"/dev/usb/lp", "/dev/lp"}) {
        const std::string device = dir + std::to_string(n);
        struct stat st;
        if (stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        const int fd = open(device.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        out->fd = fd;
        IgnorePipe();
        return 0;
    }
    const std::string lp = FindOnPath("lp");
    if (lp.empty()) return -1;
    const char* argv[] = {lp.c_str(), nullptr};
    if (StartCommand(argv, out) != 0) return -1;
    IgnorePipe();
    return 0;
}

int PrintWrite(PrintOutput* out, std::string_view bytes) {
    if (out->fd < 0) return -1;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t w = write(out->fd, p, left);
        if (w > 0) {
            p += w;
            left -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        // Nothing taken: wait for room, but not for ever.
        pollfd pfd{out->fd, POLLOUT, 0};
        int r;
        do
            r = poll(&pfd, 1, out->stall_ms);
        while (r < 0 && errno == EINTR);
        if (r <= 0 || (pfd.revents & (POLLERR | POLLHUP | POLLNVAL))) return -1;
    }
    return 0;
}

int PrintClose(PrintOutput* out, bool failed) {
    int rc = 0;
    if (out->fd >= 0) {
        if (failed && out->start >= 0) {
            // A report the print file could not take whole is taken out again.
            if (ftruncate(out->fd, out->start) != 0) rc = -1;
        }
        if (close(out->fd) != 0 && !failed) rc = -1;
        out->fd = -1;
        RestorePipe();
    }
    if (out->child > 0) {
        const int status = failed ? -1 : WaitChild(out->child, out->stall_ms);
        if (status < 0) EndChild(out->child);
        if (status != 0) rc = -1;
        out->child = -1;
    }
    return rc;
}
