// The help viewer: dialog 2000 showing one topic of the help file at a time, with a history of
// the topics visited (at most 99 deep; beyond that the oldest is forgotten), the buttons
// "Zurück", "Gehe zu", "Inhalt" and "Beenden", scrolling by keys and the frame's scroll bar, and
// links chosen with LEFT/RIGHT or the mouse. F1 inside it shows the help on the help.
//
// The viewer depends on the toolkit only; what the shell provides (where files are, message
// boxes, the end of the program on a missing resource) comes in HelpServices.
#pragma once

#include "help/engine.h"

#include <string_view>

struct HelpServices {
    const char* file_name; // the help file, as the program names it
    HelpLookup find_file;  // the path for a help file's name (null: the name itself)
    // Shows a message box: text_id 0 with the literal text, else the string table's text.
    int (*message_box)(int text_id, std::string_view text, int kind);
    void (*missing_resource)(); // does not return
};

// Deepest history the viewer keeps.
inline constexpr int kHelpMaxDepth = 99;

// Opens the viewer on a topic (code page 850; null or "" is the table of contents) and runs it
// modally until the user closes it. A help file that cannot be read shows 8048, a topic that is
// not in it 8049; the viewer then does not open.
void HelpView(const char* topic, const HelpServices& services);
