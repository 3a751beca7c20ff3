// The measures subsystem: the list dialog that shows, opens and deletes the records of one list
// kind, the list filler with the six shared selection lists every list box of the program shows,
// the deletion of measures, and the entry points of the measure editors.
//
// Selection lists are string lists (ui/controls.h). In every item `a` is the value (the number
// of the record the line shows, 0 for marker and heading lines), `b` the type (0 ordinary, 19 a
// crop-group line in the plot list, -99 the single crop of an edited measure, else the filter a
// crop line was added with) and the mark (strl_mark, strl_marked) the selected flag. The lists
// are filled when a dialog opens and emptied when it ends; list boxes show them and never own
// them. Each list keeps its marked lines and its values indexed (ui/controls.h), so a reader asks
// for the selection or whether a record has a line without walking the list.
#pragma once

#include "records/records.h"
#include "ui/controls.h"

#include <cstdint>
#include <string>

// ---- list kinds ----------------------------------------------------------------------------

// The nine measure kinds are list kinds as well (records/measure_blocks.h); these are the
// master-data lists.
enum : int {
    kListKindPlots = 9,
    kListKindFertilisers = 10,
    kListKindAgents = 11,
    kListKindCrops = 12,
    kListKindGroups = 13,
};

// True for 1, 2, 3, 4, 6, 7, 14, 26 and 27.
bool IsMeasureKind(int kind);

// ---- selection lists -----------------------------------------------------------------------

enum class SelList : int { measures = 0, plots, crops, groups, fertilisers, agents };
inline constexpr int kSelListCount = 6;

// The head of a shared list (null when empty); callers may add to and delete from it.
StrNode*& SelectionList(SelList which);
// Empties one list, or all six.
void SelectionListClear(SelList which);
void SelectionListsClear();

// ---- the list filler -----------------------------------------------------------------------

// Fill types.
enum : int {
    kFillFertilisers = 1, // also 20
    kFillAgents = 2,      // also 21
    kFillPlots = 16,
    kFillCrops = 18,
    kFillGroups = 19,
    kFillFertilisersAlt = 20,
    kFillAgentsAlt = 21,
    kFillImportAgents = 22,      // agent lines of the import file
    kFillImportFertilisers = 23, // fertiliser lines of the import file
    kFillEvalPlots = 24,         // every plot, for the evaluation dialogs
    kFillMeasures = 25,
};

// Modes: 2 empties the target list first, 1 appends.
enum : int { kFillAppend = 1, kFillReplace = 2 };

// Filters and numbers with a meaning of their own.
enum : int {
    kFilterOnePlot = -98,     // fill type 16: only the plot with the given number
    kFilterOneCrop = -99,     // fill type 18: only the crop with the given number
    kFilterPlacedCrops = -97, // fill type 18, numbers -1..-3: only crops that stand on a plot
    kFilterGroups = 19,       // fill type 16: crop groups follow; 18: crops of a group
    kCropsAll = -1,           // fill type 18 numbers: every crop,
    kCropsPlaced = -2,        //   only crops on a plot,
    kCropsUnplaced = -3,      //   only crops without one
};

// Fills the shared list of the fill type (table in listfill.cpp) and returns 0, or -1 when
// memory ran out or (fill type 18, filter -99) the crop is gone (message 8027 shown). An unknown
// fill type changes nothing and returns -1.
int ListFill(int fill_type, int mode, std::int32_t number, int filter);
// The same into a list of the caller's own (the crop editor's plot line).
int ListFillInto(StrNode** list, int fill_type, int mode, std::int32_t number, int filter);

// The reader of an import file's records for fill types 22 and 23: appends one line per record
// to `list` (value: the record's position in the file) and returns 0 or -1. Installed by the
// import while its file is open; without one, those fill types add nothing.
using ImportLinesFn = int (*)(StrNode** list);
void ListFillInstallImport(int fill_type, ImportLinesFn fn);

// The line texts the filler builds, for callers that add single lines (code page 850).
std::string PlotLine(const Plot& p);
std::string GroupLine(const CropGroup& g);
// The crop with the name of its plot; "* Gartling noch nicht  definiert *" without a plot.
std::string CropLine(const Crop& c);
// A measure line of fill type 25 (the crop and plot read by number).
std::string MeasureLine(const Measure& m);

// Removes from the crop list every crop line of `type` whose crop stands on plot `number`
// (type 0) or belongs to crop group `number` (type 19); when no crop is left, item 0 reads
// "Keine Gartlinge ausgewählt".
void CropListRemove(std::int32_t number, int type);
// Whether the item with that value in the plot, crop, crop-group, fertiliser or agent list is
// selected; false when no item has that value.
bool SelectionMarked(SelList which, std::int32_t value);
// Whether an item with that value is in the crop list.
bool InCropList(std::int32_t value);

// ---- the list dialog -----------------------------------------------------------------------

// Shows the records of one list kind (a measure kind or 9-13) in the dialog BearbeitenDialog
// until the user closes it, then empties the selection lists. Returns -1 when memory for the
// lines ran out (the dialog then does not open), else the dialog's end (0 or -1).
int BearbeitenDialog(int list_kind);
// The same for the menu dispatch, which has no use for the result.
void ListCommand(int list_kind);

// ---- deleting measures ---------------------------------------------------------------------

// Deletes measure `number` inside the caller's transaction. Kinds 26 and 27 first check that no
// other measure of the crop uses the plot (message 8037) and put the crop back where it was.
// 0 deleted, 1 kept (a message was shown), -1 failed (message 8050 shown; the caller aborts).
int MeasureDelete(std::int32_t number);

// ---- measure editors -----------------------------------------------------------------------

// Each editor takes (mode, measure number): mode 1 changes the stored measure, mode 2 records
// new ones (number 0). 0 when it stored, non-zero otherwise.
int DuengungBearbeiten(int mode, std::int32_t number);
int BehandlungBearbeiten(int mode, std::int32_t number);
int BodUntersBearbeiten(int mode, std::int32_t number);
int AndereArbBearbeiten(int mode, std::int32_t number);
int RodenBearbeiten(int mode, std::int32_t number);
int VeredelungBearbeiten(int mode, std::int32_t number);
int ErntenBearbeiten(int mode, std::int32_t number);
int PflanzenBearbeiten(int mode, std::int32_t number, int kind); // kind 26 or 27

// The editor the list dialog opens for a measure kind; null while that editor is not in the
// program (the list then shows and deletes the measures but opens no editor).
using MeasureEditorFn = int (*)(int mode, std::int32_t number, int kind);
MeasureEditorFn MeasureEditorOf(int kind);
// The menu's "Neu" commands: the kind's editor for a new measure.
void NewMeasureCommand(int kind);
