// How the layers below the screen talk to the user: the message box, the status line and the
// wait window. Callers go through the functions here; the functions behind them are a table
// that the user interface installs once its windows exist (tests install a recorder). Until
// then a default table shows nothing and answers every question negatively.
//
// Texts are given by string-table id, or as literal code page 850 text when the id says so.
#pragma once

#include "ui/res_ids.h"

#include <string_view>

// Kinds of message box.
enum : int {
    kBoxOk = 1,       // "OK" (also every value without a kind of its own)
    kBoxYesNo = 2,    // "Ja", "Nein"
    kBoxOkCancel = 3, // "OK", "Abbrechen"
};

// The about box is text kTextAbout; a box ends with one of the shared buttons (ui/res_ids.h).

struct MessageFunctions {
    // text_id 0: the literal text; kTextAbout: the about box; else the string-table text.
    // Returns the id of the button that ended the box; a box ended with ESC returns a value
    // that is neither kButtonOk nor kButtonYes.
    int (*message_box)(int text_id, std::string_view text, int kind);
    // text_id 0 or less: the literal text. Replaces the whole status line.
    void (*status_show)(int text_id, std::string_view text);
    // Opens the wait window with "Bitte warten ..." and, unless text_id is 0, that text below.
    void (*wait_show)(int text_id);
    // Closes the wait window WaitShow opened; nothing when none is open.
    void (*wait_close)();
    // Replaces the second line of the open wait window by a literal text (progress of a long
    // step); nothing when none is open.
    void (*wait_progress)(std::string_view text);
};

// Installs a table; nullptr restores the default. Entries that are nullptr act as the default.
// Returns the table that was installed before (never nullptr).
const MessageFunctions* MessagesInstall(const MessageFunctions* table);
// The table that does nothing: boxes answer kButtonOk for kind 1, kButtonNo for kind 2 and
// kButtonCancel for kind 3.
const MessageFunctions& MessagesDefault();

int MessageBox(int text_id, std::string_view text, int kind);
void StatusShow(int text_id, std::string_view text);
void WaitShow(int text_id);
void WaitClose();
void WaitProgress(std::string_view text);
