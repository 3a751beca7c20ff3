// The fertilising editor: DuengungBearbeiten chooses the crops, the fertiliser, the date and the
// hours; DuengDetailBearbeiten then edits the fertiliser's values as this measure carries them.
// Choosing a fertiliser copies its definition into the edit block (a snapshot: a later change of
// the fertiliser leaves stored measures as they are); the detail dialog changes only the block.
#include "measures/measures.h"

#include "masterdata/masterdata.h"
#include "measures/measure_editor.h"
#include "records/database.h"
#include "ui/controls.h"
#include "ui/res_ids.h"

#include <string>

namespace {

StrNode*& Fertilisers() {
    return SelectionList(SelList::fertilisers);
}

// The chosen fertiliser's values into the edit block; nothing while none is chosen.
void TakeFertiliser(MeasureRun& run) {
    const StrNode* line = MeasureListChosen(run.idx, kListMeasureFertilisers, Fertilisers());
    if (!line) return;
    const std::string master = DbMasterRemark();
    Fertiliser f;
    const int rc = RecFind(kKeyFertiliserNumber, line->a, f);
    DbMasterRemark() = master;
    if (rc != kDbOk || f.number != line->a) return;
    Measure& m = run.m;
    BlockSet(m, fertilising::fertiliser, f.number);
    BlockSet(m, fertilising::hours_permanent, f.hours_permanent);
    BlockSet(m, fertilising::hours_seasonal, f.hours_seasonal);
    BlockSet(m, fertilising::rate, f.rate);
    BlockSet(m, fertilising::cost, f.cost);
    BlockSet(m, fertilising::nitrogen, f.nitrogen);
    BlockSet(m, fertilising::phosphorus, f.phosphorus);
    BlockSet(m, fertilising::potassium, f.potassium);
    BlockSet(m, fertilising::magnesium, f.magnesium);
    BlockSet(m, fertilising::calcium, f.calcium);
    BlockSet(m, fertilising::unit, f.unit);
    BlockSet(m, fertilising::placement, f.placement);
    BlockSet(m, fertilising::spreading, f.spreading);
    BlockSet(m, fertilising::fertiliser_name, f.name);
    MeasureShowFields(run);
}

void Prepare(MeasureRun& run) {
    ListFill(kFillFertilisers, kFillReplace, 0, 0);
    lb_set_list(run.idx, kListMeasureFertilisers, Fertilisers());
}

void Opened(MeasureRun& run) {
    if (run.mode == kEditNew) {
        TakeFertiliser(run);
        return;
    }
    MeasureListChoose(run.idx, kListMeasureFertilisers, Fertilisers(),
                      BlockGet(run.m, fertilising::fertiliser));
}

bool List(MeasureRun& run, const Event& ev) {
    if (ev[2] != kListMeasureFertilisers) return false;
    if (ev[5] & LB_NOTE_MARK) TakeFertiliser(run);
    return true;
}

int DetailConfirm(int, Measure& m) {
    BlockSet(m, fertilising::fertiliser_name,
             NameAtOpening(BlockGet(m, fertilising::fertiliser_name)));
    return DLG_OK;
}

int Confirm(MeasureRun& run) {
    return MeasureDetailRun(kDlgDuengDetailBearbeiten, "DuengDetailBearbeiten", run.m, *run.block,
                            DetailConfirm)
               ? DLG_OK
               : DLG_STAY;
}

bool Button(MeasureRun&, int id) {
    if (id != kButtonNewFertiliser) return false;
    DuengerDefinieren(kEditNew, 0);
    return true;
}

const MeasureEditorDef kFertilising = {
    kMeasureFertilising,
    kDlgDuengungBearbeiten,
    kTextTitleFertilising,
    "DuengungBearbeiten",
    true,
    MeasureEditorDef::kReadOnButtons,
    Prepare,
    Opened,
    List,
    nullptr,
    Confirm,
    Button,
};

} // namespace

int DuengungBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kFertilising, mode, number);
}
