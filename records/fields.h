// One description of every field of every record kind and measure detail block: its name, where
// it is stored, its type and bounds, how a dialog shows it and which control shows it. The stored
// form, the dumps and loads, the editors' fill and read-back, the report blocks and the exchange
// and backup files all work from these tables, so a field is described here and nowhere else.
//
// Invariants the tables keep (checked by the records tests):
//  - the binary fields of a master-data kind cover its fixed part in stored order without gap or
//    overlap; its texts follow in table order, each ended by a zero byte;
//  - the fields of a measure block cover the block without gap or overlap;
//  - a field shown by a radio group names the code use whose radio buttons stand for its codes
//    (records/codes.h); every other field shown in a dialog names its control.
#pragma once

#include "records/codes.h"
#include "records/records.h"

#include <cstdint>
#include <span>
#include <string>

enum class FieldType : std::uint8_t {
    i16,
    u16,
    i32,
    f32,
    count,  // a float in memory stored as a whole 32-bit number (plant counts)
    text,   // zero-terminated code page 850
    remark, // the master-data remark held apart from the record, stored behind the texts
};

enum FieldFlag : std::uint8_t {
    kFieldReadOnly = 1 << 1, // shown in its dialog, never read back from it
};

struct FieldDesc {
    const char* name;     // snake_case English: dump keys, CSV headers
    FieldType type;
    std::uint16_t offset; // binary fields and block texts: byte offset; master texts: 0
    std::uint16_t size;   // bytes (a block text counts its zero byte); master texts: characters
    const char* format;   // how the dialog field shows a number ("%09.2f"); nullptr otherwise
    int control;          // the dialog's prompter or check box; 0 for none or a radio group
    CodeUse codes;        // radio group of this code use; 0 for none
    float low, high;      // accepted range of a number; low == high: any
    std::uint8_t flags;   // FieldFlag bits
};

// A field of an in-memory master-data record: its description and the member that holds it.
template <class R> struct Field {
    FieldDesc desc;
    std::int32_t R::*i32 = nullptr;
    std::int16_t R::*i16 = nullptr;
    std::uint16_t R::*u16 = nullptr;
    float R::*f32 = nullptr;
    std::string R::*text = nullptr;
};

// The fields of each master-data kind in stored order: binary fields first, then the texts, then
// (fertilisers, agents) the remark.
std::span<const Field<Plot>> PlotFields();
std::span<const Field<Crop>> CropFields();
std::span<const Field<CropGroup>> GroupFields();
std::span<const Field<Fertiliser>> FertiliserFields();
std::span<const Field<Agent>> AgentFields();

template <class R> std::span<const Field<R>> FieldsOf();
template <> inline std::span<const Field<Plot>> FieldsOf() { return PlotFields(); }
template <> inline std::span<const Field<Crop>> FieldsOf() { return CropFields(); }
template <> inline std::span<const Field<CropGroup>> FieldsOf() { return GroupFields(); }
template <> inline std::span<const Field<Fertiliser>> FieldsOf() { return FertiliserFields(); }
template <> inline std::span<const Field<Agent>> FieldsOf() { return AgentFields(); }

// A field's value in neutral form: numbers (codes and counts included) as double, texts as text.
struct FieldValue {
    double number = 0;
    std::string text;
};

bool FieldIsNumber(const FieldDesc& f);

// Reads and writes a field of an in-memory record. The remark is not a member: `remark` holds it.
template <class R>
FieldValue FieldGet(const Field<R>& f, const R& r, const std::string& remark = std::string()) {
    FieldValue v;
    switch (f.desc.type) {
    case FieldType::i16: v.number = r.*f.i16; break;
    case FieldType::u16: v.number = r.*f.u16; break;
    case FieldType::i32: v.number = r.*f.i32; break;
    case FieldType::f32:
    case FieldType::count: v.number = r.*f.f32; break;
    case FieldType::text: v.text = r.*f.text; break;
    case FieldType::remark: v.text = remark; break;
    }
    return v;
}

// Numbers are converted to the member's type (towards zero, saturating for integers).
std::int32_t FieldWhole(double v, FieldType type);

template <class R>
void FieldSet(const Field<R>& f, R& r, const FieldValue& v, std::string* remark = nullptr) {
    switch (f.desc.type) {
    case FieldType::i16: r.*f.i16 = static_cast<std::int16_t>(FieldWhole(v.number, f.desc.type)); break;
    case FieldType::u16: r.*f.u16 = static_cast<std::uint16_t>(FieldWhole(v.number, f.desc.type)); break;
    case FieldType::i32: r.*f.i32 = FieldWhole(v.number, f.desc.type); break;
    case FieldType::f32:
    case FieldType::count: r.*f.f32 = static_cast<float>(v.number); break;
    case FieldType::text: r.*f.text = v.text; break;
    case FieldType::remark:
        if (remark) *remark = v.text;
        break;
    }
}

// The same over stored bytes (a measure's detail area): `size` of a text counts its zero byte.
// A field outside `bytes` reads as 0 or empty and is not written.
FieldValue FieldGetStored(std::span<const std::uint8_t> bytes, const FieldDesc& f);
void FieldSetStored(std::span<std::uint8_t> bytes, const FieldDesc& f, const FieldValue& v);

// True when a number lies within the field's bounds (always for a field without bounds).
bool FieldInBounds(const FieldDesc& f, double v);
