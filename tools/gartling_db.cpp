// gartling-db: the database utility beside the program, over the records layer and the store
// only (no screen). Each subcommand is one row of kSubcommands: name, argument synopsis,
// one-line help and the function that runs it.
//
// Exit statuses: 0 done or clean; 1 problems found, records skipped or a database error; 2
// unusable arguments, a missing database or a file that is not JSON. Messages go to standard
// error, records and reports to standard output. A progress line is drawn on standard error
// while it is a terminal.
//
// The extra data of gartling.ext (records/extra.h) is the kind "extra": a member of that name
// closes the JSON dump of every kind, and load puts it back after the records, whose numbers it
// refers to. It has no CSV form. Without gartling.ext every command works as it always did and
// none but a load of extra data creates the file.
//
// load writes every "added" line as soon as the record's transaction is committed, flushed, so
// the output of a load that was killed tells exactly what is in the database.
#include "records/database.h"
#include "records/database_dump.h"
#include "records/database_internal.h"
#include "records/extra.h"
#include "records/filesets.h"
#include "records/messages.h"
#include "records/paths.h"
#include "records/records.h"
#include "store/check.h"
#include "store/rebuild.h"
#include "store/store.h"
#include "store/txn.h"
#include "ui/resources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace st = gartling::store;

namespace {

constexpr int kExitOk = 0, kExitProblems = 1, kExitUsage = 2;

void Complain(const std::string& text) {
    std::fprintf(stderr, "gartling-db: %s\n", text.c_str());
}

// "dir/" for a directory argument ("" is the working directory).
std::string DirPrefix(const std::string& dir) {
    if (dir.empty()) return "./";
    return dir.back() == '/' ? dir : dir + "/";
}

bool IsDir(const std::string& p) {
    struct stat sb;
    return ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

bool Exists(const std::string& p) {
    struct stat sb;
    return ::stat(p.c_str(), &sb) == 0;
}

// The kind word of the extra data on the command line and its member in a dump.
constexpr const char* kExtraWord = "extra";

std::string KindNames() {
    std::string names;
    for (RecordLayout k : kDumpKinds) {
        if (!names.empty()) names += ", ";
        names += RecordLayoutInfoOf(k).name;
    }
    return names + ", " + kExtraWord;
}

// ---- progress --------------------------------------------------------------------------------

// One line on standard error, redrawn at most five times a second, only on a terminal.
struct Progress {
    bool shown = isatty(STDERR_FILENO) == 1;
    std::chrono::steady_clock::time_point last{};
    bool drawn = false;

    void Show(const std::string& text, bool force = false) {
        if (!shown) return;
        const auto now = std::chrono::steady_clock::now();
        if (!force && drawn && now - last < std::chrono::milliseconds(200)) return;
        last = now;
        drawn = true;
        std::fprintf(stderr, "\r\033[K%s", text.c_str());
        std::fflush(stderr);
    }
    void Done() {
        if (!shown || !drawn) return;
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
        drawn = false;
    }
};

// ---- the database layer without a screen -------------------------------------------------------

// The layer talks to the user through message boxes; here they become lines on standard error.
int BoxToStderr(int text_id, std::string_view text, int kind) {
    std::string shown(text);
    if (text_id != 0)
        if (const char* t = res_text(res_header, text_id)) shown = t;
    Complain(DumpUtf8(shown));
    return kind == kBoxYesNo ? kButtonNo : kButtonOk;
}
void StatusNowhere(int, std::string_view) {}
void WaitNowhere(int) {}
void WaitCloseNowhere() {}
constexpr MessageFunctions kToolMessages = {BoxToStderr, StatusNowhere, WaitNowhere,
                                            WaitCloseNowhere, nullptr};

// The fatal end of the layer: the database is closed, the text (if any) goes to standard error
// so that it never mixes with a dump on standard output.
void ToolExit(std::string_view text, int status) {
    if (DbIsOpen()) DbClose();
    if (!text.empty()) Complain(DumpUtf8(std::string(text)));
    std::fflush(stdout);
    std::exit(status == 255 ? kExitUsage : kExitProblems);
}

// Opens the existing database in dir through the layer (rebuild and identification check
// included); one to be written must be writable. False with a message when there is none.
bool OpenExisting(const std::string& dir, bool writing) {
    if (!IsDir(dir)) {
        Complain(dir + ": no such directory");
        return false;
    }
    const std::string prefix = DirPrefix(dir);
    if (PathFind(prefix, kNameDatabase).empty()) {
        Complain(dir + ": no database (create it with gartling-db create)");
        return false;
    }
    MessagesInstall(&kToolMessages);
    DbSetExit(ToolExit);
    DbInitialise();
    DbReadOnly(!writing); // a dump opens nothing for writing, so a read-only database dumps
    DbOpenPrefix(prefix, writing);
    return true;
}

// ---- create, check, rebuild ------------------------------------------------------------------

int CmdCreate(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    const std::string& dir = args[0];
    if (!IsDir(dir) && ::mkdir(dir.c_str(), 0755) != 0) {
        Complain("cannot create directory " + dir + ": " + std::strerror(errno));
        return kExitUsage;
    }
    const std::string prefix = DirPrefix(dir);
    st::Store s;
    int r = st::initialise(s);
    if (r == 0) r = CreateDatabaseFiles(s, prefix, nullptr, nullptr);
    if (r == 0) r = st::shutdown(s);
    if (r) {
        Complain("cannot create " + ContainerPath(prefix) + ": error " + std::to_string(r) +
                 " in file " + std::to_string(s.last_file) + " (" + st::error_text(r) + ")");
        return r == st::kErrExists ? kExitUsage : kExitProblems;
    }
    std::printf("%s: database created\n", ContainerPath(prefix).c_str());
    return kExitOk;
}

// The store's structure check of one file, reported; the number of problems, or -1 when the
// file cannot be checked at all.
int CheckStructure(const std::string& path) {
    st::CheckResult res;
    const int r = st::check_file(path, &res);
    if (r) {
        Complain(path + ": cannot be checked: error " + std::to_string(r) + " (" +
                 st::error_text(r) + ")");
        return -1;
    }
    for (const std::string& p : res.problems)
        std::printf("%s\n", p.c_str());
    for (const std::string& l : res.lines)
        std::printf("%s\n", l.c_str());
    std::printf("%s: %d members, %llu records, %llu keys, %llu resources, %zu problems\n",
                path.c_str(), res.members, static_cast<unsigned long long>(res.records),
                static_cast<unsigned long long>(res.keys),
                static_cast<unsigned long long>(res.resources), res.problems.size());
    return static_cast<int>(res.problems.size());
}

// A database (its directory or its gartling.dat) is checked with its side container: the
// structure of both, then, when both are sound, the extra records against their owners. A
// stand-alone file is checked alone.
int CmdCheck(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    std::string path = args[0];
    std::string dir;
    if (IsDir(path)) {
        dir = path;
        path = ContainerPath(DirPrefix(path));
    } else if (const std::size_t slash = path.rfind('/');
               path.substr(slash == std::string::npos ? 0 : slash + 1) == kNameDatabase) {
        dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    }
    int problems = CheckStructure(path);
    if (problems < 0) return kExitUsage;
    const std::string extra = dir.empty() ? "" : ExtraContainerPath(DirPrefix(dir));
    if (extra.empty() || !Exists(extra)) return problems == 0 ? kExitOk : kExitProblems;
    // A side container that cannot even be checked is a problem of the database, not of the
    // arguments.
    if (CheckStructure(extra) != 0 || problems != 0) return kExitProblems;
    if (!OpenExisting(dir, false)) return kExitUsage;
    std::vector<std::string> found;
    ExtraCheck(&found);
    DbClose();
    for (const std::string& p : found)
        std::printf("%s: %s\n", extra.c_str(), p.c_str());
    std::printf("%s: extra records checked against their owners, %zu problems\n", extra.c_str(),
                found.size());
    return found.empty() ? kExitOk : kExitProblems;
}

// The rebuild's own lines go to standard output as before; the progress line shows the set.
struct RebuildRun {
    Progress progress;
    int file = 0;
};

void RebuildProgress(void* user, const std::string& text) {
    auto* run = static_cast<RebuildRun*>(user);
    run->progress.Done();
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    run->progress.Show("rebuilding file " + std::to_string(run->file) + " ...", true);
}

// Rebuilds every member set of a database; the store's own files (status log, logs) live in
// the working directory as for the program, and recovery runs first.
int CmdRebuild(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    const std::string prefix = DirPrefix(args[0]);
    const std::string container = ContainerPath(prefix);
    st::Store s;
    int r = st::initialise(s);
    if (r) {
        Complain("initialisation failed: error " + std::to_string(r) + " (" + st::error_text(r) +
                 ")");
        return kExitProblems;
    }
    if ((r = st::open_container(s, kFileContainer, container, kContainerModeBits))) {
        Complain(container + ": cannot be opened: error " + std::to_string(r) + " (" +
                 st::error_text(r) + ")");
        return kExitUsage;
    }
    int failed = 0;
    RebuildRun run;
    st::RebuildOptions opt;
    opt.progress = RebuildProgress;
    opt.user = &run;
    for (int file : kMemberSetOrder) {
        run.file = file;
        run.progress.Show("rebuilding file " + std::to_string(file) + " ...", true);
        st::RebuildReport rep;
        r = st::rebuild_set(s, MemberSet(file, prefix), ".dat", ".idx", &opt, &rep);
        if (r) {
            run.progress.Done();
            Complain("rebuild of file " + std::to_string(file) + " failed: error " +
                     std::to_string(r) + " (" + st::error_text(r) + ")");
            failed++;
        }
    }
    run.progress.Done();
    if ((r = st::shutdown(s)) && !failed) {
        Complain("closing failed: error " + std::to_string(r) + " (" + st::error_text(r) + ")");
        failed++;
    }
    // Each set's rebuild checked what it built; the tool reports success only when the whole
    // database then passes the full check as well.
    if (!failed) {
        st::CheckResult res;
        r = st::check_file(container, &res);
        if (r || !res.problems.empty()) {
            for (const std::string& p : res.problems)
                std::printf("%s\n", p.c_str());
            Complain(container + ": " + (r ? "cannot be checked after the rebuild: error " +
                                                     std::to_string(r)
                                               : std::to_string(res.problems.size()) +
                                                     " structure problems remain after the rebuild"));
            failed++;
        }
    }
    return failed ? kExitProblems : kExitOk;
}

// ---- options ---------------------------------------------------------------------------------

// Splits the arguments into plain ones and the options named, each with its value ("--out DIR"
// or "--out=DIR"). False, with a message, for an option not named or one without its value.
bool SplitArgs(const std::vector<std::string>& args, std::initializer_list<std::string> names,
               std::vector<std::string>* plain, std::map<std::string, std::string>* options) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() < 2 || a[0] != '-') {
            plain->push_back(a);
            continue;
        }
        const std::size_t eq = a.find('=');
        const std::string name = a.substr(0, eq);
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            Complain("unknown option " + a);
            return false;
        }
        if (eq != std::string::npos) {
            (*options)[name] = a.substr(eq + 1);
        } else if (i + 1 < args.size()) {
            (*options)[name] = args[++i];
        } else {
            Complain(name + " needs a value");
            return false;
        }
    }
    return true;
}

// ---- dump ------------------------------------------------------------------------------------

bool WriteAll(std::FILE* f, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), f) == text.size();
}

int CmdDump(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    std::map<std::string, std::string> options;
    if (!SplitArgs(args, {"--format", "--out"}, &plain, &options)) return kExitUsage;
    DumpFormat format = DumpFormat::json;
    if (const auto f = options.find("--format"); f != options.end()) {
        if (f->second == "csv") {
            format = DumpFormat::csv;
        } else if (f->second != "json") {
            Complain("unknown format " + f->second + " (json or csv)");
            return kExitUsage;
        }
    }
    const std::string out_dir = options["--out"];
    if (plain.empty() || plain.size() > 2) return kExitUsage;
    RecordLayout kind = RecordLayout::none;
    const bool extra_only = plain.size() == 2 && plain[1] == kExtraWord;
    if (extra_only && format == DumpFormat::csv) {
        Complain("extra data dumps as JSON only");
        return kExitUsage;
    }
    if (plain.size() == 2 && !extra_only) {
        kind = DumpKindNamed(plain[1]);
        if (kind == RecordLayout::none) {
            Complain("unknown kind " + plain[1] + " (kinds: " + KindNames() + ")");
            return kExitUsage;
        }
    }
    if (!out_dir.empty() && !IsDir(out_dir)) {
        Complain(out_dir + ": no such directory");
        return kExitUsage;
    }
    if (!OpenExisting(plain[0], false)) return kExitUsage;

    Progress progress;
    std::size_t records = 0;
    std::FILE* target = stdout;
    std::string target_name = "standard output";
    bool failed = false;
    // The end of a JSON dump of every kind ("\n}\n") is held back until it is known whether
    // the extra data goes in before it.
    std::string held;
    auto write = [&](const std::string& text) {
        if (!failed && !WriteAll(target, text)) failed = true;
    };
    DumpOutput output;
    output.drain = [&](std::string& text) {
        held += text;
        text.clear();
        if (held.size() > 3) {
            write(held.substr(0, held.size() - 3));
            held.erase(0, held.size() - 3);
        }
    };
    // The extra data as the member closing a dump of every kind.
    auto close_with_extra = [&] {
        const bool with_extra = format == DumpFormat::json && kind == RecordLayout::none &&
                                ExtraIsOpen() && held == "\n}\n";
        if (with_extra) {
            std::string member = ExtraDumpJson();
            member.pop_back();
            std::string indented;
            for (char c : member)
                indented += c == '\n' ? std::string("\n  ") : std::string(1, c);
            held = ",\n  \"" + std::string(kExtraWord) + "\": " + indented + "\n}\n";
        }
        write(held);
        held.clear();
    };
    output.record = [&](RecordLayout k) {
        ++records;
        if (progress.shown)
            progress.Show("dump: " + std::string(RecordLayoutInfoOf(k).name) + ", " +
                      std::to_string(records) + " records");
    };
    // The extra data as the file extra.json of the --out directory.
    auto write_extra_file = [&] {
        target_name = DirPrefix(out_dir) + kExtraWord + ".json";
        target = std::fopen(target_name.c_str(), "wb");
        if (!target) {
            failed = true;
        } else {
            write(ExtraDumpJson());
            if (std::fclose(target) != 0) failed = true;
        }
        target = stdout;
    };
    if (extra_only && out_dir.empty()) {
        write(ExtraDumpJson());
    } else if (extra_only) {
        write_extra_file();
    } else if (out_dir.empty()) {
        DumpDatabase(kind, format, output);
        close_with_extra();
    } else {
        // One file per kind in the directory, each a dump of that kind alone.
        const char* ext = format == DumpFormat::csv ? ".csv" : ".json";
        for (RecordLayout k : kDumpKinds) {
            if (kind != RecordLayout::none && k != kind) continue;
            target_name = DirPrefix(out_dir) + RecordLayoutInfoOf(k).name + ext;
            target = std::fopen(target_name.c_str(), "wb");
            if (!target) {
                failed = true;
                break;
            }
            DumpDatabase(k, format, output);
            write(held);
            held.clear();
            if (std::fclose(target) != 0) failed = true;
            target = stdout;
            if (failed) break;
        }
        // The extra data, when there is a side container, as a file of its own.
        if (!failed && kind == RecordLayout::none && format == DumpFormat::json &&
            ExtraIsOpen())
            write_extra_file();
    }
    progress.Done();
    // A side container that cannot be read was named when the database opened; the dump
    // lacks its data.
    const bool extra_missing = ExtraIsDamaged();
    DbClose();
    if (failed || std::fflush(stdout) != 0) {
        Complain("cannot write the dump to " + target_name + ": " + std::strerror(errno));
        return kExitProblems;
    }
    return extra_missing ? kExitProblems : kExitOk;
}

// ---- load ------------------------------------------------------------------------------------

// The file as a path load can read twice: itself, or standard input spooled to a temporary file
// (the whole file is checked before anything is written).
struct Input {
    std::string path;
    bool spooled = false;
    ~Input() {
        if (spooled) std::remove(path.c_str());
    }
};

bool SpoolStdin(Input& in) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp && *tmp ? tmp : "/tmp") + "/gartling-db-load.XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return false;
    in.path = name;
    in.spooled = true;
    std::FILE* f = fdopen(fd, "wb");
    if (!f) {
        close(fd);
        return false;
    }
    char buf[65536];
    std::size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0)
        ok = ok && std::fwrite(buf, 1, n, f) == n;
    ok = ok && !std::ferror(stdin);
    return std::fclose(f) == 0 && ok;
}

// A CSV dump or anything else that does not open like JSON is named as such.
bool LooksLikeJson(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return true; // the reader reports it
    int c;
    int at = 0;
    while ((c = std::fgetc(f)) != EOF) {
        if (at < 3 && (c == 0xEF || c == 0xBB || c == 0xBF)) { // byte-order mark
            ++at;
            continue;
        }
        ++at;
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
    }
    std::fclose(f);
    return c == EOF || c == '[' || c == '{';
}

// The text of the document's member "extra" in a file already known to be JSON, found by
// reading along without keeping anything else, and where it begins. False when there is none.
bool FindExtraMember(const std::string& path, std::string* text, std::size_t* line,
                     std::size_t* column) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    int depth = 0;
    std::size_t at_line = 1, at_column = 0;
    std::string last_string;       // the last string closed at depth 1
    bool key_pending = false;      // that string was followed by ':'
    bool capturing = false;
    int capture_depth = 0;
    bool found = false;
    int c;
    auto step = [&](int ch) {
        if (ch == '\n') {
            ++at_line;
            at_column = 0;
        } else {
            ++at_column;
        }
        if (capturing) *text += static_cast<char>(ch);
    };
    while (!found && (c = std::fgetc(f)) != EOF) {
        if (c == '"') {
            step(c);
            std::string s;
            bool escaped = false;
            while ((c = std::fgetc(f)) != EOF) {
                step(c);
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    break;
                }
                s += static_cast<char>(c);
            }
            if (depth == 1 && !capturing) last_string = std::move(s);
            key_pending = false;
            continue;
        }
        if (depth == 1 && !capturing && c == ':') {
            key_pending = true;
            step(c);
            continue;
        }
        const bool blank = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (depth == 1 && !capturing && key_pending && !blank) {
            key_pending = false;
            if (last_string == kExtraWord) {
                capturing = true;
                capture_depth = depth;
                *line = at_line;
                *column = at_column + 1;
            }
        }
        step(c);
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
            if (capturing && depth == capture_depth) found = true;
        } else if (capturing && depth == capture_depth && (c == ',' || blank)) {
            // A scalar value ends here (the shape check names it as not an object).
            text->pop_back();
            found = true;
        }
    }
    std::fclose(f);
    return capturing;
}

// The extra data of a load: the member "extra" of a dump of every kind, or for the kind "extra"
// also the whole document (a dump of it alone). Parsed with the positions of the file. False,
// with *error, for a document of another shape.
bool ReadExtra(const std::string& path, bool whole, JsonValue* extra, bool* any,
               JsonError* error) {
    *any = false;
    std::string text;
    std::size_t line = 1, column = 1;
    const bool member = FindExtraMember(path, &text, &line, &column);
    if (!member && whole) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            *error = {0, 0, std::string("cannot be read: ") + std::strerror(errno)};
            return false;
        }
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            text.append(buf, n);
        std::fclose(f);
    } else if (!member) {
        *extra = JsonValue{};
        extra->type = JsonValue::object;
        return true;
    }
    // Padded to where the member stands, so that the parser counts the file's lines.
    const std::string padded = std::string(line - 1, '\n') + std::string(column - 1, ' ') + text;
    if (!JsonParse(padded, extra, error)) return false;
    if (extra->type != JsonValue::object) {
        *error = {extra->line, extra->column, "expected an object of extra data"};
        return false;
    }
    for (const JsonMember& m : extra->members)
        if (m.value.type != JsonValue::array || !m.value.items.empty()) *any = true;
    return true;
}

int CmdLoad(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    std::map<std::string, std::string> options;
    if (!SplitArgs(args, {"--batch"}, &plain, &options)) return kExitUsage;
    long batch = 1;
    if (const auto b = options.find("--batch"); b != options.end()) {
        const std::string& value = b->second;
        char* end = nullptr;
        errno = 0;
        batch = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || errno != 0 || batch < 1 || batch > 1000000) {
            Complain("--batch takes a number of records from 1 to 1000000, not " + value);
            return kExitUsage;
        }
    }
    if (plain.size() != 3) return kExitUsage;
    const std::string& file = plain[2];
    std::vector<RecordLayout> kinds;
    const bool all = plain[1] == "all", extra_only = plain[1] == kExtraWord;
    if (all) {
        kinds.assign(std::begin(kDumpKinds), std::end(kDumpKinds));
    } else if (!extra_only) {
        const RecordLayout k = DumpKindNamed(plain[1]);
        if (k == RecordLayout::none) {
            Complain("unknown kind " + plain[1] + " (kinds: " + KindNames() + ", all)");
            return kExitUsage;
        }
        kinds.push_back(k);
    }
    Input in;
    if (file == "-") {
        if (!SpoolStdin(in)) {
            Complain("standard input cannot be read: " + std::string(std::strerror(errno)));
            return kExitUsage;
        }
    } else {
        in.path = file;
    }
    if (!LooksLikeJson(in.path)) {
        Complain(file + ": load takes the JSON form of a dump (gartling-db dump DIR), not CSV "
                        "or other text");
        return kExitUsage;
    }
    // The shape of the whole file is checked before anything is written, so that a file of the
    // wrong shape changes nothing.
    JsonError error;
    auto refuse = [&] {
        if (error.line == 0)
            Complain(file + ": " + error.message);
        else
            Complain(file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
                     ": " + error.message);
        return kExitUsage;
    };
    // (For the kind extra alone no kinds are given: the reading checks the JSON only.)
    if (!LoadJsonFile(in.path, kinds, LoadEach{}, &error)) return refuse();
    JsonValue extra;
    bool any_extra = false;
    if ((all || extra_only) && !ReadExtra(in.path, extra_only, &extra, &any_extra, &error))
        return refuse();
    if (!OpenExisting(plain[0], true)) return kExitUsage;

    Progress progress;
    std::size_t added = 0, skipped = 0, read = 0;
    std::string pending; // the lines of the open transaction
    long pending_records = 0;
    bool open = false;
    auto commit = [&] {
        if (!open) return;
        TxCommit();
        open = false;
        std::fwrite(pending.data(), 1, pending.size(), stdout);
        std::fflush(stdout);
        added += static_cast<std::size_t>(pending_records);
        pending.clear();
        pending_records = 0;
    };
    const LoadEach each = [&](LoadItem& item) {
        ++read;
        const char* kind_name = RecordLayoutInfoOf(item.record.kind).name;
        std::string why = item.error;
        if (why.empty()) why = LoadConflict(item.record);
        std::int32_t number = 0;
        if (why.empty()) {
            if (!open) TxBegin();
            open = true;
            const int rc = LoadAddInTransaction(item.record, &number);
            if (rc == kRecTextTooLong)
                why = "a text is too long";
            else if (rc != kDbOk)
                why = "refused by the database layer (" + std::to_string(rc) + ")";
        }
        if (!why.empty()) {
            progress.Done();
            std::fprintf(stderr, "gartling-db: %s:%zu:%zu: %s record skipped: %s\n", file.c_str(),
                         item.line, item.column, kind_name, why.c_str());
            ++skipped;
        } else {
            const std::string name = item.record.Name();
            pending += "added ";
            pending += kind_name;
            pending += ' ';
            pending += std::to_string(number);
            if (!name.empty()) pending += " \"" + DumpUtf8(name) + "\"";
            pending += '\n';
            if (++pending_records >= batch) commit();
        }
        if (progress.shown)
            progress.Show("load: " + std::to_string(read) + " records read, " +
                          std::to_string(added + static_cast<std::size_t>(pending_records)) +
                          " added");
        return true;
    };
    if (!extra_only && !LoadJsonFile(in.path, kinds, each, &error)) {
        // The file changed between the two readings.
        commit();
        progress.Done();
        Complain(file + ":" + std::to_string(error.line) + ":" + std::to_string(error.column) +
                 ": " + error.message);
        DbClose();
        return kExitProblems;
    }
    commit();
    // The extra data after the records it belongs to, one record at a time through the same
    // batches. The side container is made first, outside any transaction, and only for data.
    if (any_extra && ExtraPrepare() != kDbOk) {
        progress.Done();
        Complain(file + ": the extra data cannot be stored (" + kExtraContainerName +
                 " is damaged)");
        for (const JsonMember& m : extra.members)
            skipped += m.value.type == JsonValue::array ? m.value.items.size() : 1;
        any_extra = false;
    }
    if (!any_extra) extra.members.clear();
    for (const JsonMember& m : extra.members) {
        std::uint16_t kind = 0;
        bool known = false;
        for (std::uint16_t k : kExtraKinds)
            if (m.name == ExtraKindName(k)) {
                kind = k;
                known = true;
            }
        auto skip = [&](const JsonValue& at, const std::string& why) {
            progress.Done();
            std::fprintf(stderr, "gartling-db: %s:%zu:%zu: extra %s record skipped: %s\n",
                         file.c_str(), at.line, at.column, m.name.c_str(), why.c_str());
            ++skipped;
        };
        if (!known || m.value.type != JsonValue::array) {
            skip(m.value, known ? "expected an array" : "unknown kind of extra data");
            continue;
        }
        for (const JsonValue& item : m.value.items) {
            ++read;
            long long owner = kind == kExtraSettings ? 0 : -1;
            if (const JsonValue* o = item.type == JsonValue::object ? item.Member("owner") : nullptr;
                o && o->type == JsonValue::number) {
                char* end = nullptr;
                owner = std::strtoll(o->text.c_str(), &end, 10);
                if (*end != '\0' || owner < INT32_MIN || owner > INT32_MAX) owner = -1;
            }
            if (item.type == JsonValue::object &&
                !ExtraOwnerExists(kind, static_cast<std::int32_t>(owner))) {
                skip(item, "its record is missing");
                continue;
            }
            JsonValue one;
            one.type = JsonValue::object;
            JsonValue list;
            list.type = JsonValue::array;
            list.items.push_back(item);
            one.members.push_back(JsonMember{m.name, std::move(list)});
            if (!open) TxBegin();
            open = true;
            std::vector<std::string> errors;
            if (ExtraLoadJson(one, &errors) != 1) {
                std::string why = errors.empty() ? "cannot be stored" : errors.front();
                // "extra KIND at line N: why" names the place the line already gives.
                if (const std::size_t colon = why.find(": "); colon != std::string::npos)
                    why.erase(0, colon + 2);
                skip(item, why);
                continue;
            }
            pending += "added extra " + m.name + ' ' + std::to_string(owner) + '\n';
            if (++pending_records >= batch) commit();
        }
    }
    commit();
    progress.Done();
    const int rc = DbClose();
    std::fflush(stdout);
    std::fprintf(stderr, "gartling-db: %zu records added, %zu skipped\n", added, skipped);
    return skipped == 0 && rc == 0 ? kExitOk : kExitProblems;
}

// ---- the command line --------------------------------------------------------------------------

struct Subcommand {
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

const Subcommand kSubcommands[] = {
    {"create", "DIR", "create an empty database in DIR as the program's first start does",
     CmdCreate},
    {"check", "PATH",
     "check a database directory (with its extra data in gartling.ext) or a stand-alone file",
     CmdCheck},
    {"rebuild", "DIR", "rebuild every member set of the database in DIR", CmdRebuild},
    {"dump", "DIR [KIND] [--format json|csv] [--out DIR]",
     "write the records of one kind or of all, decoded, in number order (--out: one file per "
     "kind in DIR); the extra data of gartling.ext is the kind extra, JSON only",
     CmdDump},
    {"load", "DIR KIND FILE [--batch N]",
     "add the records of a JSON dump (FILE - : standard input), keeping their numbers, then "
     "its extra data; N records per transaction (1)",
     CmdLoad},
};

void Usage(std::FILE* out) {
    std::fprintf(out, "usage: gartling-db COMMAND ARGS\n");
    for (const Subcommand& c : kSubcommands)
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.synopsis, c.help);
    std::fprintf(out, "KIND is one of %s; load also takes all.\n", KindNames().c_str());
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        Usage(stderr);
        return kExitUsage;
    }
    const std::string name = argv[1];
    if (name == "-h" || name == "--help") {
        Usage(stdout);
        return kExitOk;
    }
    for (const Subcommand& c : kSubcommands) {
        if (name != c.name) continue;
        const std::vector<std::string> args(argv + 2, argv + argc);
        const int r = c.run(args);
        if (r == kExitUsage && args.size() != 1)
            std::fprintf(stderr, "usage: gartling-db %s %s\n", c.name, c.synopsis);
        return r;
    }
    Complain("unknown command " + name);
    Usage(stderr);
    return kExitUsage;
}
