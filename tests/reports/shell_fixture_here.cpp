// The program-on-the-console fixture of the shell's scenario tests, built into this group too.
#include "shell/shell_fixture.cpp"
