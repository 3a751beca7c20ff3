// PflanzenBearbeiten: one dialog for planting (26) and transplanting (27) measures, one measure
// for one crop. The edit block is the measure buffer itself (head and 48-byte block); the
// dialog shows it through the block's field table and reads it back before every button. The
// plot and crop lists are the shared selection lists, both with one selection only. The date
// field, the chosen lines, the common messages and buttons and the measure rewrite are those of
// every measure editor (measure_select.h, measure_editor.h); the checks, the lists' contents and
// the crop changes are this editor's own.
#include "measures/planting.h"

#include "dialogs/dialogs.h"
#include "dialogs/form.h"
#include "masterdata/masterdata.h"
#include "measures/measure_editor.h"
#include "measures/measure_select.h"
#include "measures/measures.h"
#include "records/database.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "ui/controls.h"
#include "ui/res_ids.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr const char* kTopic = "PflanzenBearbeiten";

std::span<const FieldDesc> BlockFields() {
    return MeasureBlockOf(kMeasurePlanting)->fields;
}

bool ReadPlot(std::int32_t number, Plot& p) {
    return number > 0 && RecFind(kKeyPlotNumber, number, p) == kDbOk && p.number == number;
}

// ---- the dialog ----------------------------------------------------------------------------

struct PlantingRun {
    int mode = kEditNew;
    int kind = kMeasurePlanting;
    int idx = -1;
    Measure m;
    bool started = false;
    bool date_ok = false;          // the date field as read back last
    std::vector<FieldDesc> fields; // the block's fields the dialog shows
    FormState form;
};

StrNode* Plots() {
    return SelectionList(SelList::plots);
}
StrNode* Crops() {
    return SelectionList(SelList::crops);
}

// The value of the chosen line of a list box; 0 when none is chosen.
std::int32_t ChosenValue(int idx, int list_id, StrNode* list) {
    const StrNode* e = MeasureListChosen(idx, list_id, list);
    return e ? e->a : 0;
}

// Chooses the line with that value and puts the cursor on it; a value of 0 or less chooses none.
void Choose(int idx, int list_id, StrNode* list, std::int32_t value) {
    if (value > 0) MeasureListChoose(idx, list_id, list, value);
}

// "Liter je Topf:" is open for container crops only; others show 0.
void ShowContainer(PlantingRun& run, const Crop* crop) {
    const bool container = crop && crop->container == 1;
    if (!container) {
        BlockSet(run.m, planting::litres_per_pot, 0.0f);
        prm_set(run.idx, kPrmLitresPerPot, "  0.00");
    }
    ctl_disable(run.idx, kPrmLitresPerPot, 1, container ? 0 : 1);
}

// The crop the dialog looks at: the selected one, else the one at the cursor, else the first.
std::int32_t CropInView(const PlantingRun& run) {
    if (const std::int32_t v = ChosenValue(run.idx, kListMeasureCrops, Crops())) return v;
    const int cur = lb_current(run.idx, kListMeasureCrops);
    const StrNode* e = strl_nth(Crops(), cur < 0 ? 0 : cur);
    return e ? e->a : 0;
}

void CropChosen(PlantingRun& run, bool take_count) {
    Crop c;
    const bool ok = MeasureCropRead(CropInView(run), c);
    ShowContainer(run, ok ? &c : nullptr);
    if (ok && take_count && run.kind == kMeasureTransplanting) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%6.0f", static_cast<double>(c.plants));
        prm_set(run.idx, kPrmPlantCount, buf);
    }
}

void Collect(PlantingRun& run) {
    MeasureHead h = MeasureHeadGet(run.m);
    run.date_ok = MeasureDateRead(run.idx, h);
    h.kind = static_cast<std::uint16_t>(run.kind);
    MeasureHeadSet(run.m, h);
    FormReadBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
    BlockSet(run.m, planting::target_plot, ChosenValue(run.idx, kListMeasurePlots, Plots()));
    BlockSet(run.m, planting::crop, ChosenValue(run.idx, kListMeasureCrops, Crops()));
}

// Invalid input: the bell, the focus on the field (none: where it is), the dialog stays.
int Refuse(const PlantingRun& run, int control) {
    Bell();
    if (control) ctl_focus(run.idx, control, 1);
    return DLG_STAY;
}

int Confirm(PlantingRun& run) {
    if (dlg_check_fields(run.idx) != 0) return DLG_STAY;
    const std::int32_t crop_number = BlockGet(run.m, planting::crop);
    if (crop_number <= 0) return Refuse(run, kListMeasureCrops);
    if (BlockGet(run.m, planting::target_plot) <= 0) return Refuse(run, kListMeasurePlots);
    if (run.kind == kMeasureTransplanting &&
        MessageBox(kTextTransplantSure, "", kBoxYesNo) != kButtonYes)
        return DLG_CANCEL;
    if (!run.date_ok) {
        MeasureDateRefuse(run.idx);
        return DLG_STAY;
    }
    if (!(BlockGet(run.m, planting::plants) > 0) ||
        !(BlockGet(run.m, planting::row_distance) > 0) ||
        !(BlockGet(run.m, planting::plant_distance) > 0))
        return Refuse(run, 0);
    Crop crop;
    const bool crop_read = MeasureCropRead(crop_number, crop);
    if (crop_read && crop.container == 1 && !(BlockGet(run.m, planting::litres_per_pot) > 0))
        return Refuse(run, kPrmLitresPerPot);
    Plot plot;
    if (!ReadPlot(BlockGet(run.m, planting::target_plot), plot)) {
        MessageBox(kTextNoAccess, "", kBoxOk);
        return DLG_CANCEL;
    }
    // A crop planted again leaves the room it already takes on that plot to itself.
    const bool again = run.mode == kEditChange && run.kind == kMeasurePlanting;
    const double occupied = PlotOccupiedArea(plot.number, again ? crop_number : kNoRecord);
    // A stored transplanting moves nothing when it is changed, so it takes no new room.
    const bool moves = !(run.mode == kEditChange && run.kind == kMeasureTransplanting);
    if (moves && !PlantingFits(run.m, plot, occupied)) {
        MessageBox(kTextPlotAreaExceeded, "", kBoxOk);
        return DLG_STAY;
    }
    if (moves && run.kind == kMeasureTransplanting && crop_read &&
        crop.plants < BlockGet(run.m, planting::plants)) {
        MessageBox(kTextTooFewPlants, "", kBoxOk);
        return Refuse(run, kPrmPlantCount);
    }
    return DLG_OK;
}

void NewCrop(PlantingRun& run) {
    if (KulturDefinieren(kEditNew, 0) != 0) return;
    const std::int32_t added = RecLastAddedNumber();
    WaitShow(kTextWait);
    ListFill(kFillCrops, kFillReplace, run.kind == kMeasurePlanting ? kCropsUnplaced : kCropsPlaced,
             0);
    WaitClose();
    // The crop editor kept the shared lists as they were; the lists are bound again all the same.
    lb_replace_list(run.idx, kListMeasurePlots, Plots());
    ctl_draw(run.idx, kListMeasurePlots);
    lb_set_list(run.idx, kListMeasureCrops, Crops());
    Choose(run.idx, kListMeasureCrops, Crops(), added);
    CropChosen(run, true);
}

void Opened(PlantingRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    FormShowBlock(run.form, run.idx, run.fields, MeasureDetail(run.m));
    MeasureDateShow(run.idx, MeasureHeadGet(run.m));
    Choose(run.idx, kListMeasurePlots, Plots(), BlockGet(run.m, planting::target_plot));
    Choose(run.idx, kListMeasureCrops, Crops(), BlockGet(run.m, planting::crop));
    CropChosen(run, false);
    if (run.mode == kEditNew) ctl_focus(run.idx, kListMeasurePlots, 1);
}

int Callback(int message, Event* ev, void* user) {
    PlantingRun& run = *static_cast<PlantingRun*>(user);
    if (const int common = DialogCommonMessage(message, run, Opened)) return common;
    if (ev && (*ev)[0] == EVT_LIST) {
        if ((*ev)[2] == kListMeasureCrops && ((*ev)[5] & LB_NOTE_MARK)) CropChosen(run, true);
        return DLG_STAY;
    }
    const int id = DialogPressedButton(ev);
    if (id == 0) return DLG_STAY;
    Collect(run);
    switch (id) {
    case kButtonOk:
        return Confirm(run);
    case kButtonNewCrop:
        NewCrop(run);
        return DLG_STAY;
    default: {
        const int common = MeasureCommonButton(id, kTopic, true);
        return common ? common : DLG_STAY;
    }
    }
}

// The lists of the dialog; false when the measure of mode 1 cannot be read (message shown).
bool Prepare(PlantingRun& run, std::int32_t number) {
    WaitShow(kTextWait);
    SelectionListClear(SelList::crops);
    ListFill(kFillPlots, kFillReplace, 0, 0);
    DbMeasureRemark().clear();
    if (run.mode == kEditChange) {
        Measure stored;
        if (!MeasureRead(number, stored)) {
            WaitClose();
            MessageBox(kTextCropGone, "", kBoxOk);
            return false;
        }
        const auto from = MeasureDetail(stored);
        std::copy(stored.bytes.begin(), stored.bytes.begin() + kMeasureHead, run.m.bytes.begin());
        std::copy(from.begin(), from.begin() + planting::block_size, MeasureDetail(run.m).begin());
        const std::int32_t crop = BlockGet(run.m, planting::crop);
        if (crop > 0 && ListFill(kFillCrops, kFillReplace, crop, kFilterOneCrop) != 0) {
            WaitClose();
            return false;
        }
    } else {
        ListFill(kFillCrops, kFillReplace,
                 run.kind == kMeasurePlanting ? kCropsUnplaced : kCropsPlaced, 0);
        MeasureHeadToday(run.m, run.kind);
    }
    MeasureHead h = MeasureHeadGet(run.m);
    h.kind = static_cast<std::uint16_t>(run.kind);
    MeasureHeadSet(run.m, h);
    WaitClose();
    return true;
}

// ---- storing -------------------------------------------------------------------------------

std::uint16_t Date16(int v) {
    return static_cast<std::uint16_t>(v);
}

// Rewrites the crop after reading it again, so that the rewrite lands on it.
bool RewriteCrop(const Crop& c) {
    Crop current;
    return RecFind(kKeyCropNumber, c.number, current) == kDbOk && RecRewrite(kFileCrop, c) == kDbOk;
}

// The plants of the measure move from the crop onto the target plot: all of them, or a part
// that becomes a crop of its own.
bool Move(Crop crop, const Measure& m, std::int32_t target, float area) {
    const float moved = BlockGet(m, planting::plants);
    const MeasureHead h = MeasureHeadGet(m);
    if (moved < crop.plants) {
        crop.origin_plot = crop.plot;
        crop.plants -= moved;
        // The rest stays in its rows: the room it takes on its plot does not shrink.
        if (!RewriteCrop(crop)) return false;
        Crop part = crop;
        part.plot = target;
        part.plants = moved;
        part.origin_plot = kNoPlot;
        part.area = area;
        part.begin_day = h.day;
        part.begin_month = h.month;
        part.begin_year = h.year;
        return RecAdd(kFileCrop, part) == kDbOk;
    }
    crop.origin_plot = crop.plot;
    crop.plot = target;
    crop.plants = moved;
    crop.area = area;
    return RewriteCrop(crop);
}

} // namespace

std::optional<double> PlantingArea(const Measure& m, int usable_percent) {
    if (usable_percent <= 0) return std::nullopt;
    const double rows = BlockGet(m, planting::row_distance);
    const double in_row = BlockGet(m, planting::plant_distance);
    const double plants = BlockGet(m, planting::plants);
    const double paths = BlockGet(m, planting::extra_paths);
    double a = rows * 100.0 * in_row * plants / usable_percent;
    if (paths > 0) a = a * (paths + 100.0) / 100.0;
    return a;
}

double PlotOccupiedArea(std::int32_t plot, std::int32_t except) {
    double sum = 0;
    Crop c;
    for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
         rc = RecNext(kFileCrop, kKeyCropName, c))
        if (c.plot == plot && c.number != except) sum += c.area;
    return sum;
}

bool PlantingFits(const Measure& m, const Plot& plot, double occupied, double* area) {
    const std::optional<double> a = PlantingArea(m, plot.usable_percent);
    if (!a) return false;
    if (area) *area = *a;
    return occupied + *a <= plot.area;
}

int PlantingStore(int mode, Measure& m) {
    Measure record;
    std::copy(m.bytes.begin(), m.bytes.begin() + kMeasureHead + planting::block_size,
              record.bytes.begin());
    MeasureHead h = MeasureHeadGet(record);
    const std::int32_t placed_on = h.plot; // mode 1: where the measure put the crop
    const std::int32_t target = BlockGet(record, planting::target_plot);
    h.plot = target;
    h.crop = BlockGet(record, planting::crop);
    MeasureHeadSet(record, h);
    Crop crop;
    Plot plot;
    if (!MeasureCropRead(h.crop, crop) || !ReadPlot(target, plot)) {
        MessageBox(kTextNoAccess, "", kBoxOk);
        return -1;
    }
    const bool transplanting = h.kind == kMeasureTransplanting;
    if (mode == kEditNew) BlockSet(record, planting::origin_plot, transplanting ? crop.plot : 0);
    const std::optional<double> a = PlantingArea(record, plot.usable_percent);
    const float area = a ? static_cast<float>(*a) : crop.area;
    const float plants = BlockGet(record, planting::plants);

    TxBegin();
    bool ok = true;
    if (mode == kEditChange) {
        ok = MeasureRewrite(record, MeasureDetailLength(kMeasurePlanting)) == kDbOk;
        // A crop moved on since stays where the later measure put it.
        if (ok && !transplanting && crop.plot == placed_on) {
            crop.plot = target;
            crop.plants = plants;
            crop.area = area;
            ok = RewriteCrop(crop);
        }
    } else {
        ok = RecAdd(kFileMeasure, record, MeasureDetailLength(h.kind)) == kDbOk;
        if (ok && crop.plot > 0) {
            ok = Move(crop, record, target, area);
        } else if (ok) {
            const bool dated = h.day != 0 && h.month != 0 && h.year != 0;
            const CalendarDate today = Today();
            crop.begin_day = Date16(dated ? h.day : today.day);
            crop.begin_month = Date16(dated ? h.month : today.month);
            crop.begin_year = Date16(dated ? h.year : today.year);
            crop.origin_plot = kNoRecord;
            crop.plot = target;
            crop.plants = plants;
            crop.area = area;
            ok = RewriteCrop(crop);
        }
    }
    if (!ok) {
        TxAbort();
        return -1;
    }
    TxCommit();
    m = record;
    return 0;
}

int PflanzenBearbeiten(int mode, std::int32_t number, int kind) {
    if (kind != kMeasurePlanting && kind != kMeasureTransplanting) return -1;
    PlantingRun run;
    run.mode = mode == kEditChange ? kEditChange : kEditNew;
    run.kind = kind;
    run.idx = DialogLoad(kDlgPflanzenBearbeiten);
    if (!Prepare(run, number)) {
        vp_destroy(run.idx);
        MeasureSelectClose();
        DbMeasureRemark().clear();
        return -1;
    }
    MeasureListSingle(run.idx, kListMeasurePlots);
    MeasureListSingle(run.idx, kListMeasureCrops);
    lb_set_list(run.idx, kListMeasurePlots, Plots());
    lb_set_list(run.idx, kListMeasureCrops, Crops());
    if (run.mode == kEditChange) ctl_disable(run.idx, kListMeasureCrops, 1, 1);
    if (run.mode == kEditChange && kind == kMeasureTransplanting) {
        // The move is carried out once, when the measure is stored; its plot and count stay.
        ctl_disable(run.idx, kListMeasurePlots, 1, 1);
        ctl_disable(run.idx, kPrmPlantCount, 1, 1);
    }
    run.fields = MeasureFieldsIn(run.idx, BlockFields());
    const bool ok = MeasureDialogRun(
        run.idx, kind == kMeasurePlanting ? kTextTitlePlanting : kTextTitleTransplanting, &run,
        Callback);
    vp_destroy(run.idx);
    const int rc = ok ? PlantingStore(run.mode, run.m) : -1;
    MeasureSelectClose();
    DbMeasureRemark().clear();
    return rc;
}

void PlantingCommand(int kind) {
    PflanzenBearbeiten(kEditNew, 0, kind);
}
