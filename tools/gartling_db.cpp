// gartling-db: the database utility beside the program. Each subcommand is one row of the
// table below: name, argument synopsis, one-line help and the function that runs it.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "records/database_tool.h"
#include "records/filesets.h"
#include "records/records.h"
#include "store/check.h"
#include "store/rebuild.h"
#include "store/store.h"
#include "store/txn.h"

namespace st = gartling::store;

namespace {

// Exit statuses: 0 done / clean, 1 problems found or the operation failed, 2 unusable
// arguments or unreadable file.
constexpr int kExitOk = 0, kExitProblems = 1, kExitUsage = 2;

std::string dir_prefix(std::string dir) {
    if (dir.empty()) dir = ".";
    if (dir.back() != '/') dir += '/';
    return dir;
}

bool is_dir(const std::string& p) {
    struct stat sb;
    return ::stat(p.c_str(), &sb) == 0 && S_ISDIR(sb.st_mode);
}

int cmd_create(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    const std::string& dir = args[0];
    if (!is_dir(dir) && ::mkdir(dir.c_str(), 0755) != 0) {
        std::fprintf(stderr, "gartling-db: cannot create directory %s: %s\n", dir.c_str(),
                     std::strerror(errno));
        return kExitUsage;
    }
    std::string prefix = dir_prefix(dir);
    st::Store s;
    int r = st::initialise(s);
    if (r == 0) r = CreateDatabaseFiles(s, prefix, nullptr, nullptr);
    if (r == 0) r = st::shutdown(s);
    if (r) {
        std::fprintf(stderr, "gartling-db: cannot create %s: error %d in file %d (%s)\n",
                     ContainerPath(prefix).c_str(), r, s.last_file, st::error_text(r));
        return r == st::kErrExists ? kExitUsage : kExitProblems;
    }
    std::printf("%s: database created\n", ContainerPath(prefix).c_str());
    return kExitOk;
}

int cmd_check(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    std::string path = args[0];
    if (is_dir(path)) path = ContainerPath(dir_prefix(path));
    st::CheckResult res;
    int r = st::check_file(path, &res);
    if (r) {
        std::fprintf(stderr, "gartling-db: %s: cannot be checked: error %d (%s)\n", path.c_str(), r,
                     st::error_text(r));
        return kExitUsage;
    }
    for (auto& p : res.problems)
        std::printf("%s\n", p.c_str());
    for (auto& l : res.lines)
        std::printf("%s\n", l.c_str());
    std::printf("%s: %d members, %llu records, %llu keys, %llu resources, %zu problems\n",
                path.c_str(), res.members, (unsigned long long)res.records,
                (unsigned long long)res.keys, (unsigned long long)res.resources,
                res.problems.size());
    return res.problems.empty() ? kExitOk : kExitProblems;
}

void print_progress(void*, const std::string& text) {
    std::printf("%s\n", text.c_str());
}

// Rebuilds every member set of a database; the store's own files (status log, logs) live in
// the working directory as for the program, and recovery runs first.
int cmd_rebuild(const std::vector<std::string>& args) {
    if (args.size() != 1) return kExitUsage;
    std::string prefix = dir_prefix(args[0]);
    std::string container = ContainerPath(prefix);
    st::Store s;
    int r = st::initialise(s);
    if (r) {
        std::fprintf(stderr, "gartling-db: initialisation failed: error %d (%s)\n", r,
                     st::error_text(r));
        return kExitProblems;
    }
    if ((r = st::open_container(s, kFileContainer, container, kContainerModeBits))) {
        std::fprintf(stderr, "gartling-db: %s: cannot be opened: error %d (%s)\n",
                     container.c_str(), r, st::error_text(r));
        return kExitUsage;
    }
    int failed = 0;
    st::RebuildOptions opt;
    opt.progress = print_progress;
    for (int file : kMemberSetOrder) {
        st::RebuildReport rep;
        r = st::rebuild_set(s, MemberSet(file, prefix), ".dat", ".idx", &opt, &rep);
        if (r) {
            std::fprintf(stderr, "gartling-db: rebuild of file %d failed: error %d (%s)\n", file, r,
                         st::error_text(r));
            failed++;
        }
    }
    if ((r = st::shutdown(s)) && !failed) {
        std::fprintf(stderr, "gartling-db: closing failed: error %d (%s)\n", r, st::error_text(r));
        failed++;
    }
    return failed ? kExitProblems : kExitOk;
}

struct Subcommand {
    const char* name;
    const char* synopsis;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

const Subcommand kSubcommands[] = {
    {"create", "DIR", "create an empty database in DIR as the program's first start does",
     cmd_create},
    {"check", "PATH", "check a database directory or a stand-alone file", cmd_check},
    {"rebuild", "DIR", "rebuild every member set of the database in DIR", cmd_rebuild},
    {"dump", "DIR [KIND] [--format json|csv]",
     "print the records of one kind or of all, decoded, in number order", DbToolDump},
    {"load", "DIR KIND FILE", "add the records of a JSON dump, keeping their numbers", DbToolLoad},
};

void usage(FILE* out) {
    std::fprintf(out, "usage: gartling-db COMMAND ARGS\n");
    for (const auto& c : kSubcommands)
        std::fprintf(out, "  %-8s %-6s %s\n", c.name, c.synopsis, c.help);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        usage(stderr);
        return kExitUsage;
    }
    std::string name = argv[1];
    if (name == "-h" || name == "--help") {
        usage(stdout);
        return kExitOk;
    }
    for (const auto& c : kSubcommands) {
        if (name != c.name) continue;
        std::vector<std::string> args(argv + 2, argv + argc);
        int r = c.run(args);
        if (r == kExitUsage && args.size() != 1) {
            std::fprintf(stderr, "usage: gartling-db %s %s\n", c.name, c.synopsis);
        }
        return r;
    }
    std::fprintf(stderr, "gartling-db: unknown command %s\n", name.c_str());
    usage(stderr);
    return kExitUsage;
}
