// Deleting one measure. Planting (26) and transplanting (27) measures placed or moved their
// crop, so deleting one puts the crop back: kind 26 leaves it without a plot, kind 27 returns it
// to the plot it came from. That is refused while another measure of the crop still uses the
// plot, since undoing the placement would leave that measure on a plot the crop never stood on.
#include "ui/res_ids.h"
#include "measures/measures.h"

#include "records/messages.h"
#include "records/database.h"
#include "records/measure_blocks.h"

#include <string>

namespace {


// Reading measures replaces the current measure remark; an editor beneath may hold one.
struct MeasureRemarkGuard {
    std::string kept = DbMeasureRemark();
    ~MeasureRemarkGuard() { DbMeasureRemark() = std::move(kept); }
};

int Refuse(int text_id) {
    MessageBox(text_id, "", kBoxOk);
    return text_id == kTextMeasureInUse ? 1 : -1;
}

// Whether another measure of the crop stands on (or, for a transplanting, came from) `plot`.
bool PlotUsedByOtherMeasure(std::int32_t crop, std::int32_t self, std::int32_t plot) {
    MeasureHead from;
    from.crop = crop;
    Measure m;
    for (int rc = RecFindFrom(kKeyMeasureCropDate, from, m); rc == kDbOk;
         rc = RecNext(kFileMeasure, kKeyMeasureCropDate, m)) {
        const MeasureHead h = MeasureHeadGet(m);
        if (h.crop != crop) break;
        if (h.number == self) continue;
        const std::int32_t used =
            h.kind == kMeasureTransplanting ? BlockGet(m, planting::origin_plot) : h.plot;
        if (used == plot) return true;
    }
    return false;
}

int DeletePlacement(std::int32_t number) {
    Measure m;
    if (RecFind(kKeyMeasureNumber, number, m) != kDbOk) return Refuse(kTextNoAccess);
    const std::int32_t crop_number = BlockGet(m, planting::crop);
    Crop crop;
    if (RecFind(kKeyCropNumber, crop_number, crop) != kDbOk || crop.number != crop_number)
        return Refuse(kTextNoAccess);
    const MeasureHead head = MeasureHeadGet(m);
    if (PlotUsedByOtherMeasure(crop_number, number, head.plot)) return Refuse(kTextMeasureInUse);

    if (RecFind(kKeyMeasureNumber, number, m) != kDbOk) return Refuse(kTextNoAccess);
    // The walk above moved the crop member's current record only if it read crops; read it
    // again so that the rewrite lands on this crop whatever happened in between.
    if (RecFind(kKeyCropNumber, crop_number, crop) != kDbOk) return Refuse(kTextNoAccess);
    if (head.kind == kMeasureTransplanting) {
        const std::int32_t origin = BlockGet(m, planting::origin_plot);
        crop.plot = origin;
        crop.origin_plot = origin;
    } else {
        crop.plot = kNoPlot;
        crop.origin_plot = kNoRecord;
    }
    if (RecRewrite(kFileCrop, crop) != kDbOk) return -1;
    if (RecDelete(kKeyMeasureNumber, number) != kDbOk) return -1;
    return 0;
}

} // namespace

int MeasureDelete(std::int32_t number) {
    MeasureRemarkGuard keep;
    Measure m;
    if (RecFind(kKeyMeasureNumber, number, m) != kDbOk) return Refuse(kTextNoAccess);
    const std::uint16_t kind = MeasureHeadGet(m).kind;
    if (kind == kMeasurePlanting || kind == kMeasureTransplanting) return DeletePlacement(number);
    return RecDelete(kKeyMeasureNumber, number) == kDbOk ? 0 : -1;
}
