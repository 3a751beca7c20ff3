// One field of a record kind's field table (records/fields.h) as dump text and back: the
// number, float and text rules of the JSON and CSV dumps, shared by every kind that is dumped
// through a field table (the master-data kinds, the measures' detail blocks, the extra data).
#pragma once

#include "records/database_dump.h"
#include "records/fields.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

void PutInt(std::string& out, long long v);
// Floats in their shortest exact form; "NaN", "Infinity", "-Infinity" (quoted for JSON).
void PutFloat(std::string& out, float f, bool quote_specials);
void PutCsvText(std::string& out, std::string_view utf8);
// A stored count (a float field that holds a whole number) as that number.
std::int32_t StoredCountOf(float f);
// A whole number in [lo, hi], or why not.
bool ReadInt(const JsonValue& v, long long lo, long long hi, long long* out, std::string* why);
bool ReadFloat(const JsonValue& v, float* out, std::string* why);
// A text of at most `max` code page 850 characters that the stored form can hold.
bool ReadText(const JsonValue& v, std::size_t max, std::string* out, std::string* why);

// A field's value: JSON form (texts quoted and escaped) or CSV form.
template <class R>
void PutField(std::string& out, const Field<R>& f, const R& r, const std::string& remark,
              bool csv) {
    switch (f.desc.type) {
    case FieldType::i32:
        PutInt(out, r.*f.i32);
        break;
    case FieldType::i16:
        PutInt(out, r.*f.i16);
        break;
    case FieldType::u16:
        PutInt(out, r.*f.u16);
        break;
    case FieldType::f32:
        PutFloat(out, r.*f.f32, !csv);
        break;
    case FieldType::count:
        PutInt(out, StoredCountOf(r.*f.f32));
        break;
    case FieldType::text:
    case FieldType::remark: {
        std::string t = DumpUtf8(f.desc.type == FieldType::text ? r.*f.text : remark);
        if (csv)
            PutCsvText(out, t);
        else
            JsonQuote(out, t);
        break;
    }
    default: // block fields are of the four kinds above
        break;
    }
}

template <class R>
bool ReadField(const Field<R>& f, const JsonValue& v, R& r, std::string& remark, std::string* why) {
    long long x;
    switch (f.desc.type) {
    case FieldType::i32:
        if (!ReadInt(v, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &x, why))
            return false;
        r.*f.i32 = static_cast<std::int32_t>(x);
        return true;
    case FieldType::i16:
        if (!ReadInt(v, -32768, 32767, &x, why)) return false;
        r.*f.i16 = static_cast<std::int16_t>(x);
        return true;
    case FieldType::u16:
        if (!ReadInt(v, 0, 65535, &x, why)) return false;
        r.*f.u16 = static_cast<std::uint16_t>(x);
        return true;
    case FieldType::f32:
        return ReadFloat(v, &(r.*f.f32), why);
    case FieldType::count:
        if (!ReadInt(v, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &x, why))
            return false;
        r.*f.f32 = static_cast<float>(x);
        return true;
    case FieldType::text:
        return ReadText(v, f.desc.size, &(r.*f.text), why);
    case FieldType::remark:
        return ReadText(v, kMeasureBuffer, &remark, why);
    }
    return false;
}

