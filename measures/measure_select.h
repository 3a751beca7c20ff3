// What every measure editor shares in its dialog: the plot list (list box 6004, plots followed by
// crop groups), the crop list (list box 6005) that follows the plots and groups chosen in it, and
// the date field (prompter 7015).
//
// The lists are the shared selection lists of the list filler (measures.h): the plot list holds
// the plot lines (type 0) and the crop-group lines (type 19), the crop list a heading line
// (value 0: "Alle Kulturen auswählen", or "Keine Gartlinge ausgewählt" while it holds no crop)
// followed by the crops of the chosen lines. A crop is listed once, whichever lines brought it.
//
// A new measure (mode 2) chooses among every plot and group, the crop list allows several
// selections; a stored measure (mode 1) shows only its own plot and crop, the crop selected, both
// lists disabled, the crop list with one selection.
#pragma once

#include "records/records.h"
#include "ui/ui.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MeasureSelect {
    int idx = -1;
    int mode = 0;
    // Item 0 of the crop list selects every crop (all editors but grafting).
    bool all_line = true;
    // The plot-list lines (value, type) whose crops are in the crop list.
    std::vector<std::pair<std::int32_t, int>> applied;
};

// Fills the plot and crop lists and binds them to the dialog's list boxes. Mode 1 takes the plot
// and crop of `head`; false (message 8027 shown) when that crop is gone.
bool MeasureSelectOpen(MeasureSelect& s, int idx, int mode, const MeasureHead& head, bool all_line);
// A list event of the dialog. Mode 2: a changed selection in the plot list adds or removes the
// crops of its lines (the wait window shows meanwhile); choosing the heading line of the crop
// list selects every crop. True when the event came from the plot or the crop list.
bool MeasureSelectEvent(MeasureSelect& s, const Event& ev);
// The crops of the selected crop lines (value above 0), in list order.
std::vector<std::int32_t> MeasureSelectedCrops();
// Empties the plot and crop lists.
void MeasureSelectClose();
// Lets list box `list_id` hold one selection only.
void MeasureListSingle(int idx, int list_id);

// The date as the field shows it: "%02d:%02d:%04d".
std::string MeasureDateText(int day, int month, int year);
// Puts the head's date into the date field.
void MeasureDateShow(int idx, const MeasureHead& head);
// Reads the date field: split at the colons into day, month and year; a year of two digits is
// taken as the clock's years are (below 90: 20xx, else 19xx). False when the text is shorter
// than 8 characters, the day above 31 or the month above 12; the head is set either way.
bool MeasureDateRead(int idx, MeasureHead& head);
// The refusal of a date: the bell and the focus on the date field.
void MeasureDateRefuse(int idx);
