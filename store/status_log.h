// The status log CTSTATUS.FCS: a text file in the store's own directory to which every event of
// note is appended as two lines, the calendar time and "%s - User# %02d\t%s" with ": %d" behind
// when there is a code.
#pragma once

#include <string>

namespace gartling::store {

constexpr int kNoCode = -0x7FFFFFFF;

// Directory that holds the store's own files (status log, logs, start files, sort files); "."
// until initialisation says otherwise.
void own_files_dir(const std::string& dir);
const std::string& own_files_dir();
std::string own_file(const std::string& name); // dir + "/" + name

// Appends one entry. A status log that cannot be opened or written ends the process with exit
// code 10 after printing "\nstatus log failure: %s (%d)\n" to standard error (the fatal hook
// runs first).
void status_log(const std::string& message, int code = kNoCode);

// The 24-character calendar text with its line break, "%s %s %02d %02d:%02d:%02d %4d\n".
std::string calendar_text(long seconds);

// Runs before the store ends the process (restores the terminal); one hook, the last one set.
using FatalHook = void (*)(void* user);
void set_fatal_hook(FatalHook hook, void* user);
void run_fatal_hook();

// Internal inconsistency: prints "Unexpected internal store error #%d (code=%d)" framed by empty
// lines, writes it to the status log and ends the process with `number` as exit code.
[[noreturn]] void internal_error(int number, int code);

} // namespace gartling::store
