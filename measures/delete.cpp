// Deleting one measure. Planting (26) and transplanting (27) measures placed or moved their
// crop, so deleting one puts the crop back: kind 26 leaves it without a plot, kind 27 returns it
// to the plot it came from. That is refused while another measure of the crop still uses the
// plot, since undoing the placement would leave that measure on a plot the crop never stood on,
// and refused for a transplanting whose origin plot is gone (plots that only measures name may be
// deleted), since the crop would go onto a plot that no longer exists. A transplanting that
// moved part of a crop made the moved plants a crop of their own; when that crop is still as the
// move left it and no measure names it, deleting the transplanting joins its plants back.
#include "measures/measures.h"
#include "ui/res_ids.h"

#include "records/database.h"
#include "records/measure_blocks.h"
#include "records/messages.h"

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

bool PlotExists(std::int32_t number) {
    Plot p;
    return number > 0 && RecFind(kKeyPlotNumber, number, p) == kDbOk && p.number == number;
}

bool CropInUse(std::int32_t crop) {
    MeasureHead from;
    from.crop = crop;
    Measure m;
    return RecFindFrom(kKeyMeasureCropDate, from, m) == kDbOk && MeasureHeadGet(m).crop == crop;
}

// The crop a partial move of `crop` by measure `m` added on the measure's plot: same name, the
// plants moved, origin plot -1, started on the measure's date. Number 0 when there is none.
Crop SplitOff(const Crop& crop, const Measure& m) {
    const MeasureHead h = MeasureHeadGet(m);
    const float moved = BlockGet(m, planting::plants);
    Crop c;
    for (int rc = RecFind(kKeyCropPlot, h.plot, c); rc == kDbOk && c.plot == h.plot;
         rc = RecNext(kFileCrop, kKeyCropPlot, c))
        if (c.number != crop.number && c.name == crop.name && c.origin_plot == kNoPlot &&
            c.plants == moved && c.begin_day == h.day && c.begin_month == h.month &&
            c.begin_year == h.year)
            return c;
    return Crop{};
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
    const bool transplanting = head.kind == kMeasureTransplanting;
    const std::int32_t origin = BlockGet(m, planting::origin_plot);
    if (transplanting && !PlotExists(origin)) return Refuse(kTextMeasureInUse);
    // A crop that still stands where the transplanting took it from gave only a part away.
    Crop part;
    if (transplanting && crop.plot == origin && origin != head.plot) {
        part = SplitOff(crop, m);
        if (part.number > 0 && CropInUse(part.number)) return Refuse(kTextMeasureInUse);
    }
    // The reads above moved the crop member's current record; read the crop again so that the
    // rewrite lands on it.
    if (RecFind(kKeyCropNumber, crop_number, crop) != kDbOk) return Refuse(kTextNoAccess);
    if (transplanting) {
        crop.plot = origin;
        crop.origin_plot = origin;
        if (part.number > 0) crop.plants += part.plants;
    } else {
        crop.plot = kNoPlot;
        crop.origin_plot = kNoRecord;
    }
    if (RecRewrite(kFileCrop, crop) != kDbOk) return -1;
    if (part.number > 0 && RecDelete(kKeyCropNumber, part.number) != kDbOk) return -1;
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
