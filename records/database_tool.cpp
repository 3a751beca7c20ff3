/*
 * Checks the command line first, then opens an existing database through the layer, and only then
 * reads or adds records. Dump and load share OpenExisting, which sends message boxes and fatal
 * ends to standard error, so standard output carries only the dump or the lines about added
 * records. Dump switches the layer to read-only before that open; load parses its whole input
 * before it. A fatal error inside the layer does not come back as a return value: ToolExit closes
 * the database and ends the process.
 */
#include "records/database_tool.h"

#include "records/messages.h"
#include "records/paths.h"
#include "records/database.h"
#include "records/database_dump.h"
#include "records/database_internal.h"
#include "ui/resources.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// kExitUsage also covers a missing database and unreadable input; kExitProblems is for runs that
// got past those checks.
constexpr int kExitOk = 0, kExitProblems = 1, kExitUsage = 2;

// The layer talks to the user through message boxes; here they become lines on standard error.
int BoxToStderr(int text_id, std::string_view text, int kind) {
    std::string shown(text);
    // A table text wins over the passed one; when the table has no such text, the passed one is
    // shown.
    if (text_id != 0)
        if (const char* t = res_text(res_header, text_id)) shown = t;
    std::fprintf(stderr, "gartling-db: %s\n", DumpUtf8(shown).c_str());
    // Nobody can answer here, so a yes/no question gets No. The layer's question whether to create
    // a missing database is thereby declined.
    return kind == kBoxYesNo ? kButtonNo : kButtonOk;
}
void StatusNowhere(int, std::string_view) {}
void WaitNowhere(int) {}
void WaitCloseNowhere() {}
constexpr MessageFunctions kToolMessages = {BoxToStderr, StatusNowhere, WaitNowhere,
                                            WaitCloseNowhere};

// The fatal end of the layer: the database is closed, the text (if any) goes to standard error
// so that it never mixes with a dump on standard output.
void ToolExit(std::string_view text, int status) {
    // A fatal end can come before the open has finished, so the close depends on the state.
    if (DbIsOpen()) DbClose();
    if (!text.empty())
        std::fprintf(stderr, "gartling-db: %s\n", DumpUtf8(std::string(text)).c_str());
    std::fflush(stdout);
    // Status 255 is the layer's refusal to create a database and counts as a missing one, giving
    // 2. Every other status becomes 1.
    std::exit(status == 255 ? kExitUsage : kExitProblems);
}

std::string Prefix(std::string dir) {
    // Has to come before back(), which is undefined on an empty string. An empty name gives "./",
    // "data" gives "data/", and "data/" stays as it is.
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

// Opens the existing database in dir through the layer (rebuild and identification check
// included). False with a message when there is none.
bool OpenExisting(const std::string& dir) {
    struct stat sb;
    if (::stat(dir.c_str(), &sb) != 0 || !S_ISDIR(sb.st_mode)) {
        std::fprintf(stderr, "gartling-db: %s: no such directory\n", dir.c_str());
        return false;
    }
    std::string prefix = Prefix(dir);
    // Looking for the container here gives a missing database its own message, before DbOpenPrefix
    // would come to ask about creating one.
    if (PathFind(prefix, kNameDatabase).empty()) {
        std::fprintf(stderr, "gartling-db: %s: no database (create it with gartling-db create)\n",
                     dir.c_str());
        return false;
    }
    // Both functions must be installed before the first call that can fail. Otherwise a fatal end
    // would go through the layer's default exit, which writes its text to standard output.
    MessagesInstall(&kToolMessages);
    DbSetExit(ToolExit);
    DbInitialise();
    DbOpenPrefix(prefix);
    return true;
}

bool ReadWhole(const std::string& path, std::string* out) {
    FILE* f = path == "-" ? stdin : std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out->append(buf, n);
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart,
    // and it must be asked before the file is closed.
    bool ok = !std::ferror(f);
    if (f != stdin) std::fclose(f);
    return ok;
}

void KindsHelp() {
    std::fprintf(stderr, "gartling-db: kinds are plots, crops, groups, fertilisers, agents, "
                         "measures\n");
}

} // namespace

int DbToolDump(const std::vector<std::string>& args) {
    std::vector<std::string> plain;
    DumpFormat format = DumpFormat::json;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string a = args[i];
        std::string value;
        if (a == "--format") {
            if (i + 1 >= args.size()) return kExitUsage;
            value = args[++i];
        } else if (a.rfind("--format=", 0) == 0) {
            // The prefix "--format=" is nine characters long, so "--format=csv" leaves "csv".
            value = a.substr(9);
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "gartling-db: unknown option %s\n", a.c_str());
            return kExitUsage;
        } else {
            plain.push_back(a);
            continue;
        }
        if (value == "json") {
            format = DumpFormat::json;
        } else if (value == "csv") {
            format = DumpFormat::csv;
        } else {
            std::fprintf(stderr, "gartling-db: unknown format %s (json or csv)\n", value.c_str());
            return kExitUsage;
        }
    }
    if (plain.empty() || plain.size() > 2) return kExitUsage;
    // The value none stays when no kind was named and asks DumpDatabase for all kinds.
    RecordLayout kind = RecordLayout::none;
    if (plain.size() == 2) {
        kind = DumpKindNamed(plain[1]);
        if (kind == RecordLayout::none) {
            std::fprintf(stderr, "gartling-db: unknown kind %s\n", plain[1].c_str());
            KindsHelp();
            return kExitUsage;
        }
    }
    // Must come before OpenExisting, because the mode applies to files opened from now on.
    DbReadOnly(true);
    if (!OpenExisting(plain[0])) return kExitUsage;
    // The dump is collected in memory and the database closed before anything is written. A fatal
    // error halfway therefore leaves standard output empty, and a slow reader does not keep the
    // database open.
    std::string out;
    DumpDatabase(out, kind, format);
    DbClose();
    // The flush is checked too: fwrite may only fill the buffer, and a full disk then shows up at
    // the flush.
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "gartling-db: cannot write the dump: %s\n", std::strerror(errno));
        return kExitProblems;
    }
    return kExitOk;
}

int DbToolLoad(const std::vector<std::string>& args) {
    if (args.size() != 3) return kExitUsage;
    const std::string& file = args[2];
    std::vector<RecordLayout> kinds;
    if (args[1] == "all") {
        kinds.assign(std::begin(kDumpKinds), std::end(kDumpKinds));
    } else {
        RecordLayout k = DumpKindNamed(args[1]);
        if (k == RecordLayout::none) {
            std::fprintf(stderr, "gartling-db: unknown kind %s\n", args[1].c_str());
            KindsHelp();
            return kExitUsage;
        }
        kinds.push_back(k);
    }
    std::string text;
    if (!ReadWhole(file, &text)) {
        std::fprintf(stderr, "gartling-db: %s: cannot be read: %s\n", file.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    JsonValue doc;
    JsonError error;
    if (!JsonParse(text, &doc, &error)) {
        std::fprintf(stderr, "gartling-db: %s:%zu:%zu: %s\n", file.c_str(), error.line,
                     error.column, error.message.c_str());
        return kExitUsage;
    }
    // The shape of the whole file is checked before anything is written, so that a file of the
    // wrong shape changes nothing.
    for (RecordLayout kind : kinds) {
        if (!RecordListOf(doc, kind, &error)) {
            std::fprintf(stderr, "gartling-db: %s:%zu:%zu: %s\n", file.c_str(), error.line,
                         error.column, error.message.c_str());
            return kExitUsage;
        }
    }
    if (!OpenExisting(args[0])) return kExitUsage;
    std::size_t added = 0, skipped = 0;
    for (RecordLayout kind : kinds) {
        const char* kind_name = RecordLayoutInfoOf(kind).name;
        std::vector<LoadItem> items;
        RecordsFromJson(doc, kind, &items, &error);
        for (const LoadItem& item : items) {
            // The first reason found wins: a conversion error, then a conflict, then a refused
            // add. The conflict check runs just before each add, so it comes after the earlier
            // records of the same file were added.
            std::string why = item.error;
            if (why.empty()) why = LoadConflict(item.record);
            std::int32_t number = 0;
            if (why.empty()) {
                int rc = LoadAdd(item.record, &number);
                if (rc == kRecTextTooLong)
                    why = "a text is too long";
                else if (rc != kDbOk)
                    why = "refused by the database layer (" + std::to_string(rc) + ")";
            }
            if (!why.empty()) {
                std::fprintf(stderr, "gartling-db: %s:%zu:%zu: %s record skipped: %s\n",
                             file.c_str(), item.line, item.column, kind_name, why.c_str());
                ++skipped;
                continue;
            }
            std::string name = item.record.Name();
            if (name.empty())
                std::printf("added %s %d\n", kind_name, number);
            else
                std::printf("added %s %d \"%s\"\n", kind_name, number, DumpUtf8(name).c_str());
            ++added;
        }
    }
    // A failed close also gives status 1, even when no record was skipped.
    int rc = DbClose();
    std::fflush(stdout);
    std::fprintf(stderr, "gartling-db: %zu records added, %zu skipped\n", added, skipped);
    return skipped == 0 && rc == 0 ? kExitOk : kExitProblems;
}
