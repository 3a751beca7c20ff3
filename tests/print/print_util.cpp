// The helpers of print_util.h.
#include "print_util.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// The working directory belongs to the whole process, so it is remembered before the change.
// mkdtemp replaces the X's in tmpl itself, which is why path is taken from it afterwards.
PrintDir::PrintDir() {
    before_ = fs::current_path();
    std::string tmpl = (fs::temp_directory_path() / "gartling-print-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "mkdtemp";
    path = tmpl;
    fs::current_path(path);
}

// Leaves the directory before deleting it. The error_code form keeps a failed deletion from
// throwing out of the destructor.
PrintDir::~PrintDir() {
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(path, ec);
}

void PrintDir::InstallPrologue() const {
    WriteFile(path / "Header.ps", InstalledPrologue());
}

std::vector<std::string> NumberedLines(int n) {
    std::vector<std::string> lines;
    for (int i = 1; i <= n; ++i)
        lines.push_back("Zeile " + std::to_string(i));
    return lines;
}

// Binary, so CR LF and form feeds arrive unchanged. A file that cannot be opened reads as an empty
// text.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces an existing file. The temporary stream closes at the end of the statement, so the bytes
// can be read back at once.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// "a\fb" gives "a" and "b", "a\f" gives just "a", and an empty print gives no pages.
std::vector<std::string> TextPages(const std::string& print) {
    std::vector<std::string> pages;
    std::size_t at = 0;
    while (at < print.size()) {
        const std::size_t ff = print.find('\f', at);
        if (ff == std::string::npos) {
            pages.push_back(print.substr(at));
            break;
        }
        pages.push_back(print.substr(at, ff - at));
        at = ff + 1;
    }
    return pages;
}

// The first empty line ends the header: "Seite 1\r\n\r\nZeile 1\r\n" gives "Zeile 1". Without an
// empty line the result is empty.
std::vector<std::string> PageLines(const std::string& page) {
    std::vector<std::string> lines;
    const std::size_t body = page.find("\r\n\r\n");
    if (body == std::string::npos) return lines;
    std::size_t at = body + 4;
    while (at < page.size()) {
        const std::size_t end = page.find("\r\n", at);
        if (end == std::string::npos) {
            // The mark makes a comparison fail when the last line lacks its CR LF.
            lines.push_back(page.substr(at) + "<no line end>");
            break;
        }
        lines.push_back(page.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

std::string InstalledPrologue() {
    return ReadFile(fs::path(GARTLING_SOURCE_DIR) / "data" / "Header.ps");
}

// The shell returns a nonzero status when it finds no gs.
bool HaveGhostscript() {
    return std::system("gs -v >/dev/null 2>&1") == 0;
}

// extra goes into the command unquoted, so it can carry several options. The messages are
// collected in a log beside the output file. The result is -1 when the command did not exit
// normally.
int Ghostscript(const fs::path& ps, const std::string& device, const fs::path& out,
                std::string* messages, const std::string& extra) {
    const fs::path log = out.string() + ".log";
    const std::string cmd = "gs -q -dNOPAUSE -dBATCH -dSAFER -sPAPERSIZE=a4 " + extra +
                            " -sDEVICE=" + device + " -sOutputFile='" + out.string() + "' '" +
                            ps.string() + "' >'" + log.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    if (messages) *messages = ReadFile(log);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
