// The help engine: reads help files, keeps the history of visited topics, loads one topic's lines
// at a time, turns a line into screen cells and finds the links in it.
//
// A help file (code page 850, read line by line; a carriage return before the line end is
// dropped) starts with the topics' line width and the number of topics, each a decimal number on
// a line of its own, followed by five lines per topic: name (first 31 characters), title (first
// 79), byte offset of its text, a number carried along unused, and its number of lines. The texts
// stand at their offsets, at most 255 characters a line (longer lines are cut). A link may also
// name a plain text file, which is then one topic of its own (width 256, titled by the name).
//
// Control bytes in a line: 3, 4, 5 switch the styles A, B, C on or back off; 12 back to normal;
// 6 marks where the visible text of the next link starts; 7 opens and closes a link target
// ("file!topic", "file!" or "topic"; file at most 127 characters, topic at most 31), which shows
// nothing; 10 is ignored; a tab advances to the next multiple of 8. Each line starts in normal
// style. Without a 6, a link's visible text is the last word before its target.
//
// Invariants: a handle's history is never empty while it is open (the first topic of the first
// file stays at its bottom); a file stays open exactly while a history entry uses it; loaded
// lines always belong to the current (last) history entry. Every operation checks the handle's
// tag and fails with -1 on a wrong or missing handle, a damaged file or a lack of memory; nothing
// it does ends the program.
#pragma once

#include "ui/ui.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HelpHandle;

// A link as found in a line, or as the target to go to.
struct HelpLink {
    int line = -1;     // line of the topic, -1: none found
    int first = 0;     // first and last column of its visible text
    int last = 0;
    std::string file;  // help or text file, "" for none
    std::string topic; // "" with a file: the file as plain text
};

// Maps a file name (the help file's, or one a link names) to the path to open. Null: the name
// itself.
using HelpLookup = std::string (*)(std::string_view name);

enum : int {
    kHelpNameMax = 31,
    kHelpTitleMax = 79,
    kHelpFileNameMax = 127,
    kHelpLineMax = 255,
    kHelpPlainWidth = 256,
};

// Attributes for rendering: normal, style A, B, C (pairs as the colour rows give them), and
// whether the colour element (1) or the monochrome one (0) is used.
void HelpSetAttributes(const AttrPair attrs[4], int colour);

// Opens the help file, reads its index and makes its first topic the current one.
int HelpOpen(HelpHandle** out, std::string_view file, HelpLookup lookup);
// Frees the handle and closes every file it opened; *h is null afterwards.
int HelpClose(HelpHandle** h);

// Finds the link's topic and appends it to the history as the current topic. With a file name,
// the file is used when already open, else opened (as plain text when no topic is named) and
// kept only when the topic is found; without, the topic is searched in every open help file in
// the order they were opened. "$VAR:name" tries the name, then every directory the variable
// lists. Failure leaves everything as it was, loaded lines included.
int HelpGoTo(HelpHandle* h, const HelpLink& link);
// Drops the current topic (refused when only one is left) and closes a file no topic uses.
int HelpBack(HelpHandle* h);
// Drops the oldest visited topic above the bottom entry (for a bounded history).
int HelpForgetOldest(HelpHandle* h);

int HelpLoadLines(HelpHandle* h);
int HelpUnloadLines(HelpHandle* h);

int HelpLineCount(HelpHandle* h, int* out);
int HelpTitle(HelpHandle* h, std::string* out);
int HelpLineWidth(HelpHandle* h, int* out);
// Fills n cells (n at least the line width is the usual case; the line is cut to n) with line
// `line` of the loaded topic: visible characters in the attribute of their style, the rest blank
// in the normal attribute.
int HelpRenderLine(HelpHandle* h, int line, uint16_t* cells, int n);
// direction 0: the link whose visible text covers the column; > 0: the first link starting after
// the column on the line, else on a later line; < 0: the last link starting before the column,
// else on an earlier line. out->line is -1 when there is none (the call still succeeds).
int HelpFindLink(HelpHandle* h, int line, int column, int direction, HelpLink* out);

// For checks of a help file: the topic names of every open indexed file, in index order, and
// the numbers of open files and history entries.
int HelpTopicNames(HelpHandle* h, std::vector<std::string>* out);
int HelpOpenFiles(HelpHandle* h);
int HelpHistorySize(HelpHandle* h);
