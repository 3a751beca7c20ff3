// A small control kind for the toolkit tests: push buttons, radio buttons, check boxes, static
// texts, prompter-like fields and scroll bars that draw a few cells, keep a state word and log the
// messages they get.
#pragma once

#include "ui/ui.h"

#include <string>
#include <vector>

struct TestCtl {
    std::string text;
    int state = 0;  // BTN_* for buttons
    int hot = 0;    // hot key code, 0 none
    int refuse = 0; // refuse the focus
    int valid = 1;  // answer to CTL_MSG_VALIDATE
    int draws = 0;
};

struct CtlLog {
    int index;
    int id;
    int msg;
    int arg;
};

// Every message the test procedures got, in order; cleared by test_kinds_register.
extern std::vector<CtlLog> g_ctl_log;
extern int g_ctl_destroyed;

// Registers the test procedure for the push, radio, check, static, prompter and scroll-bar kinds.
void test_kinds_register();

// Creates a control of the kind at (col, row) of the client area, one row high, text length + 4
// wide.
Control* test_add(int win, int kind, int id, int col, int row, const char* text, int group = 0);

TestCtl* test_data(int win, int id);
int test_count(int id, int msg);
