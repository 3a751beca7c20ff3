/*
 * Converts records between their in-memory structs and the byte form kept in the database, and
 * maps file and key numbers to record layouts. The five master-data kinds share the templates
 * ToStored and FromStored, which both walk the field table from FieldsOf, so writing and reading
 * agree on offsets and text order. Measures bypass the table: their bytes already have the stored
 * layout, and only the length of the detail block decides where the remark begins. No state is
 * kept between calls; results go into objects of the caller, and the return code tells whether
 * they were filled.
 */
#include "records/records.h"

#include "records/bytes_le.h"
#include "records/codes.h"
#include "records/fields.h"
#include "records/measure_blocks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

using namespace recbytes;

namespace {

// Indexed by the value of RecordLayout, so the rows must stay in the order of that enum.
constexpr RecordLayoutInfo kLayouts[kRecordLayoutCount] = {
    {RecordLayout::plot, "plots", kFilePlot, kKeyPlotNumber, kKeyPlotName, kPlotFixed, kPlotBuffer},
    {RecordLayout::crop, "crops", kFileCrop, kKeyCropNumber, kKeyCropName, kCropFixed, kCropBuffer},
    {RecordLayout::group, "groups", kFileGroup, kKeyGroupNumber, kKeyGroupName, kGroupFixed,
     kGroupBuffer},
    {RecordLayout::fertiliser, "fertilisers", kFileFertiliser, kKeyFertiliserNumber,
     kKeyFertiliserName, kFertiliserFixed, kFertiliserBuffer},
    {RecordLayout::agent, "agents", kFileAgent, kKeyAgentNumber, kKeyAgentName, kAgentFixed,
     kAgentBuffer},
    {RecordLayout::measure, "measures", kFileMeasure, kKeyMeasureNumber, 0, kMeasureHead,
     kMeasureBuffer},
};

// The part of a text that is stored: up to its first byte 1 (the join separator, which becomes
// the text's end) or zero byte.
std::string_view StoredPart(std::string_view t) {
    // The length 2 is given explicitly because the set begins with a zero byte; taken as a plain C
    // string it would be empty.
    std::size_t end = t.find_first_of(std::string_view("\0\1", 2));
    return end == std::string_view::npos ? t : t.substr(0, end);
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view t) {
    // The text must already be cut by StoredPart: a zero byte inside it would end it early on
    // reading and shift all texts behind it.
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
}

// The remark fills at most what is left of the layout's buffer, its zero byte included.
void AppendRemark(std::vector<std::uint8_t>& out, std::string_view remark,
                  std::size_t buffer_size) {
    std::string_view r = StoredPart(remark);
    // One byte is held back for the terminating zero. A fertiliser named "Kalk" takes 46 + 5 = 51
    // bytes, which leaves 4142 - 51 - 1 = 4090 for the remark.
    std::size_t room = buffer_size > out.size() ? buffer_size - out.size() - 1 : 0;
    AppendText(out, r.substr(0, std::min(r.size(), room)));
}

std::int32_t StoredCount(float f) {
    // Converting NaN or a float outside the integer's range is undefined in C++, so these cases
    // are settled before the cast. The bound 2147483648 is 2 to the power 31, which a float holds
    // exactly, while INT32_MAX it cannot. 12.9 gives 12 and -12.9 gives -12.
    if (f != f) return 0; // NaN
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(f); // towards zero
}

// Reads the texts behind the fixed part one after another.
struct TextReader {
    std::span<const std::uint8_t> in;
    std::size_t pos;

    // The next text into `out`, in the memory `out` already holds (records read one after
    // the other into the same fields allocate nothing).
    void Next(std::size_t max, std::string& out) {
        // After a last text without zero byte, pos lies one past the end; limiting it here makes
        // every further text empty instead of reading outside the record.
        std::size_t start = std::min(pos, in.size());
        std::size_t end = start;
        while (end < in.size() && in[end] != 0)
            ++end;
        // Moves past the whole stored text even when only max bytes of it are kept, so a cut text
        // does not shift the ones behind it.
        pos = end + 1;
        std::size_t n = std::min(end - start, max);
        out.assign(reinterpret_cast<const char*>(in.data() + start), n);
    }
};

// A stored form is read whole into the layout's buffer: nothing behind its end is looked at.
std::span<const std::uint8_t> Clip(std::span<const std::uint8_t> in, std::size_t buffer_size) {
    return in.size() > buffer_size ? in.first(buffer_size) : in;
}

} // namespace

// Several files share a layout: exchange and backup files hold the same record form as the main
// data file of their kind.
RecordLayout RecordLayoutOfFile(int file) {
    switch (file) {
    case kFilePlot:
    case kFileBackupPlot:
        return RecordLayout::plot;
    case kFileCrop:
    case kFileBackupCrop:
        return RecordLayout::crop;
    case kFileGroup:
    case kFileBackupGroup:
        return RecordLayout::group;
    case kFileFertiliser:
    case kFileFertiliserExchange:
    case kFileBackupFertiliser:
        return RecordLayout::fertiliser;
    case kFileAgent:
    case kFileAgentExchange:
    case kFileBackupAgent:
        return RecordLayout::agent;
    case kFileMeasure:
    case kFileBackupMeasure:
        return RecordLayout::measure;
    default:
        return RecordLayout::none;
    }
}

// Exchange and backup files come back as their own number, for example 31 for 31, not as the main
// file 1. kFileContainer has no layout and gives -1.
int DataFileOfKey(int key) {
    switch (key) {
    case kFilePlot:
    case kKeyPlotName:
    case kKeyPlotNumber:
        return kFilePlot;
    case kFileCrop:
    case kKeyCropName:
    case kKeyCropNumber:
    case kKeyCropPlot:
    case kKeyCropGroup:
        return kFileCrop;
    case kFileGroup:
    case kKeyGroupName:
    case kKeyGroupNumber:
        return kFileGroup;
    case kFileFertiliser:
    case kKeyFertiliserName:
    case kKeyFertiliserNumber:
        return kFileFertiliser;
    case kFileAgent:
    case kKeyAgentName:
    case kKeyAgentNumber:
        return kFileAgent;
    case kFileMeasure:
    case kKeyMeasureNumber:
    case kKeyMeasureKindPlot:
    case kKeyMeasureCropDate:
    case kKeyMeasureDate:
        return kFileMeasure;
    default:
        // Files without index are read in physical order under their own number.
        return RecordLayoutOfFile(key) == RecordLayout::none ? -1 : key;
    }
}

const RecordLayoutInfo& RecordLayoutInfoOf(RecordLayout layout) {
    int i = static_cast<int>(layout);
    // Any value outside the table, none included, falls back to the plot row so that the reference
    // is always valid. A caller that must tell none apart has to test for it first.
    if (i < 0 || i >= kRecordLayoutCount) i = static_cast<int>(RecordLayout::plot);
    return kLayouts[i];
}

// The offsets here must match those in MeasureHeadSet: three 32-bit numbers at 0, 4 and 8, then
// four 16-bit values from 12 to 18, which together fill the 20 bytes of the head. MeasureToStored
// and MeasureFromStored also read the year at 12 and the kind at 18 directly.
MeasureHead MeasureHeadGet(const Measure& m) {
    const std::uint8_t* p = m.bytes.data();
    MeasureHead h;
    h.number = GetI32(p);
    h.plot = GetI32(p + 4);
    h.crop = GetI32(p + 8);
    h.year = GetU16(p + 12);
    h.month = GetU16(p + 14);
    h.day = GetU16(p + 16);
    h.kind = GetU16(p + 18);
    return h;
}

void MeasureHeadSet(Measure& m, const MeasureHead& h) {
    std::uint8_t* p = m.bytes.data();
    PutI32(p, h.number);
    PutI32(p + 4, h.plot);
    PutI32(p + 8, h.crop);
    PutU16(p + 12, h.year);
    PutU16(p + 14, h.month);
    PutU16(p + 16, h.day);
    PutU16(p + 18, h.kind);
}

// A view into the measure, not a copy: writing through it changes the record, and it must not
// outlive m.
std::span<std::uint8_t> MeasureDetail(Measure& m) {
    return std::span<std::uint8_t>(m.bytes).subspan(kMeasureHead);
}
std::span<const std::uint8_t> MeasureDetail(const Measure& m) {
    return std::span<const std::uint8_t>(m.bytes).subspan(kMeasureHead);
}

Plot PlotNew() {
    // The number stays 0, which is kNoRecord, as in the other functions for new records.
    Plot r;
    r.usable_percent = 85;
    r.edit_mode = kEditNew;
    return r;
}

Crop CropNew() {
    Crop r;
    // Set explicitly because the struct's default is 0, while kNoPlot is -1.
    r.plot = kNoPlot;
    return r;
}

CropGroup GroupNew() {
    CropGroup r;
    r.edit_mode = kEditNew;
    return r;
}

Fertiliser FertiliserNew() {
    Fertiliser r;
    r.unit = kCodeDtPerHa;
    r.placement = kCodeSpotRow;
    r.spreading = kCodeSpinnerSpreader;
    r.edit_mode = kEditNew;
    return r;
}

Agent AgentNew() {
    Agent r;
    r.unit = kCodePerMille;
    r.method = kCodeFieldSprayer;
    r.group = kCodeFungicide;
    r.edit_mode = kEditNew;
    return r;
}

namespace {

// The name of the first text of a record longer than its field; nullptr when all fit.
template <class R> const char* TooLong(const R& r) {
    // Measures only the part that would be stored: "ab", a byte 1 and "cdef" count as 2
    // characters.
    for (const Field<R>& f : FieldsOf<R>())
        if (f.desc.type == FieldType::text && StoredPart(r.*f.text).size() > f.desc.size)
            return f.desc.name;
    return nullptr;
}

// Builds the stored form from the record's field table: the binary fields at their offsets in
// the fixed part, then the texts in table order, then the remark cut to the layout's buffer.
template <class R>
int ToStored(const R& r, std::string_view remark, std::uint16_t fixed, std::uint16_t buffer,
             std::vector<std::uint8_t>& out) {
    // Tested before anything is built, so a refused record never leaves a partial form in out.
    if (TooLong(r)) {
        out.clear();
        return kRecTextTooLong;
    }
    // Zeroes the fixed part first, so that bytes no field covers are stored as zero rather than as
    // leftovers of an earlier record.
    out.assign(fixed, 0);
    for (const Field<R>& f : FieldsOf<R>()) {
        const FieldDesc& d = f.desc;
        // Computed again for each field, since appending a text can move the vector's memory and
        // leave an older pointer dangling.
        std::uint8_t* p = out.data() + d.offset;
        switch (d.type) {
        case FieldType::i16: PutI16(p, r.*f.i16); break;
        case FieldType::u16: PutU16(p, r.*f.u16); break;
        case FieldType::i32: PutI32(p, r.*f.i32); break;
        case FieldType::f32: PutF32(p, r.*f.f32); break;
        // Held as a float in memory but stored as a 32-bit whole number, so a fraction is lost on
        // writing.
        case FieldType::count: PutI32(p, StoredCount(r.*f.f32)); break;
        case FieldType::text: AppendText(out, StoredPart(r.*f.text)); break;
        // Takes whatever room is left in the buffer, which is why the remark has to follow all
        // other texts.
        case FieldType::remark: AppendRemark(out, remark, buffer); break;
        }
    }
    return kRecOk;
}

template <class R>
int FromStored(std::span<const std::uint8_t> in, std::uint16_t fixed, std::uint16_t buffer, R& r,
               std::string* remark) {
    in = Clip(in, buffer);
    // Returns before the first field is assigned, which keeps the record unchanged. From here on
    // every binary field can be read without a length check of its own.
    if (in.size() < fixed) return kRecDamaged;
    TextReader t{in, fixed};
    for (const Field<R>& f : FieldsOf<R>()) {
        const FieldDesc& d = f.desc;
        const std::uint8_t* p = in.data() + d.offset;
        switch (d.type) {
        case FieldType::i16: r.*f.i16 = GetI16(p); break;
        case FieldType::u16: r.*f.u16 = GetU16(p); break;
        case FieldType::i32: r.*f.i32 = GetI32(p); break;
        case FieldType::f32: r.*f.f32 = GetF32(p); break;
        case FieldType::count: r.*f.f32 = static_cast<float>(GetI32(p)); break;
        // Relies on the table listing the texts in the order ToStored wrote them; their positions
        // are not stored anywhere.
        case FieldType::text: t.Next(d.size, r.*f.text); break;
        case FieldType::remark:
            // Plots, crops and groups pass nullptr here, as they have no remark held apart from
            // the record.
            if (remark) t.Next(buffer, *remark);
            break;
        }
    }
    return kRecOk;
}

} // namespace

const char* PlotTextTooLong(const Plot& r) { return TooLong(r); }
const char* CropTextTooLong(const Crop& r) { return TooLong(r); }
const char* GroupTextTooLong(const CropGroup& r) { return TooLong(r); }
const char* FertiliserTextTooLong(const Fertiliser& r) { return TooLong(r); }
const char* AgentTextTooLong(const Agent& r) { return TooLong(r); }

// Plots, crops and groups hand over an empty remark; fertilisers and agents take theirs as an
// argument because their structs do not contain it.
int PlotToStored(const Plot& r, std::vector<std::uint8_t>& out) {
    return ToStored(r, {}, kPlotFixed, kPlotBuffer, out);
}
int CropToStored(const Crop& r, std::vector<std::uint8_t>& out) {
    return ToStored(r, {}, kCropFixed, kCropBuffer, out);
}
int GroupToStored(const CropGroup& r, std::vector<std::uint8_t>& out) {
    return ToStored(r, {}, kGroupFixed, kGroupBuffer, out);
}
int FertiliserToStored(const Fertiliser& r, std::string_view remark,
                       std::vector<std::uint8_t>& out) {
    return ToStored(r, remark, kFertiliserFixed, kFertiliserBuffer, out);
}
int AgentToStored(const Agent& r, std::string_view remark, std::vector<std::uint8_t>& out) {
    return ToStored(r, remark, kAgentFixed, kAgentBuffer, out);
}

// For a kind with a detail block, detail_length must equal that block's length: MeasureFromStored
// looks for the remark right behind it and would otherwise start at the wrong byte.
int MeasureToStored(const Measure& m, int detail_length, std::string_view remark, int today_year,
                    std::vector<std::uint8_t>& out) {
    // The terminating zero always fits behind the detail block.
    std::size_t detail =
        static_cast<std::size_t>(std::clamp(detail_length, 0, kMeasureDetailArea - 1));
    // With the largest detail length, 4095, head and detail take 4115 bytes; the remark is then
    // cut to nothing and its zero byte fills the buffer to 4116.
    out.assign(m.bytes.begin(), m.bytes.begin() + kMeasureHead + detail);
    // Changes only the stored copy; the measure in memory keeps its year. 89 becomes today_year,
    // 90 stays.
    if (GetU16(out.data() + 12) < 90)
        PutU16(out.data() + 12, static_cast<std::uint16_t>(today_year));
    AppendRemark(out, remark, kMeasureBuffer);
    return kRecOk;
}

int PlotFromStored(std::span<const std::uint8_t> in, Plot& r) {
    return FromStored(in, kPlotFixed, kPlotBuffer, r, nullptr);
}
int CropFromStored(std::span<const std::uint8_t> in, Crop& r) {
    return FromStored(in, kCropFixed, kCropBuffer, r, nullptr);
}
int GroupFromStored(std::span<const std::uint8_t> in, CropGroup& r) {
    return FromStored(in, kGroupFixed, kGroupBuffer, r, nullptr);
}
int FertiliserFromStored(std::span<const std::uint8_t> in, Fertiliser& r, std::string& remark) {
    return FromStored(in, kFertiliserFixed, kFertiliserBuffer, r, &remark);
}
int AgentFromStored(std::span<const std::uint8_t> in, Agent& r, std::string& remark) {
    return FromStored(in, kAgentFixed, kAgentBuffer, r, &remark);
}

int MeasureFromStored(std::span<const std::uint8_t> in, Measure& m, std::string& remark) {
    in = Clip(in, kMeasureBuffer);
    // Leaves both m and remark as they were; past this point the old contents of both are
    // replaced.
    if (in.size() < kMeasureHead) return kRecDamaged;
    // The bytes copied, then zeros up to the end of the buffer.
    auto take = [&](std::size_t n) {
        // Needs n to be no larger than in and m. Zeroing the rest keeps details of a previously
        // read, longer measure from showing through.
        std::memcpy(m.bytes.data(), in.data(), n);
        std::memset(m.bytes.data() + n, 0, m.bytes.size() - n);
    };
    remark.clear();
    const MeasureBlock* block = MeasureBlockOf(GetU16(in.data() + 18));
    if (!block) {
        // A kind without a detail block keeps every byte behind its head (the dump writes them
        // out and a load stores them again); the program shows no detail and no remark of it.
        const std::size_t tail = std::min<std::size_t>(in.size() - kMeasureHead, kMeasureDetailArea);
        take(kMeasureHead + tail);
        return kRecOk;
    }
    std::size_t behind = in.size() - kMeasureHead;
    // A shorter record gives what it has: if 10 bytes follow the head and the block has 16, the 10
    // are copied, the other 6 stay zero and there is no remark.
    std::size_t detail = std::min<std::size_t>(block->detail_length, behind);
    take(kMeasureHead + detail);
    if (behind > detail) {
        TextReader t{in, kMeasureHead + detail};
        // The limit is the whole buffer, so the remark is never cut here; it ends at its zero byte
        // or at the end of the record.
        t.Next(kMeasureBuffer, remark);
    }
    return kRecOk;
}

std::int32_t StoredNumber(std::span<const std::uint8_t> in) {
    // Works on any layout without decoding the record, because the number is its first field.
    return in.size() >= 4 ? GetI32(in.data()) : 0;
}

void StoredNumberSet(std::span<std::uint8_t> in, std::int32_t number) {
    // A form too short to hold a number is left untouched, without any sign to the caller.
    if (in.size() >= 4) PutI32(in.data(), number);
}

std::vector<std::uint8_t> IdentificationResource(std::string_view text) {
    // Twelve bytes for type, number and float, then the text. "NB!GARTLING" gives 12 + 11 = 23
    // bytes, so an area of kIdentArea bytes still has zeros behind it to mark the end.
    std::vector<std::uint8_t> out(12 + text.size(), 0);
    PutU32(out.data(), kIdentType);
    PutU32(out.data() + 4, kIdentNumber);
    PutF32(out.data() + 8, 1.0f);
    std::copy(text.begin(), text.end(), out.begin() + 12);
    return out;
}

bool IdentificationMatches(std::span<const std::uint8_t> area, std::string_view text) {
    // With 12 bytes or fewer there is no room for a text, so even an empty one does not match.
    if (area.size() <= 12) return false;
    // The text ends at its zero byte or at the end of the area, as a zeroed area leaves it.
    std::size_t n = 0;
    while (12 + n < area.size() && area[12 + n] != 0)
        ++n;
    // Compares the full length, so a longer text that merely begins with the expected one does not
    // match.
    return std::string_view(reinterpret_cast<const char*>(area.data() + 12), n) == text;
}
