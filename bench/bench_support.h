// What the benchmarks that run the program's own layers share: message functions that answer
// every box as a user going ahead would (so no benchmark waits on a dialog), and the main of a
// benchmark whose measured part runs in a fresh copy of its own binary (so the parent's
// database build stays out of that process's figures).
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "records/messages.h"

namespace bench_support {

inline int AgreeBox(int, std::string_view, int kind) {
    return kind == kBoxYesNo ? kButtonYes : kButtonOk;
}
inline void NoStatus(int, std::string_view) {}
inline void NoWait(int) {}
inline void NoWaitClose() {}
inline const MessageFunctions kAgree = {AgreeBox, NoStatus, NoWait, NoWaitClose, nullptr};

// The path of this binary, for starting its child again.
inline std::string& Self() {
    static std::string self;
    return self;
}

// argv[1] == child_flag: the child's run on argv[2]; otherwise the benchmarks.
inline int MainWithChild(int argc, char** argv, const char* child_flag,
                         int (*child)(const char*)) {
    if (argc == 3 && std::strcmp(argv[1], child_flag) == 0) return child(argv[2]);
    Self() = std::filesystem::canonical("/proc/self/exe").string();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench_support
