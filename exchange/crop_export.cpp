/*
 * Turns the measures of one crop into export lines while carrying a plant balance from line to
 * line. CropExportLines walks the crop-date key and passes each measure to CropExportLine together
 * with one shared CropExportState, so the lines have to be computed in key order from the crop's
 * first measure on. The order inside a line matters too: the yearly loss comes off first, a
 * planting replaces the balance before the share is formed, and a clearing lowers it after its own
 * line is done.
 */
#include "exchange/crop_export.h"

#include "records/database.h"
#include "records/measure_blocks.h"

#include <cstdarg>
#include <cstdio>

namespace {

// printf into a std::string; the formats are this file's own.
[[gnu::format(printf, 2, 3)]] void Append(std::string& out, const char* format, ...) {
    char small[256];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up its argument list, so a second pass for long text needs this
    // copy.
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    // The returned length leaves out the closing zero: 255 characters still fit the small buffer,
    // 256 need the second pass.
    if (static_cast<std::size_t>(n) < sizeof small) {
        out.append(small, static_cast<std::size_t>(n));
    } else {
        // One byte more than the text, for the zero that vsnprintf writes; the append below leaves
        // it out.
        std::string big(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, again);
        out.append(big.data(), static_cast<std::size_t>(n));
    }
    va_end(again);
}

const char* KindLetter(int kind) {
    switch (kind) {
    case kMeasureFertilising:
        return "D";
    case kMeasureTreatment:
        return "P";
    case kMeasureSoilAnalysis:
    case kMeasureOtherWork:
    case kMeasureGrafting:
        return "K";
    case kMeasureClearing:
        return "R";
    case kMeasureHarvest:
        return "E";
    case kMeasurePlanting:
        return "A";
    case kMeasureTransplanting:
        return "V";
    default:
        return "?";
    }
}

} // namespace

std::string CropExportLine(const Measure& m, CropExportState& st,
                           std::string (*plot_name)(std::int32_t number)) {
    const MeasureHead h = MeasureHeadGet(m);
    // The year of the first measure counts as 1: with a first year of 2019, a measure from 2021
    // stands in year 3.
    const int standing = static_cast<int>(h.year) - st.first_year + 1;
    // The first measure after August in a standing year takes the loss off and marks that year as
    // done. With 1000 plants and 5 percent, a September measure leaves 950, an October one in the
    // same year changes nothing, and the next September gives 902.5. It works on the balance
    // before this measure, so a crop first planted in September loses nothing by that planting.
    if (st.loss_year < standing && h.month > 8) {
        st.plants -= st.plants * st.yearly_loss / 100.0;
        st.loss_year = standing;
    }
    // These three kinds are reckoned on the area and marked "H" in the line; the others are
    // reckoned per 1000 plants and marked "T".
    const bool by_area = h.kind == kMeasureFertilising || h.kind == kMeasureTreatment ||
                         h.kind == kMeasureSoilAnalysis;
    double affected = 0, hours = 0, cost = 0;
    std::string description, extra;
    switch (h.kind) {
    case kMeasureFertilising:
        affected = st.plants;
        description = BlockGet(m, fertilising::fertiliser_name);
        hours = double(BlockGet(m, fertilising::hours_permanent)) +
                double(BlockGet(m, fertilising::hours_seasonal));
        cost = BlockGet(m, fertilising::cost);
        break;
    case kMeasureTreatment:
        affected = st.plants;
        description = BlockGet(m, treatment::agent_name);
        hours = double(BlockGet(m, treatment::hours_permanent)) +
                double(BlockGet(m, treatment::hours_seasonal));
        cost = BlockGet(m, treatment::cost);
        break;
    case kMeasureSoilAnalysis:
        affected = st.plants;
        description = BlockGet(m, soil_analysis::laboratory);
        hours = double(BlockGet(m, soil_analysis::hours_permanent)) +
                double(BlockGet(m, soil_analysis::hours_seasonal));
        cost = BlockGet(m, soil_analysis::cost);
        break;
    case kMeasureOtherWork:
        affected = st.plants;
        description = BlockGet(m, other_work::work);
        hours = double(BlockGet(m, other_work::hours_permanent)) +
                double(BlockGet(m, other_work::hours_seasonal));
        cost = BlockGet(m, other_work::cost);
        break;
    case kMeasureHarvest:
        affected = st.plants;
        description = BlockGet(m, harvest::quality);
        hours = double(BlockGet(m, harvest::hours_permanent)) +
                double(BlockGet(m, harvest::hours_seasonal));
        cost = BlockGet(m, harvest::cost);
        Append(extra, ";%.2f;%.2f;\"%s\"", double(BlockGet(m, harvest::kg_per_plant)),
               double(BlockGet(m, harvest::price_per_dt)), description.c_str());
        break;
    case kMeasureClearing:
        affected = BlockGet(m, clearing::plants);
        description = BlockGet(m, clearing::quality);
        hours = double(BlockGet(m, clearing::hours_permanent)) +
                double(BlockGet(m, clearing::hours_seasonal));
        // The total is divided by the plant count again below: 200 plants at 1.50 cost 300, and
        // 300 / 0.2 gives 1500 per 1000 plants.
        cost = affected * double(BlockGet(m, clearing::price_per_piece));
        Append(extra, ";%.2f;\"%s\"", double(BlockGet(m, clearing::price_per_piece)),
               description.c_str());
        break;
    case kMeasureGrafting:
        affected = BlockGet(m, grafting::grafts);
        description = BlockGet(m, grafting::scion_name);
        hours = double(BlockGet(m, grafting::hours_permanent)) +
                double(BlockGet(m, grafting::hours_seasonal));
        cost = affected * double(BlockGet(m, grafting::price_per_piece));
        break;
    case kMeasurePlanting:
    case kMeasureTransplanting: {
        affected = BlockGet(m, planting::plants);
        const double rows = BlockGet(m, planting::row_distance);
        const double in_row = BlockGet(m, planting::plant_distance);
        // The new count replaces the balance instead of adding to it, so the share of a planting
        // comes out as 100.
        st.plants = affected;
        // 1000 plants at distances 3 and 1 give the figure 0.3.
        st.area = affected * rows * in_row / 10000.0;
        st.yearly_loss = BlockGet(m, planting::yearly_loss);
        const std::string target = plot_name(BlockGet(m, planting::target_plot));
        if (h.kind == kMeasurePlanting)
            description = "-> " + target;
        else
            description = plot_name(BlockGet(m, planting::origin_plot)) + " -> " + target;
        hours = double(BlockGet(m, planting::hours_permanent)) +
                double(BlockGet(m, planting::hours_seasonal));
        cost = affected * double(BlockGet(m, planting::price_per_piece));
        Append(extra, ";%.2f;%.2f;%.2f;%.2f", rows, in_row, st.yearly_loss,
               double(BlockGet(m, planting::extra_paths)));
        break;
    }
    // An unknown kind still gets a line; with no affected plants its hours and cost become 0 and
    // its share 100.
    default:
        description = "??";
        break;
    }
    // 250 of 1000 plants give 25. A count of zero, or one that reaches the whole balance, is shown
    // as 100.
    const double share =
        affected > 0 && affected < st.plants ? 100.0 * affected / st.plants : 100.0;
    // Per 1000 plants for the work on plants, per crop area figure for the work on the ground.
    if (!by_area && affected > 0) {
        hours /= affected / 1000.0;
        cost /= affected / 1000.0;
    } else if (by_area && st.area > 0) {
        hours /= st.area;
        cost /= st.area;
    } else {
        // Without plants or an area figure there is nothing to divide by, so both values are given
        // as 0.
        hours = cost = 0;
    }
    std::string line;
    // The extra columns bring their own leading semicolon, so they follow the cost directly and
    // kinds without them end there.
    Append(line, "%d;%d;\"%s\";\"%s\";%.0f;\"%s\";%.2f;%.2f%s", standing, int(h.month),
           KindLetter(h.kind), by_area ? "H" : "T", share, description.c_str(), hours, cost,
           extra.c_str());
    // Taken off only now, because the share above needs the balance from before the clearing.
    if (h.kind == kMeasureClearing) st.plants -= affected;
    return line;
}

std::string CropExportPlotName(std::int32_t number) {
    Plot p;
    return RecFind(kKeyPlotNumber, number, p) == kDbOk ? p.name : std::string();
}

bool CropExportLines(std::int32_t crop, std::vector<std::string>* lines) {
    lines->clear();
    MeasureHead target;
    target.crop = crop;
    Measure m;
    // Reading measures replaces the measure remark; whoever holds one keeps it.
    const std::string remark = DbMeasureRemark();
    int rc = RecFindFrom(kKeyMeasureCropDate, target, m);
    if (rc != kDbOk) {
        // The early return has to put the remark back as well, since the search may already have
        // replaced it.
        DbMeasureRemark() = remark;
        return false;
    }
    CropExportState st;
    st.first_year = MeasureHeadGet(m).year;
    // The key runs on into the next crop, so the crop number ends the loop. If the first record
    // found already belongs to another crop, no line is made.
    for (; rc == kDbOk && MeasureHeadGet(m).crop == crop;
         rc = RecNext(kFileMeasure, kKeyMeasureCropDate, m))
        lines->push_back(CropExportLine(m, st, CropExportPlotName));
    DbMeasureRemark() = remark;
    return true;
}
