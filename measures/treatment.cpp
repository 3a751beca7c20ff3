// The treatment editor: BehandlungBearbeiten chooses the crops, the agent, the date, the hours and
// the dosage: "Standard" stores the agent's own values, "Definieren" opens BehandlDetBearbeiten
// on the edit block first. Only the measure carries values changed there; the agent stays.
#include "measures/measures.h"

#include "dialogs/dialogs.h"
#include "masterdata/masterdata.h"
#include "measures/measure_editor.h"
#include "records/database.h"
#include "ui/controls.h"
#include "ui/res_ids.h"

#include <string>

namespace {

// These values are stored in the measure's dosage field, so renumbering them would change how
// measures already stored are read.
enum : std::int16_t { kDosageStandard = 1, kDosageDefine = 2 };

StrNode*& Agents() {
    return SelectionList(SelList::agents);
}

// The chosen agent, read by number; false while none is chosen or it cannot be read.
bool ChosenAgent(const MeasureRun& run, Agent& a) {
    const StrNode* line = MeasureListChosen(run.idx, kListMeasureAgents, Agents());
    if (!line) return false;
    // RecFind decodes an agent's remark into the shared master remark, so the text held there is
    // saved first and put back whether or not the read succeeds.
    const std::string master = DbMasterRemark();
    const int rc = RecFind(kKeyAgentNumber, line->a, a);
    DbMasterRemark() = master;
    return rc == kDbOk && a.number == line->a;
}

// Who the agent is goes into the block always; its dosage values with `values`.
void TakeAgent(MeasureRun& run, bool values) {
    // With no readable agent the block keeps what it had, so a failed lookup never leaves it half
    // filled.
    Agent a;
    if (!ChosenAgent(run, a)) return;
    Measure& m = run.m;
    BlockSet(m, treatment::agent, a.number);
    BlockSet(m, treatment::agent_group, a.group);
    BlockSet(m, treatment::agent_name, a.name);
    BlockSet(m, treatment::ingredient, a.ingredient);
    if (!values) return;
    BlockSet(m, treatment::water, a.water);
    BlockSet(m, treatment::rate, a.rate);
    BlockSet(m, treatment::hours_permanent, a.hours_permanent);
    BlockSet(m, treatment::hours_seasonal, a.hours_seasonal);
    BlockSet(m, treatment::cost, a.cost);
    BlockSet(m, treatment::unit, a.unit);
    BlockSet(m, treatment::method, a.method);
    MeasureShowFields(run);
}

void Prepare(MeasureRun& run) {
    ListFill(kFillAgents, kFillReplace, 0, 0);
    lb_set_list(run.idx, kListMeasureAgents, Agents());
}

void Opened(MeasureRun& run) {
    // A measure being changed opens on "Definieren", because its block may hold values that differ
    // from the agent's.
    const std::int16_t dosage = run.mode == kEditChange ? kDosageDefine : kDosageStandard;
    BlockSet(run.m, treatment::dosage, dosage);
    btn_set(run.idx, dosage == kDosageDefine ? kRadioDosageDefine : kRadioDosageStandard, 1);
    if (run.mode == kEditNew) {
        ctl_focus(run.idx, kListMeasureAgents, 1);
        // Unit 0 means that the block has no dosage yet, so the agent's values are copied in. With
        // a unit such as 5 already there, only number, group, name and ingredient are taken and
        // the dosage stays.
        TakeAgent(run, BlockGet(run.m, treatment::unit) == 0);
        return;
    }
    MeasureListChoose(run.idx, kListMeasureAgents, Agents(), BlockGet(run.m, treatment::agent));
}

bool List(MeasureRun& run, const Event& ev) {
    if (ev[2] != kListMeasureAgents) return false;
    // Only a mark copies the agent, and it overwrites dosage values changed earlier. Other events
    // of this list are still reported as handled.
    if (ev[5] & LB_NOTE_MARK) TakeAgent(run, true);
    return true;
}

// Confirm reads the dosage choice from the block, not from the buttons, so this has to run before
// it. With neither button set, the earlier choice stays.
void Collect(MeasureRun& run) {
    if (btn_get(run.idx, kRadioDosageStandard) == 1)
        BlockSet(run.m, treatment::dosage, kDosageStandard);
    else if (btn_get(run.idx, kRadioDosageDefine) == 1)
        BlockSet(run.m, treatment::dosage, kDosageDefine);
}

// Keeps the detail dialog open until the rate is above zero: 0 rings the bell and puts the focus
// back on the rate field.
int DetailConfirm(int idx, Measure& m) {
    if (BlockGet(m, treatment::rate) > 0) return DLG_OK;
    Bell();
    ctl_focus(idx, kPromptDetailRate, 1);
    return DLG_STAY;
}

// Only a new measure must have a readable agent; a changed one can be confirmed after its agent
// has gone. Leaving the detail dialog without success returns to this editor instead of closing
// it.
int Confirm(MeasureRun& run) {
    Agent a;
    if (run.mode == kEditNew && !ChosenAgent(run, a)) {
        Bell();
        return DLG_STAY;
    }
    if (BlockGet(run.m, treatment::dosage) != kDosageDefine) return DLG_OK;
    return MeasureDetailRun(kDlgBehandlDetBearbeiten, "BehandlDetBearbeiten", run.m, *run.block,
                            DetailConfirm)
               ? DLG_OK
               : DLG_STAY;
}

bool Button(MeasureRun&, int id) {
    if (id != kButtonNewAgent) return false;
    BehandlungDefinieren(kEditNew, 0);
    return true;
}

const MeasureEditorDef kTreatment = {
    kMeasureTreatment,
    kDlgBehandlungBearbeiten,
    kTextTitleTreatment,
    "BehandlungBearbeiten",
    true,
    MeasureEditorDef::kReadOnButtons,
    Prepare,
    Opened,
    List,
    Collect,
    Confirm,
    Button,
};

} // namespace

int BehandlungBearbeiten(int mode, std::int32_t number) {
    return MeasureEdit(kTreatment, mode, number);
}
