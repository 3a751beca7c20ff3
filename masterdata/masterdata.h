// The master-data editors: one modal dialog per record kind (plots, fertilisers, agents, crops,
// crop groups), opened for a new record or for a stored one, each storing its record in one
// transaction when the user confirms; and the remark editor for the multi-line info texts of
// fertilisers, agents and measures.
//
// Every editor takes (mode, record number): mode 1 (kEditChange) changes the stored record with
// that number, mode 2 (kEditNew) creates one and ignores the number. It returns 0 when the user
// confirmed and the record was stored, -1 otherwise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

int GartlingDefinieren(int mode, std::int32_t number);   // plot, dialog 2010
int DuengerDefinieren(int mode, std::int32_t number);    // fertiliser, dialog 2012
int BehandlungDefinieren(int mode, std::int32_t number); // agent, dialog 2013
int KulturDefinieren(int mode, std::int32_t number);     // crop, dialog 2014
int KultGruppeDefinieren(int mode, std::int32_t number); // crop group, dialog 2019

// The remark editor (dialog 2032): selector 1 edits the current master-data remark, any other
// value the current measure remark. 0 when confirmed (the remark replaced), -1 when cancelled
// (the remark unchanged). The remark is stored only when the calling editor stores its record.
int BemerkungBearbeiten(int selector);

// Remark texts are lines each ended by a carriage return. Splitting ends a line at a carriage
// return (dropped; a line feed counts the same) or after 73 characters; every line of the text is
// taken, however many (a remark from another source may hold more than the editor lets the user
// add). Joining puts a carriage return behind every line; a single empty line is no remark.
inline constexpr std::size_t kRemarkLineWidth = 73;
inline constexpr int kRemarkLineLimit = 55; // lines the user may add up to in the editor
std::vector<std::string> RemarkSplit(std::string_view text);
std::string RemarkJoin(const std::vector<std::string>& lines);

// Trailing blanks removed the way the name at opening is kept: from the end backwards blanks go,
// zero bytes are passed over, the first other byte ends the trimming.
std::string NameAtOpening(std::string_view name);
