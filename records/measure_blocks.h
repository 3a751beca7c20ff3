// The detail blocks of the nine measure kinds: one definition of every field (name, offset in the
// detail area, type), typed accessors over the stored bytes, and per kind the table of its fields
// in stored order for dumps and exchange.
//
// Offsets count from the start of the detail area, i.e. byte 20 of the measure record. A block
// is shorter than its detail length; the bytes between the block's end and the detail length
// are zero and the remark follows at the detail length.
#pragma once

#include "records/fields.h"
#include "records/records.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum : std::uint16_t {
    kMeasureFertilising = 1,
    kMeasureTreatment = 2,
    kMeasureSoilAnalysis = 3,
    kMeasureOtherWork = 4,
    kMeasureClearing = 6,
    kMeasureGrafting = 7,
    kMeasureHarvest = 14,
    kMeasurePlanting = 26,      // planting and lining out
    kMeasureTransplanting = 27, // transplanting
};

// The typed names of the block's fields below; `Describe` turns one into the field description
// the per-kind tables list (records/fields.h), with how its editor shows it: the control, the
// display format of a number, the code use of a radio group, the accepted range.
struct I16Field {
    const char* name;
    std::uint16_t offset;
};
struct I32Field {
    const char* name;
    std::uint16_t offset;
};
struct F32Field {
    const char* name;
    std::uint16_t offset;
};
// `size` counts the terminating zero: at most size - 1 characters.
struct TextField {
    const char* name;
    std::uint16_t offset;
    std::uint16_t size;
};

using BlockField = FieldDesc;

struct FieldShown {
    int control = 0;
    const char* format = nullptr;
    CodeUse codes = CodeUse{};
    float low = 0, high = 0;
    std::uint8_t flags = 0;
};

constexpr BlockField Describe(I16Field f, FieldShown s = {}) {
    return {f.name, FieldType::i16, f.offset, 2, s.format, s.control, s.codes, s.low, s.high, s.flags};
}
constexpr BlockField Describe(I32Field f, FieldShown s = {}) {
    return {f.name, FieldType::i32, f.offset, 4, s.format, s.control, s.codes, s.low, s.high, s.flags};
}
constexpr BlockField Describe(F32Field f, FieldShown s = {}) {
    return {f.name, FieldType::f32, f.offset, 4, s.format, s.control, s.codes, s.low, s.high, s.flags};
}
constexpr BlockField Describe(TextField f, FieldShown s = {}) {
    return {f.name, FieldType::text, f.offset, f.size, s.format, s.control, s.codes, s.low, s.high,
            s.flags};
}

struct MeasureBlock {
    std::uint16_t kind;
    const char* name;      // snake_case English: "fertilising", "planting", ...
    const char* menu_text; // code page 850: "Düngung ...", ...
    std::uint16_t block_size;
    std::uint16_t detail_length;
    std::span<const BlockField> fields; // stored order, covering the block without gaps
};

// The block of a measure kind; nullptr for a kind without detail block.
const MeasureBlock* MeasureBlockOf(int kind);
// All nine blocks in the order of their kinds.
std::span<const MeasureBlock> MeasureBlocks();
// Detail length the record of that kind is stored with; 0 for a kind without block.
int MeasureDetailLength(int kind);
// The block for a snake_case kind name ("harvest"); nullptr when unknown.
const MeasureBlock* MeasureBlockNamed(std::string_view name);

// Typed accessors over a detail area. A field outside the area reads as 0 or empty and is not
// written.
std::int16_t BlockGet(std::span<const std::uint8_t> detail, I16Field f);
std::int32_t BlockGet(std::span<const std::uint8_t> detail, I32Field f);
float BlockGet(std::span<const std::uint8_t> detail, F32Field f);
std::string BlockGet(std::span<const std::uint8_t> detail, TextField f); // up to the zero byte
void BlockSet(std::span<std::uint8_t> detail, I16Field f, std::int16_t v);
void BlockSet(std::span<std::uint8_t> detail, I32Field f, std::int32_t v);
void BlockSet(std::span<std::uint8_t> detail, F32Field f, float v);
// Cut to size - 1 characters; the rest of the field is zeroed.
void BlockSet(std::span<std::uint8_t> detail, TextField f, std::string_view v);

template <class Field> auto BlockGet(const Measure& m, Field f) {
    return BlockGet(MeasureDetail(m), f);
}
template <class Field, class Value> void BlockSet(Measure& m, Field f, const Value& v) {
    BlockSet(MeasureDetail(m), f, v);
}

// Kind 1, 79 bytes, detail length 99: a snapshot of the fertiliser's values.
namespace fertilising {
inline constexpr I32Field fertiliser{"fertiliser", 0};
inline constexpr F32Field hours_permanent{"hours_permanent", 4};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 8};
inline constexpr F32Field rate{"rate", 12};
inline constexpr F32Field cost{"cost", 16};
inline constexpr F32Field nitrogen{"nitrogen", 20};
inline constexpr F32Field phosphorus{"phosphorus", 24};
inline constexpr F32Field potassium{"potassium", 28};
inline constexpr F32Field magnesium{"magnesium", 32};
inline constexpr F32Field calcium{"calcium", 36};
inline constexpr I16Field unit{"unit", 40};
inline constexpr I16Field placement{"placement", 42};
inline constexpr I16Field spreading{"spreading", 44};
inline constexpr TextField fertiliser_name{"fertiliser_name", 46, 31};
inline constexpr I16Field edit_mode{"edit_mode", 77};
inline constexpr std::uint16_t block_size = 79;
} // namespace fertilising

// Kind 2, 91 bytes, detail length 111: a snapshot of the agent's values.
namespace treatment {
inline constexpr I32Field agent{"agent", 0};
inline constexpr F32Field water{"water", 4};
inline constexpr F32Field rate{"rate", 8};
inline constexpr F32Field hours_permanent{"hours_permanent", 12};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 16};
inline constexpr F32Field cost{"cost", 20};
inline constexpr I16Field unit{"unit", 24};
inline constexpr I16Field method{"method", 26};
inline constexpr I16Field agent_group{"agent_group", 28};
inline constexpr TextField agent_name{"agent_name", 30, 31};
inline constexpr TextField ingredient{"ingredient", 61, 26};
inline constexpr I16Field edit_mode{"edit_mode", 87};
inline constexpr I16Field dosage{"dosage", 89}; // 1 "Standard", 2 "Definieren"
inline constexpr std::uint16_t block_size = 91;
} // namespace treatment

// Kind 3, 230 bytes, detail length 250.
namespace soil_analysis {
inline constexpr TextField laboratory{"laboratory", 0, 41};
inline constexpr TextField method{"method", 41, 41};
inline constexpr TextField soil_type{"soil_type", 82, 41};
inline constexpr TextField organic_fertilising{"organic_fertilising", 123, 41};
inline constexpr F32Field humus{"humus", 164};
inline constexpr F32Field volume_weight{"volume_weight", 168};
inline constexpr F32Field mineral_nitrogen{"mineral_nitrogen", 172};
inline constexpr F32Field hours_permanent{"hours_permanent", 176};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 180};
inline constexpr F32Field cost{"cost", 184};
inline constexpr F32Field content_n{"content_n", 188};
inline constexpr F32Field content_p{"content_p", 192};
inline constexpr F32Field content_k{"content_k", 196};
inline constexpr F32Field content_mg{"content_mg", 200};
inline constexpr F32Field content_ca{"content_ca", 204};
inline constexpr F32Field recommended_n{"recommended_n", 208};
inline constexpr F32Field recommended_p{"recommended_p", 212};
inline constexpr F32Field recommended_k{"recommended_k", 216};
inline constexpr F32Field recommended_mg{"recommended_mg", 220};
inline constexpr F32Field recommended_ca{"recommended_ca", 224};
inline constexpr I16Field edit_mode{"edit_mode", 228};
inline constexpr std::uint16_t block_size = 230;
} // namespace soil_analysis

// Kind 7, 506 bytes, detail length 526.
namespace grafting {
inline constexpr F32Field hours_permanent{"hours_permanent", 0};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 4};
inline constexpr F32Field grafts{"grafts", 8};
inline constexpr F32Field price_per_piece{"price_per_piece", 12};
inline constexpr TextField rootstock_species{"rootstock_species", 16, 61};
inline constexpr TextField rootstock_size{"rootstock_size", 77, 61};
inline constexpr TextField rootstock_origin{"rootstock_origin", 138, 61};
inline constexpr TextField rootstock_virus_status{"rootstock_virus_status", 199, 61};
inline constexpr TextField scion_name{"scion_name", 260, 61};
inline constexpr TextField scion_origin{"scion_origin", 321, 61};
inline constexpr TextField scion_virus_status{"scion_virus_status", 382, 61};
inline constexpr TextField grafter{"grafter", 443, 61};
inline constexpr I16Field edit_mode{"edit_mode", 504};
inline constexpr std::uint16_t block_size = 506;
} // namespace grafting

// Kind 6, 63 bytes, detail length 83.
namespace clearing {
inline constexpr F32Field hours_permanent{"hours_permanent", 0};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 4};
inline constexpr F32Field cost{"cost", 8};
inline constexpr F32Field plants{"plants", 12};
inline constexpr F32Field price_per_piece{"price_per_piece", 16};
inline constexpr TextField quality{"quality", 20, 41};
inline constexpr I16Field edit_mode{"edit_mode", 61};
inline constexpr std::uint16_t block_size = 63;
} // namespace clearing

// Kind 14, the clearing layout with other meanings at 12 and 16.
namespace harvest {
inline constexpr F32Field hours_permanent{"hours_permanent", 0};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 4};
inline constexpr F32Field cost{"cost", 8};
inline constexpr F32Field price_per_dt{"price_per_dt", 12};
inline constexpr F32Field kg_per_plant{"kg_per_plant", 16};
inline constexpr TextField quality{"quality", 20, 41};
inline constexpr I16Field edit_mode{"edit_mode", 61};
inline constexpr std::uint16_t block_size = 63;
} // namespace harvest

// Kind 4, 75 bytes, detail length 95.
namespace other_work {
inline constexpr F32Field hours_permanent{"hours_permanent", 0};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 4};
inline constexpr F32Field cost{"cost", 8};
inline constexpr TextField work{"work", 12, 61};
inline constexpr I16Field edit_mode{"edit_mode", 73};
inline constexpr std::uint16_t block_size = 75;
} // namespace other_work

// Kinds 26 and 27, 48 bytes, detail length 68. The editor mode is not stored in this block.
namespace planting {
inline constexpr F32Field hours_permanent{"hours_permanent", 0};
inline constexpr F32Field hours_seasonal{"hours_seasonal", 4};
inline constexpr F32Field plants{"plants", 8};
inline constexpr F32Field row_distance{"row_distance", 12};
inline constexpr F32Field plant_distance{"plant_distance", 16};
inline constexpr F32Field yearly_loss{"yearly_loss", 20};
inline constexpr F32Field extra_paths{"extra_paths", 24};
inline constexpr F32Field price_per_piece{"price_per_piece", 28};
inline constexpr F32Field litres_per_pot{"litres_per_pot", 32};
inline constexpr I32Field crop{"crop", 36};
inline constexpr I32Field target_plot{"target_plot", 40};
inline constexpr I32Field origin_plot{"origin_plot", 44}; // kind 27: plot before; else 0
inline constexpr std::uint16_t block_size = 48;
} // namespace planting
