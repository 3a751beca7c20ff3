/*
 * Ties the members of each record type to a stored offset, width and type and to the way an editor
 * shows them, and moves single values between raw record bytes and a neutral value. The tables are
 * built at compile time from small maker functions, and static assertions stop the build when the
 * binary fields of a table leave a gap or overlap. The functions at the end work from a descriptor
 * and a byte span alone, so they know no record type. They keep no state and can be called in any
 * order; a field that doesn't fit its span is skipped without an error.
 */
#include "records/fields.h"

#include "records/bytes_le.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Field makers: the member, where it is stored, and how its editor shows it.
struct Shown {
    int control = 0;
    const char* format = nullptr;
    // The code tables use this instead of a control, which then stays 0.
    CodeUse codes = CodeUse{};
    // Equal limits mean no limit, so the defaults leave a field unbounded; see FieldInBounds.
    float low = 0, high = 0;
    std::uint8_t flags = 0;
};

// The initialiser is positional and has to follow the member order of FieldDesc, which takes the
// format before the control, the reverse of Shown.
constexpr FieldDesc Desc(const char* name, FieldType t, std::uint16_t offset, std::uint16_t size,
                         Shown s) {
    return {name, t, offset, size, s.format, s.control, s.codes, s.low, s.high, s.flags};
}

// Only the member pointer that fits the type is set, here and in the makers below, so code walking
// a table must pick the pointer by desc.type.
template <class R>
constexpr Field<R> I32(const char* n, std::int32_t R::*m, std::uint16_t at, Shown s = {}) {
    Field<R> f{Desc(n, FieldType::i32, at, 4, s)};
    f.i32 = m;
    return f;
}
template <class R>
constexpr Field<R> I16(const char* n, std::int16_t R::*m, std::uint16_t at, Shown s = {}) {
    Field<R> f{Desc(n, FieldType::i16, at, 2, s)};
    f.i16 = m;
    return f;
}
template <class R>
constexpr Field<R> U16(const char* n, std::uint16_t R::*m, std::uint16_t at, Shown s = {}) {
    Field<R> f{Desc(n, FieldType::u16, at, 2, s)};
    f.u16 = m;
    return f;
}
template <class R>
constexpr Field<R> F32(const char* n, float R::*m, std::uint16_t at, Shown s = {}) {
    Field<R> f{Desc(n, FieldType::f32, at, 4, s)};
    f.f32 = m;
    return f;
}
// A float in memory but a 32-bit whole number in the record: 12.7 is stored as 12 and reads back
// as 12.
template <class R>
constexpr Field<R> Count(const char* n, float R::*m, std::uint16_t at, Shown s = {}) {
    Field<R> f{Desc(n, FieldType::count, at, 4, s)};
    f.f32 = m;
    return f;
}
template <class R>
constexpr Field<R> Text(const char* n, std::string R::*m, std::size_t max, Shown s = {}) {
    // The offset 0 is no position, since texts follow the binary part; don't pass such a
    // descriptor to FieldGetStored or FieldSetStored, which would use the record's first bytes.
    // The size is the given maximum.
    Field<R> f{Desc(n, FieldType::text, 0, static_cast<std::uint16_t>(max), s)};
    f.text = m;
    return f;
}
// Has neither member pointer nor width; the stored accessors do nothing for this type.
template <class R> constexpr Field<R> Remark() {
    return Field<R>{Desc("remark", FieldType::remark, 0, 0, {})};
}

// Numbers of the master-data dialogs: the format fills the prompter's mask.
constexpr Shown Amount(int control, const char* format) {
    return {control, format};
}

// Binary layout: number 0 to 3, area 4 to 7, usable_percent 8 and 9, reserved 10 and 11, so
// kPlotFixed must be 12. A usable_percent of 101 fails FieldInBounds.
constexpr Field<Plot> kPlotFields[] = {
    I32("number", &Plot::number, 0),
    F32("area", &Plot::area, 4, Amount(7002, "%09.2f")),
    I16("usable_percent", &Plot::usable_percent, 8, {7003, "%03u", CodeUse{}, 0, 100}),
    // Shown nowhere: a new plot has 0 there, a stored or loaded one keeps what it holds.
    I16("reserved", &Plot::reserved, 10),
    Text("name", &Plot::name, kPlotNameMax, {7001}),
    Text("soil_type", &Plot::soil_type, kPlotSoilMax, {7030}),
    Text("location", &Plot::location, kPlotLocationMax, {7000}),
};

// The dates are set by the planting measures: the crop editor shows them, never reads them back.
constexpr Field<Crop> kCropFields[] = {
    I32("number", &Crop::number, 0),
    I32("plot", &Crop::plot, 4),
    U16("begin_day", &Crop::begin_day, 8),
    U16("begin_month", &Crop::begin_month, 10),
    U16("begin_year", &Crop::begin_year, 12),
    U16("end_day", &Crop::end_day, 14),
    U16("end_month", &Crop::end_month, 16),
    U16("end_year", &Crop::end_year, 18),
    I32("group", &Crop::group, 20),
    F32("area", &Crop::area, 24),
    Count("plants", &Crop::plants, 28),
    I32("origin_plot", &Crop::origin_plot, 32),
    F32("further_value", &Crop::extra_value, 36),
    I16("container", &Crop::container, 40, {5019}),
    Text("name", &Crop::name, kCropNameMax, {7023}),
    Text("method", &Crop::method, kCropMethodMax, {7027}),
    Text("remark", &Crop::remark, kCropRemarkMax, {7026}),
};

constexpr Field<CropGroup> kGroupFields[] = {
    I32("number", &CropGroup::number, 0),
    Text("name", &CropGroup::name, kGroupNameMax, {7063}),
};

// The nine floats fill bytes 4 to 39 and the three code words 40 to 45, which makes the fixed part
// 46 bytes.
constexpr Field<Fertiliser> kFertiliserFields[] = {
    I32("number", &Fertiliser::number, 0),
    F32("hours_permanent", &Fertiliser::hours_permanent, 4, Amount(7020, "%7.2f")),
    F32("hours_seasonal", &Fertiliser::hours_seasonal, 8, Amount(7022, "%7.2f")),
    F32("rate", &Fertiliser::rate, 12, Amount(7010, "%6.1f")),
    F32("cost", &Fertiliser::cost, 16, Amount(7050, "%7.2f")),
    F32("nitrogen", &Fertiliser::nitrogen, 20, Amount(7004, "%5.1f")),
    F32("phosphorus", &Fertiliser::phosphorus, 24, Amount(7005, "%5.1f")),
    F32("potassium", &Fertiliser::potassium, 28, Amount(7006, "%5.1f")),
    F32("magnesium", &Fertiliser::magnesium, 32, Amount(7007, "%5.1f")),
    F32("calcium", &Fertiliser::calcium, 36, Amount(7008, "%5.1f")),
    I16("unit", &Fertiliser::unit, 40, {.codes = kUseFertiliserUnit}),
    I16("placement", &Fertiliser::placement, 42, {.codes = kUseFertiliserPlacement}),
    I16("spreading", &Fertiliser::spreading, 44, {.codes = kUseFertiliserSpreading}),
    Text("name", &Fertiliser::name, kFertiliserNameMax, {7023}),
    Remark<Fertiliser>(),
};

// Five floats end at byte 23 and three code words at byte 29, so the fixed part is 30 bytes.
constexpr Field<Agent> kAgentFields[] = {
    I32("number", &Agent::number, 0),
    F32("hours_permanent", &Agent::hours_permanent, 4, Amount(7020, "%7.2f")),
    F32("hours_seasonal", &Agent::hours_seasonal, 8, Amount(7022, "%7.2f")),
    F32("cost", &Agent::cost, 12, Amount(7050, "%7.2f")),
    F32("water", &Agent::water, 16, Amount(7049, "%7.2f")),
    F32("rate", &Agent::rate, 20, Amount(7010, "%6.1f")),
    I16("unit", &Agent::unit, 24, {.codes = kUseAgentUnit}),
    I16("method", &Agent::method, 26, {.codes = kUseAgentMethod}),
    I16("group", &Agent::group, 28, {.codes = kUseAgentGroup}),
    Text("name", &Agent::name, kAgentNameMax, {7023}),
    Text("ingredient", &Agent::ingredient, kAgentIngredientMax, {7009}),
    Remark<Agent>(),
};

// The binary fields of every table cover the fixed part in order; texts come behind them.
template <class R, std::size_t N>
constexpr bool Covers(const Field<R> (&fields)[N], std::uint16_t fixed) {
    std::uint16_t at = 0;
    bool texts = false;
    for (const Field<R>& f : fields) {
        if (f.desc.type == FieldType::text || f.desc.type == FieldType::remark) {
            texts = true;
            continue;
        }
        // Each binary field must start where the previous one ended, and none may follow a text.
        // With `at` at 10, a field declared at 12 leaves a gap and one at 8 overlaps; both fail.
        if (texts || f.desc.offset != at) return false;
        at = static_cast<std::uint16_t>(at + f.desc.size);
    }
    return at == fixed;
}
// Adding or resizing a binary field needs the fixed size changed with it, or these assertions
// fail.
static_assert(Covers(kPlotFields, kPlotFixed));
static_assert(Covers(kCropFields, kCropFixed));
static_assert(Covers(kGroupFields, kGroupFixed));
static_assert(Covers(kFertiliserFields, kFertiliserFixed));
static_assert(Covers(kAgentFields, kAgentFixed));

bool Inside(std::size_t size, std::uint16_t offset, std::uint16_t width) {
    // A field may end exactly at the end of the data: in 10 bytes, offset 8 with width 2 fits,
    // offset 9 does not.
    return static_cast<std::size_t>(offset) + width <= size;
}

} // namespace

// The spans view constant tables that live as long as the program, so callers may keep them.
std::span<const Field<Plot>> PlotFields() { return kPlotFields; }
std::span<const Field<Crop>> CropFields() { return kCropFields; }
std::span<const Field<CropGroup>> GroupFields() { return kGroupFields; }
std::span<const Field<Fertiliser>> FertiliserFields() { return kFertiliserFields; }
std::span<const Field<Agent>> AgentFields() { return kAgentFields; }

bool FieldIsNumber(const FieldDesc& f) {
    return f.type != FieldType::text && f.type != FieldType::remark;
}

std::int32_t FieldWhole(double v, FieldType type) {
    // NaN passes neither limit test below and its conversion to an integer is undefined, so it is
    // caught first.
    if (std::isnan(v)) return 0;
    double lo = INT32_MIN, hi = INT32_MAX;
    if (type == FieldType::i16) lo = INT16_MIN, hi = INT16_MAX;
    if (type == FieldType::u16) lo = 0, hi = UINT16_MAX;
    // Clamping comes before the cast because converting an out-of-range double is undefined. The
    // cast then drops the fraction: for u16, -3.5 gives 0, 70000 gives 65535 and 12.9 gives 12.
    if (v <= lo) return static_cast<std::int32_t>(lo);
    if (v >= hi) return static_cast<std::int32_t>(hi);
    return static_cast<std::int32_t>(v);
}

FieldValue FieldGetStored(std::span<const std::uint8_t> d, const FieldDesc& f) {
    FieldValue v;
    // A record too short for the whole field yields the default value, never a partial read.
    if (!Inside(d.size(), f.offset, f.size)) return v;
    const std::uint8_t* p = d.data() + f.offset;
    switch (f.type) {
    case FieldType::i16: v.number = recbytes::GetI16(p); break;
    case FieldType::u16: v.number = recbytes::GetU16(p); break;
    case FieldType::i32:
    case FieldType::count: v.number = recbytes::GetI32(p); break;
    case FieldType::f32: v.number = recbytes::GetF32(p); break;
    case FieldType::text: {
        // The last byte of the field is its terminator, whatever a damaged record holds there.
        std::size_t n = 0;
        // Size counts the terminator here: a field of 5 yields at most 4 characters, and a size of
        // 0 yields an empty text.
        while (n + 1 < f.size && p[n] != 0)
            ++n;
        v.text.assign(reinterpret_cast<const char*>(p), n);
        break;
    }
    case FieldType::remark: break;
    }
    return v;
}

void FieldSetStored(std::span<std::uint8_t> d, const FieldDesc& f, const FieldValue& v) {
    if (!Inside(d.size(), f.offset, f.size)) return;
    std::uint8_t* p = d.data() + f.offset;
    switch (f.type) {
    case FieldType::i16:
        recbytes::PutI16(p, static_cast<std::int16_t>(FieldWhole(v.number, f.type)));
        break;
    case FieldType::u16:
        recbytes::PutU16(p, static_cast<std::uint16_t>(FieldWhole(v.number, f.type)));
        break;
    case FieldType::i32:
    case FieldType::count: recbytes::PutI32(p, FieldWhole(v.number, f.type)); break;
    case FieldType::f32: recbytes::PutF32(p, static_cast<float>(v.number)); break;
    case FieldType::text: {
        // Without this, size minus one would wrap to a huge unsigned limit and the copy would
        // overrun the field.
        if (f.size == 0) return;
        // Clearing first supplies the terminator and removes the tail of a longer earlier text.
        std::memset(p, 0, f.size);
        // Longer texts are cut silently: "Tomato" in a field of 5 becomes "Toma".
        std::memcpy(p, v.text.data(), std::min<std::size_t>(v.text.size(), f.size - 1u));
        break;
    }
    case FieldType::remark: break;
    }
}

bool FieldInBounds(const FieldDesc& f, double v) {
    // A field can't be pinned to one value this way, as equal limits switch the test off. With
    // real limits both ends are allowed and NaN is refused.
    if (f.low == f.high) return true;
    return v >= f.low && v <= f.high;
}
