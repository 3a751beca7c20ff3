/*
 * Holds the field tables of the measure detail blocks and the typed reads and writes over their
 * bytes. Each table turns the typed fields of the header into descriptions with control and number
 * format; kBlocks ties a table to its kind, name, menu text and lengths, and the lookups hand out
 * pointers into it. A build-time check proves that the tables match the block sizes. BlockGet and
 * BlockSet do not consult the tables: they work from the typed field alone and test its place
 * against the span they are given.
 */
#include "records/measure_blocks.h"

#include "records/bytes_le.h"
#include "records/cp850_text.h"
#include "ui/res_ids.h"

#include <algorithm>
#include <cstring>

namespace {

using recbytes::Cp850;

// How the editors show the fields: hours and money with two decimals, rates with one, contents
// with one; the codes as the radio groups of the code table.
constexpr FieldShown Hours(int control) {
    return {control, "%7.2f"};
}
// Text fields leave `format` out and so keep nullptr; number fields pass the printf format their
// dialog uses.
constexpr FieldShown Shown(int control, const char* format = nullptr) {
    return {control, format};
}
// The control stays 0 and the format null, because a radio group is found through its code use and
// not through a single control.
constexpr FieldShown Radios(CodeUse use) {
    return {.codes = use};
}

// Rows must stay in offset order, or the check below stops the build. The fertiliser number, its
// name and the edit mode have no control, but are listed all the same, since leaving them out
// would open a gap in the block.
constexpr BlockField kFertilisingFields[] = {
    Describe(fertilising::fertiliser),
    Describe(fertilising::hours_permanent, Hours(7020)),
    Describe(fertilising::hours_seasonal, Hours(7022)),
    Describe(fertilising::rate, Shown(7010, "%6.1f")),
    Describe(fertilising::cost, Shown(7050, "%7.2f")),
    Describe(fertilising::nitrogen, Shown(7004, "%5.1f")),
    Describe(fertilising::phosphorus, Shown(7005, "%5.1f")),
    Describe(fertilising::potassium, Shown(7006, "%5.1f")),
    Describe(fertilising::magnesium, Shown(7007, "%5.1f")),
    Describe(fertilising::calcium, Shown(7008, "%5.1f")),
    Describe(fertilising::unit, Radios(kUseFertiliserUnit)),
    Describe(fertilising::placement, Radios(kUseFertiliserPlacement)),
    Describe(fertilising::spreading, Radios(kUseFertiliserSpreading)),
    Describe(fertilising::fertiliser_name),
    Describe(fertilising::edit_mode),
};

// The agent group comes from the agent and has no control; the dosage choice is a pair of radio
// buttons of its own, not codes of the table.
constexpr BlockField kTreatmentFields[] = {
    Describe(treatment::agent),
    Describe(treatment::water, Shown(7049, "%7.2f")),
    Describe(treatment::rate, Shown(7010, "%6.1f")),
    Describe(treatment::hours_permanent, Hours(7020)),
    Describe(treatment::hours_seasonal, Hours(7022)),
    Describe(treatment::cost, Shown(7050, "%7.2f")),
    Describe(treatment::unit, Radios(kUseAgentUnit)),
    Describe(treatment::method, Radios(kUseAgentMethod)),
    Describe(treatment::agent_group),
    Describe(treatment::agent_name),
    Describe(treatment::ingredient),
    Describe(treatment::edit_mode),
    Describe(treatment::dosage),
};

// The recommended contents use controls 7004 to 7008, the same numbers as the nutrients of the
// fertilising table, while the measured contents have 7064 to 7068. A control number therefore
// identifies a field only together with its measure kind.
constexpr BlockField kSoilAnalysisFields[] = {
    Describe(soil_analysis::laboratory, Shown(7031)),
    Describe(soil_analysis::method, Shown(7032)),
    Describe(soil_analysis::soil_type, Shown(7030)),
    Describe(soil_analysis::organic_fertilising, Shown(7034)),
    Describe(soil_analysis::humus, Shown(7052, "%6.2f")),
    Describe(soil_analysis::volume_weight, Shown(7053, "%6.2f")),
    Describe(soil_analysis::mineral_nitrogen, Shown(7054, "%7.2f")),
    Describe(soil_analysis::hours_permanent, Hours(7020)),
    Describe(soil_analysis::hours_seasonal, Hours(7022)),
    Describe(soil_analysis::cost, Shown(7050, "%7.2f")),
    Describe(soil_analysis::content_n, Shown(7064, "%5.1f")),
    Describe(soil_analysis::content_p, Shown(7065, "%5.1f")),
    Describe(soil_analysis::content_k, Shown(7066, "%5.1f")),
    Describe(soil_analysis::content_mg, Shown(7067, "%5.1f")),
    Describe(soil_analysis::content_ca, Shown(7068, "%5.1f")),
    Describe(soil_analysis::recommended_n, Shown(7004, "%5.1f")),
    Describe(soil_analysis::recommended_p, Shown(7005, "%5.1f")),
    Describe(soil_analysis::recommended_k, Shown(7006, "%5.1f")),
    Describe(soil_analysis::recommended_mg, Shown(7007, "%5.1f")),
    Describe(soil_analysis::recommended_ca, Shown(7008, "%5.1f")),
    Describe(soil_analysis::edit_mode),
};

// Four floats fill bytes 0 to 15, eight texts of 61 bytes reach 504, and the 2-byte edit mode ends
// the block at 506. The number of grafts is a float shown without decimals.
constexpr BlockField kGraftingFields[] = {
    Describe(grafting::hours_permanent, Hours(7020)),
    Describe(grafting::hours_seasonal, Hours(7022)),
    Describe(grafting::grafts, Shown(7035, "%6.0f")),
    Describe(grafting::price_per_piece, Shown(7051, "%8.2f")),
    Describe(grafting::rootstock_species, Shown(7036)),
    Describe(grafting::rootstock_size, Shown(7037)),
    Describe(grafting::rootstock_origin, Shown(7038)),
    Describe(grafting::rootstock_virus_status, Shown(7039)),
    Describe(grafting::scion_name, Shown(7040)),
    Describe(grafting::scion_origin, Shown(7041)),
    Describe(grafting::scion_virus_status, Shown(7042)),
    Describe(grafting::grafter, Shown(7043)),
    Describe(grafting::edit_mode),
};

constexpr BlockField kClearingFields[] = {
    Describe(clearing::hours_permanent, Hours(7020)),
    Describe(clearing::hours_seasonal, Hours(7022)),
    Describe(clearing::cost, Shown(7050, "%7.2f")),
    Describe(clearing::plants, Shown(7035, "%6.0f")),
    Describe(clearing::price_per_piece, Shown(7051, "%8.2f")),
    Describe(clearing::quality, Shown(7055)),
    Describe(clearing::edit_mode),
};

// Sizes and offsets agree with the clearing table, but the floats at 12 and 16 mean something else
// and have other controls, so the two tables cannot be merged.
constexpr BlockField kHarvestFields[] = {
    Describe(harvest::hours_permanent, Hours(7020)),
    Describe(harvest::hours_seasonal, Hours(7022)),
    Describe(harvest::cost, Shown(7050, "%7.2f")),
    Describe(harvest::price_per_dt, Shown(7058, "%7.2f")),
    Describe(harvest::kg_per_plant, Shown(7057, "%6.2f")),
    Describe(harvest::quality, Shown(7055)),
    Describe(harvest::edit_mode),
};

constexpr BlockField kOtherWorkFields[] = {
    Describe(other_work::hours_permanent, Hours(7020)),
    Describe(other_work::hours_seasonal, Hours(7022)),
    Describe(other_work::cost, Shown(7050, "%7.2f")),
    Describe(other_work::work, Shown(7070)),
    Describe(other_work::edit_mode),
};

// Serves kinds 26 and 27 alike, so a change here affects both. The crop and the two plots are
// record numbers without a control, and there is no edit mode: nine floats and three 32-bit
// numbers make up the 48 bytes.
constexpr BlockField kPlantingFields[] = {
    Describe(planting::hours_permanent, {kPrmHoursPermanent, "%7.2f"}),
    Describe(planting::hours_seasonal, {kPrmHoursSeasonal, "%7.2f"}),
    Describe(planting::plants, {kPrmPlantCount, "%6.0f"}),
    Describe(planting::row_distance, {kPrmRowDistance, "%5.2f"}),
    Describe(planting::plant_distance, {kPrmPlantDistance, "%5.2f"}),
    Describe(planting::yearly_loss, {kPrmYearlyLoss, "%4.1f"}),
    Describe(planting::extra_paths, {kPrmExtraPaths, "%4.1f"}),
    Describe(planting::price_per_piece, {kPrmPricePerPiece, "%8.2f"}),
    Describe(planting::litres_per_pot, {kPrmLitresPerPot, "%6.2f"}),
    Describe(planting::crop),
    Describe(planting::target_plot),
    Describe(planting::origin_plot),
};

// These need names of their own because kBlocks keeps only a pointer to the converted characters;
// as constants at namespace level they last as long as the table.
constexpr auto kMenuFertilising = Cp850("Düngung ...");
constexpr auto kMenuTreatment = Cp850("Behandlungen ...");
constexpr auto kMenuSoil = Cp850("Bodenuntersuchung ...");
constexpr auto kMenuOther = Cp850("Sonstige Arbeiten ...");
constexpr auto kMenuClearing = Cp850("Roden ...");
constexpr auto kMenuGrafting = Cp850("Veredelung ...");
constexpr auto kMenuHarvest = Cp850("Ernten ...");
constexpr auto kMenuPlanting = Cp850("Aufschulen/-pflanzen ...");
constexpr auto kMenuTransplanting = Cp850("Verschulen/Rücken ...");

// The remark follows 20 bytes behind every block.
constexpr std::uint16_t kBlockGap = 20;

// Rows stand in ascending order of kind, which MeasureBlocks promises to its callers; the kinds
// have gaps, so a row's index is not its kind. The detail length is derived from the block size,
// for example 79 + 20 = 99 for fertilising.
constexpr MeasureBlock kBlocks[] = {
    {kMeasureFertilising, "fertilising", kMenuFertilising.s, fertilising::block_size,
     fertilising::block_size + kBlockGap, kFertilisingFields},
    {kMeasureTreatment, "treatment", kMenuTreatment.s, treatment::block_size,
     treatment::block_size + kBlockGap, kTreatmentFields},
    {kMeasureSoilAnalysis, "soil_analysis", kMenuSoil.s, soil_analysis::block_size,
     soil_analysis::block_size + kBlockGap, kSoilAnalysisFields},
    {kMeasureOtherWork, "other_work", kMenuOther.s, other_work::block_size,
     other_work::block_size + kBlockGap, kOtherWorkFields},
    {kMeasureClearing, "clearing", kMenuClearing.s, clearing::block_size,
     clearing::block_size + kBlockGap, kClearingFields},
    {kMeasureGrafting, "grafting", kMenuGrafting.s, grafting::block_size,
     grafting::block_size + kBlockGap, kGraftingFields},
    {kMeasureHarvest, "harvest", kMenuHarvest.s, harvest::block_size,
     harvest::block_size + kBlockGap, kHarvestFields},
    {kMeasurePlanting, "planting", kMenuPlanting.s, planting::block_size,
     planting::block_size + kBlockGap, kPlantingFields},
    {kMeasureTransplanting, "transplanting", kMenuTransplanting.s, planting::block_size,
     planting::block_size + kBlockGap, kPlantingFields},
};

// Every table covers its block exactly, in stored order; checked once at build time.
constexpr bool BlocksCovered() {
    // `at` is the offset where the next field has to begin. For clearing it runs 0, 4, 8, 12, 16,
    // 20, then 61 after the 41-byte text and 63 after the edit mode, which equals the block size.
    // A field left out, listed twice or given a wrong size breaks the chain at the next row or at
    // the end.
    for (const MeasureBlock& b : kBlocks) {
        std::uint16_t at = 0;
        for (const BlockField& f : b.fields) {
            if (f.offset != at) return false;
            at = static_cast<std::uint16_t>(at + f.size);
        }
        if (at != b.block_size) return false;
    }
    return true;
}
static_assert(BlocksCovered(), "a detail block table leaves a gap or overlaps");

// The sum is formed in size_t, so a large 16-bit offset cannot wrap round to a small one. A field
// may end exactly at the end of the area: offset 61 and width 2 fit into 63 bytes, but not into
// 62.
bool Inside(std::size_t size, std::uint16_t offset, std::uint16_t width) {
    return static_cast<std::size_t>(offset) + width <= size;
}

} // namespace

// The pointer leads into the constant table, so callers may keep it and must not free it. `kind`
// is compared as int, so a negative or oversized number matches no row instead of being cut to 16
// bits.
const MeasureBlock* MeasureBlockOf(int kind) {
    for (const MeasureBlock& b : kBlocks)
        if (b.kind == kind) return &b;
    return nullptr;
}

std::span<const MeasureBlock> MeasureBlocks() {
    return kBlocks;
}

int MeasureDetailLength(int kind) {
    const MeasureBlock* b = MeasureBlockOf(kind);
    return b ? b->detail_length : 0;
}

// Compares characters, not pointers, and takes upper and lower case as different.
const MeasureBlock* MeasureBlockNamed(std::string_view name) {
    for (const MeasureBlock& b : kBlocks)
        if (name == b.name) return &b;
    return nullptr;
}

// The width given to Inside must agree with the size Describe records for the same field type.
// Blocks are packed, so a field may lie at an odd offset such as 61 or 77; go through recbytes and
// do not cast the pointer to a number type.
std::int16_t BlockGet(std::span<const std::uint8_t> d, I16Field f) {
    return Inside(d.size(), f.offset, 2) ? recbytes::GetI16(d.data() + f.offset) : 0;
}
std::int32_t BlockGet(std::span<const std::uint8_t> d, I32Field f) {
    return Inside(d.size(), f.offset, 4) ? recbytes::GetI32(d.data() + f.offset) : 0;
}
float BlockGet(std::span<const std::uint8_t> d, F32Field f) {
    return Inside(d.size(), f.offset, 4) ? recbytes::GetF32(d.data() + f.offset) : 0.0f;
}
std::string BlockGet(std::span<const std::uint8_t> d, TextField f) {
    if (!Inside(d.size(), f.offset, f.size) || f.size == 0) return {};
    const std::uint8_t* p = d.data() + f.offset;
    // The last byte of the field is its terminator, whatever a damaged record holds there.
    std::size_t n = 0;
    // Stops at the first zero byte or after size - 1 characters: a 31-byte name without any zero
    // gives 30 characters and never reads into the field behind it.
    while (n + 1 < f.size && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

void BlockSet(std::span<std::uint8_t> d, I16Field f, std::int16_t v) {
    if (Inside(d.size(), f.offset, 2)) recbytes::PutI16(d.data() + f.offset, v);
}
void BlockSet(std::span<std::uint8_t> d, I32Field f, std::int32_t v) {
    if (Inside(d.size(), f.offset, 4)) recbytes::PutI32(d.data() + f.offset, v);
}
void BlockSet(std::span<std::uint8_t> d, F32Field f, float v) {
    if (Inside(d.size(), f.offset, 4)) recbytes::PutF32(d.data() + f.offset, v);
}
void BlockSet(std::span<std::uint8_t> d, TextField f, std::string_view v) {
    // The test for size 0 matters: size - 1u below would wrap to a huge number and the copy would
    // no longer be limited.
    if (!Inside(d.size(), f.offset, f.size) || f.size == 0) return;
    std::uint8_t* p = d.data() + f.offset;
    // Clearing the whole field first supplies the terminator and removes the tail of a longer old
    // text. It also means that `v` must not be a view of this same field, whose characters would
    // be gone before the copy.
    std::memset(p, 0, f.size);
    // A 31-byte field takes at most 30 characters; a longer text is cut without notice to the
    // caller. The length comes from the view, which need not end in a zero byte.
    std::size_t n = std::min<std::size_t>(v.size(), f.size - 1u);
    std::memcpy(p, v.data(), n);
}
