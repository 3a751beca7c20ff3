// The program-on-the-console fixture of the shell's scenario tests and the database helpers of
// the master-data tests, built into this group too.
#include "masterdata/md_util.cpp"
#include "shell/shell_fixture.cpp"
