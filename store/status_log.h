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
// code 10: the fatal hook gets the text "\nstatus log failure: %s (%d)\n" (it gives the terminal
// back and writes the text); without a hook the text goes to standard error.
void status_log(const std::string& message, int code = kNoCode);

// The 24-character calendar text with its line break, "%s %s %02d %02d:%02d:%02d %4d\n".
std::string calendar_text(long seconds);

// Runs before the store ends the process; one hook, the last one set (nullptr: none). It must
// not call the store: the store is in a state that may only be left.
using FatalHook = void (*)(void* user, const std::string& text);
void set_fatal_hook(FatalHook hook, void* user);

} // namespace gartling::store
