// The course every measure editor of the fertilising, treatment, soil-analysis, grafting,
// clearing, harvest and other-work kinds follows, and the few hooks where one differs.
//
// One run: the dialog is loaded, the measure remark discarded, the edit block (the measure's head
// and detail block, with the editor mode stored in it) prepared from the stored measure (mode 1)
// or cleared (mode 2), the plot and crop lists filled (measure_select.h); the dialog runs; on
// "OK" the block is stored, one measure per chosen crop in one transaction. Fields of the block
// go to and come from the dialog through the block's field descriptions (records/measure_blocks.h)
// that name a control of that dialog, so the two dialogs of the two-step editors share one block.
// The planting editor keeps a course of its own and takes the pieces below that it shares: the
// common messages and buttons, the titled run, the reads and the rewrite of a stored measure.
#pragma once

#include "dialogs/form.h"
#include "measures/measure_select.h"
#include "records/measure_blocks.h"
#include "ui/controls.h"

#include <cstdint>
#include <vector>

struct MeasureRun;

struct MeasureEditorDef {
    int kind;
    int dialog;
    int title;         // text of the dialog's title
    const char* topic; // help topic
    bool all_line;     // "Alle Kulturen auswählen" selects every crop
    // Which list events read the dialog back as a button press does.
    enum { kReadOnButtons, kReadOnPlotList, kReadOnEveryList } read_back;
    // Each hook may be null.
    void (*prepare)(MeasureRun& run);               // before the dialog runs, the lists of its own
    void (*opened)(MeasureRun& run);                // first activation, after the fields are shown
    bool (*list)(MeasureRun& run, const Event& ev); // list events of its own lists
    void (*collect)(MeasureRun& run);               // read-back beyond the block's fields
    // "OK" after the shared checks passed (fields, crops, date): DLG_OK or DLG_STAY.
    int (*confirm)(MeasureRun& run);
    // Buttons of its own; false when the id is not one of them.
    bool (*button)(MeasureRun& run, int id);
};

struct MeasureRun {
    const MeasureEditorDef* def = nullptr;
    const MeasureBlock* block = nullptr;
    int mode = 0;
    int idx = -1;
    bool started = false;
    Measure m; // the edit block: head and detail block
    MeasureSelect select;
    std::vector<FieldDesc> fields; // the block's fields this dialog shows
    FormState form;
};

// The buttons every measure dialog answers alike: "Abbrechen" cancels, "Hilfe" shows `topic`,
// "Bemerkung" (when `remark`) edits the measure remark. 0 for any other button.
int MeasureCommonButton(int id, const char* topic, bool remark);
// Sets the head to today's date and to `kind`.
void MeasureHeadToday(Measure& m, int kind);
// Sets the dialog's title to text `title` and runs it modally; true when it ended with "OK".
bool MeasureDialogRun(int idx, int title, void* run, DlgCallback callback);

// Reads the stored measure with that number into m (its remark becomes the current one); false
// when no measure has it.
bool MeasureRead(std::int32_t number, Measure& m);
// Reads the crop with that number; false when there is none (numbers of 0 or less name none).
bool MeasureCropRead(std::int32_t number, Crop& crop);

// Runs the editor of `def`; 0 when the user confirmed and a measure was stored.
int MeasureEdit(const MeasureEditorDef& def, int mode, std::int32_t number);

// The block's fields that dialog `idx` has a control (or radio group) for.
std::vector<FieldDesc> MeasureFieldsIn(int idx, std::span<const FieldDesc> fields);
// Shows the run's fields from the edit block again (a fertiliser or agent was chosen).
void MeasureShowFields(MeasureRun& run);

// The fertiliser or agent list of a two-step editor: the line the user chose (null while none
// is), and choosing the line of a stored measure's record with the cursor on it.
const StrNode* MeasureListChosen(int idx, int list_id, StrNode* list);
void MeasureListChoose(int idx, int list_id, const StrNode* list, std::int32_t value);

// A detail dialog over the same edit block: its fields shown on opening and read back on every
// button; `confirm` (may be null) decides on "OK" after the mask check. True when confirmed.
bool MeasureDetailRun(int dialog, const char* topic, Measure& m, const MeasureBlock& block,
                      int (*confirm)(int idx, Measure& m));

// Rewrites stored measure m (by the number in its head) with that detail length, reading it
// first so that the rewrite lands on it, the measure remark kept as the user left it. The store's
// result; kDbNotFound when no measure has that number.
int MeasureRewrite(const Measure& m, int detail_length);

// Stores the edit block with the block's detail length in one transaction: mode 1 rewrites
// measure `number` with the first crop, mode 2 adds one measure per crop, each with the crop and
// the crop's plot in its head. A crop that cannot be read shows message 8050 and gets no measure.
// 0 when at least one measure was written.
int MeasureStoreBlock(int mode, Measure& m, const MeasureBlock& block,
                      const std::vector<std::int32_t>& crops);
