/*
 * Sorts the first argument into one CommandLine record, which the other functions only read.
 * CmdlineAnswer turns that record into output and an exit status, or lets the run go on, and
 * CmdlineDatabaseDir then takes the directory from it. At most one of usage, version, unknown and
 * has_dir is set.
 */
#include "app/cmdline.h"

#include "app/build_id.h"

#include <cstring>

CommandLine CmdlineParse(int argc, const char* const* argv) {
    CommandLine cl;
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return cl;
    const char* a = argv[1];
    if (std::strcmp(a, "/?") == 0 || std::strcmp(a, "-?") == 0 || std::strcmp(a, "-h") == 0 ||
        std::strcmp(a, "--help") == 0) {
        cl.usage = true;
        return cl;
    }
    if (std::strcmp(a, "--version") == 0) {
        cl.version = true;
        return cl;
    }
    // A lone "--" leaves an empty string, which the check below treats as no directory; "--
    // -daten" gives the directory "-daten".
    if (std::strcmp(a, "--") == 0) {
        a = argc > 2 && argv[2] ? argv[2] : "";
    } else if (a[0] == '-') {
        cl.unknown = a;
        return cl;
    }
    // An empty argument names no directory; taken literally it would become "/", the root.
    if (a[0] == '\0') return cl;
    cl.has_dir = true;
    cl.dir = a;
    return cl;
}

std::string CmdlineDatabaseDir(const CommandLine& cl) {
    if (!cl.has_dir || cl.dir.empty()) return {};
    // "db" becomes "db/", while "db/" and "/" stay as they are; back() needs the emptiness check
    // above.
    return cl.dir.back() == '/' ? cl.dir : cl.dir + '/';
}

const char* CmdlineUsage() {
    return "Aufruf:\n"
           "GARTLING [Datenbank-Verzeichnis]\n"
           "\n"
           "ohne Angabe des Datenbankverzeichnisses wird standardgemäß die\n"
           "Datenbank im Unterverzeichnis DATEN benutzt\n"
           "\n"
           "Bei Angabe des Verzeichnisses muß dieses bereits angelegt sein\n"
           "\n";
}

int CmdlinePrintUsage(std::FILE* out) {
    const char* text = CmdlineUsage();
    const std::size_t n = std::strlen(text);
    // Output is buffered, so a full disk may show only at the flush.
    if (std::fwrite(text, 1, n, out) != n || std::fflush(out) != 0) return -1;
    return 0;
}

std::string CmdlineVersion() {
    return std::string("GARTLING 1.0 (Build ") + kBuildId + ")\n";
}

int CmdlineAnswer(const CommandLine& cl, std::FILE* out, std::FILE* err) {
    if (cl.usage) {
        CmdlinePrintUsage(out);
        return 1;
    }
    if (cl.version) {
        const std::string v = CmdlineVersion();
        std::fwrite(v.data(), 1, v.size(), out);
        std::fflush(out);
        return 0;
    }
    // An unknown option is never empty, since it holds at least its "-".
    if (!cl.unknown.empty()) {
        std::fprintf(err, "Unbekannte Option: %s\n", cl.unknown.c_str());
        CmdlinePrintUsage(err);
        return 1;
    }
    return -1;
}
