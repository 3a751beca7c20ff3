#include "records/records.h"

#include "records/bytes_le.h"
#include "records/codes.h"
#include "records/measure_blocks.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <utility>

using namespace recbytes;

namespace {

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
    std::size_t end = t.find_first_of(std::string_view("\0\1", 2));
    return end == std::string_view::npos ? t : t.substr(0, end);
}

void AppendText(std::vector<std::uint8_t>& out, std::string_view t) {
    out.insert(out.end(), t.begin(), t.end());
    out.push_back(0);
}

// Appends the texts, each ended by a zero byte. Nothing is appended when one is too long.
int AppendTexts(std::vector<std::uint8_t>& out,
                std::initializer_list<std::pair<std::string_view, std::size_t>> texts) {
    for (const auto& [text, max] : texts)
        if (StoredPart(text).size() > max) return kRecTextTooLong;
    for (const auto& [text, max] : texts)
        AppendText(out, StoredPart(text));
    return kRecOk;
}

// The remark fills at most what is left of the layout's buffer, its zero byte included.
void AppendRemark(std::vector<std::uint8_t>& out, std::string_view remark,
                  std::size_t buffer_size) {
    std::string_view r = StoredPart(remark);
    std::size_t room = buffer_size > out.size() ? buffer_size - out.size() - 1 : 0;
    AppendText(out, r.substr(0, std::min(r.size(), room)));
}

std::int32_t StoredCount(float f) {
    if (f != f) return 0; // NaN
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f <= -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(f); // towards zero
}

// Reads the texts behind the fixed part one after another.
struct TextReader {
    std::span<const std::uint8_t> in;
    std::size_t pos;

    std::string Next(std::size_t max) {
        std::size_t start = std::min(pos, in.size());
        std::size_t end = start;
        while (end < in.size() && in[end] != 0)
            ++end;
        pos = end + 1;
        std::size_t n = std::min(end - start, max);
        return std::string(reinterpret_cast<const char*>(in.data() + start), n);
    }
};

// A stored form is read whole into the layout's buffer: nothing behind its end is looked at.
std::span<const std::uint8_t> Clip(std::span<const std::uint8_t> in, std::size_t buffer_size) {
    return in.size() > buffer_size ? in.first(buffer_size) : in;
}

} // namespace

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
    if (i < 0 || i >= kRecordLayoutCount) i = static_cast<int>(RecordLayout::plot);
    return kLayouts[i];
}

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

std::span<std::uint8_t> MeasureDetail(Measure& m) {
    return std::span<std::uint8_t>(m.bytes).subspan(kMeasureHead);
}
std::span<const std::uint8_t> MeasureDetail(const Measure& m) {
    return std::span<const std::uint8_t>(m.bytes).subspan(kMeasureHead);
}

Plot PlotNew() {
    Plot r;
    r.usable_percent = 85;
    r.edit_mode = kEditNew;
    return r;
}

Crop CropNew() {
    Crop r;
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
const char*
TooLong(std::initializer_list<std::tuple<const char*, std::string_view, std::size_t>> l) {
    for (const auto& [name, text, max] : l)
        if (StoredPart(text).size() > max) return name;
    return nullptr;
}
} // namespace

const char* PlotTextTooLong(const Plot& r) {
    return TooLong({{"name", r.name, kPlotNameMax},
                    {"soil_type", r.soil_type, kPlotSoilMax},
                    {"location", r.location, kPlotLocationMax}});
}
const char* CropTextTooLong(const Crop& r) {
    return TooLong({{"name", r.name, kCropNameMax},
                    {"method", r.method, kCropMethodMax},
                    {"remark", r.remark, kCropRemarkMax}});
}
const char* GroupTextTooLong(const CropGroup& r) {
    return TooLong({{"name", r.name, kGroupNameMax}});
}
const char* FertiliserTextTooLong(const Fertiliser& r) {
    return TooLong({{"name", r.name, kFertiliserNameMax}});
}
const char* AgentTextTooLong(const Agent& r) {
    return TooLong(
        {{"name", r.name, kAgentNameMax}, {"ingredient", r.ingredient, kAgentIngredientMax}});
}

int PlotToStored(const Plot& r, std::vector<std::uint8_t>& out) {
    out.assign(kPlotFixed, 0);
    std::uint8_t* p = out.data();
    PutI32(p, r.number);
    PutF32(p + 4, r.area);
    PutI16(p + 8, r.usable_percent);
    // offset 10 is reserved and stays 0
    int rc = AppendTexts(
        out, {{r.name, kPlotNameMax}, {r.soil_type, kPlotSoilMax}, {r.location, kPlotLocationMax}});
    if (rc != kRecOk) out.clear();
    return rc;
}

int CropToStored(const Crop& r, std::vector<std::uint8_t>& out) {
    out.assign(kCropFixed, 0);
    std::uint8_t* p = out.data();
    PutI32(p, r.number);
    PutI32(p + 4, r.plot);
    PutU16(p + 8, r.begin_day);
    PutU16(p + 10, r.begin_month);
    PutU16(p + 12, r.begin_year);
    PutU16(p + 14, r.end_day);
    PutU16(p + 16, r.end_month);
    PutU16(p + 18, r.end_year);
    PutI32(p + 20, r.group);
    PutF32(p + 24, r.area);
    PutI32(p + 28, StoredCount(r.plants));
    PutI32(p + 32, r.origin_plot);
    PutF32(p + 36, r.extra_value);
    PutI16(p + 40, r.container);
    int rc = AppendTexts(
        out, {{r.name, kCropNameMax}, {r.method, kCropMethodMax}, {r.remark, kCropRemarkMax}});
    if (rc != kRecOk) out.clear();
    return rc;
}

int GroupToStored(const CropGroup& r, std::vector<std::uint8_t>& out) {
    out.assign(kGroupFixed, 0);
    PutI32(out.data(), r.number);
    int rc = AppendTexts(out, {{r.name, kGroupNameMax}});
    if (rc != kRecOk) out.clear();
    return rc;
}

int FertiliserToStored(const Fertiliser& r, std::string_view remark,
                       std::vector<std::uint8_t>& out) {
    out.assign(kFertiliserFixed, 0);
    std::uint8_t* p = out.data();
    PutI32(p, r.number);
    PutF32(p + 4, r.hours_permanent);
    PutF32(p + 8, r.hours_seasonal);
    PutF32(p + 12, r.rate);
    PutF32(p + 16, r.cost);
    PutF32(p + 20, r.nitrogen);
    PutF32(p + 24, r.phosphorus);
    PutF32(p + 28, r.potassium);
    PutF32(p + 32, r.magnesium);
    PutF32(p + 36, r.calcium);
    PutI16(p + 40, r.unit);
    PutI16(p + 42, r.placement);
    PutI16(p + 44, r.spreading);
    int rc = AppendTexts(out, {{r.name, kFertiliserNameMax}});
    if (rc != kRecOk) {
        out.clear();
        return rc;
    }
    AppendRemark(out, remark, kFertiliserBuffer);
    return kRecOk;
}

int AgentToStored(const Agent& r, std::string_view remark, std::vector<std::uint8_t>& out) {
    out.assign(kAgentFixed, 0);
    std::uint8_t* p = out.data();
    PutI32(p, r.number);
    PutF32(p + 4, r.hours_permanent);
    PutF32(p + 8, r.hours_seasonal);
    PutF32(p + 12, r.cost);
    PutF32(p + 16, r.water);
    PutF32(p + 20, r.rate);
    PutI16(p + 24, r.unit);
    PutI16(p + 26, r.method);
    PutI16(p + 28, r.group);
    int rc = AppendTexts(out, {{r.name, kAgentNameMax}, {r.ingredient, kAgentIngredientMax}});
    if (rc != kRecOk) {
        out.clear();
        return rc;
    }
    AppendRemark(out, remark, kAgentBuffer);
    return kRecOk;
}

int MeasureToStored(const Measure& m, int detail_length, std::string_view remark, int today_year,
                    std::vector<std::uint8_t>& out) {
    // The terminating zero always fits behind the detail block.
    std::size_t detail =
        static_cast<std::size_t>(std::clamp(detail_length, 0, kMeasureDetailArea - 1));
    out.assign(m.bytes.begin(), m.bytes.begin() + kMeasureHead + detail);
    if (GetU16(out.data() + 12) < 90)
        PutU16(out.data() + 12, static_cast<std::uint16_t>(today_year));
    AppendRemark(out, remark, kMeasureBuffer);
    return kRecOk;
}

int PlotFromStored(std::span<const std::uint8_t> in, Plot& r) {
    in = Clip(in, kPlotBuffer);
    if (in.size() < kPlotFixed) return kRecDamaged;
    const std::uint8_t* p = in.data();
    r.number = GetI32(p);
    r.area = GetF32(p + 4);
    r.usable_percent = GetI16(p + 8);
    r.reserved = GetI16(p + 10);
    TextReader t{in, kPlotFixed};
    r.name = t.Next(kPlotNameMax);
    r.soil_type = t.Next(kPlotSoilMax);
    r.location = t.Next(kPlotLocationMax);
    return kRecOk;
}

int CropFromStored(std::span<const std::uint8_t> in, Crop& r) {
    in = Clip(in, kCropBuffer);
    if (in.size() < kCropFixed) return kRecDamaged;
    const std::uint8_t* p = in.data();
    r.number = GetI32(p);
    r.plot = GetI32(p + 4);
    r.begin_day = GetU16(p + 8);
    r.begin_month = GetU16(p + 10);
    r.begin_year = GetU16(p + 12);
    r.end_day = GetU16(p + 14);
    r.end_month = GetU16(p + 16);
    r.end_year = GetU16(p + 18);
    r.group = GetI32(p + 20);
    r.area = GetF32(p + 24);
    r.plants = static_cast<float>(GetI32(p + 28));
    r.origin_plot = GetI32(p + 32);
    r.extra_value = GetF32(p + 36);
    r.container = GetI16(p + 40);
    TextReader t{in, kCropFixed};
    r.name = t.Next(kCropNameMax);
    r.method = t.Next(kCropMethodMax);
    r.remark = t.Next(kCropRemarkMax);
    return kRecOk;
}

int GroupFromStored(std::span<const std::uint8_t> in, CropGroup& r) {
    in = Clip(in, kGroupBuffer);
    if (in.size() < kGroupFixed) return kRecDamaged;
    r.number = GetI32(in.data());
    TextReader t{in, kGroupFixed};
    r.name = t.Next(kGroupNameMax);
    return kRecOk;
}

int FertiliserFromStored(std::span<const std::uint8_t> in, Fertiliser& r, std::string& remark) {
    in = Clip(in, kFertiliserBuffer);
    if (in.size() < kFertiliserFixed) return kRecDamaged;
    const std::uint8_t* p = in.data();
    r.number = GetI32(p);
    r.hours_permanent = GetF32(p + 4);
    r.hours_seasonal = GetF32(p + 8);
    r.rate = GetF32(p + 12);
    r.cost = GetF32(p + 16);
    r.nitrogen = GetF32(p + 20);
    r.phosphorus = GetF32(p + 24);
    r.potassium = GetF32(p + 28);
    r.magnesium = GetF32(p + 32);
    r.calcium = GetF32(p + 36);
    r.unit = GetI16(p + 40);
    r.placement = GetI16(p + 42);
    r.spreading = GetI16(p + 44);
    TextReader t{in, kFertiliserFixed};
    r.name = t.Next(kFertiliserNameMax);
    remark = t.Next(kFertiliserBuffer);
    return kRecOk;
}

int AgentFromStored(std::span<const std::uint8_t> in, Agent& r, std::string& remark) {
    in = Clip(in, kAgentBuffer);
    if (in.size() < kAgentFixed) return kRecDamaged;
    const std::uint8_t* p = in.data();
    r.number = GetI32(p);
    r.hours_permanent = GetF32(p + 4);
    r.hours_seasonal = GetF32(p + 8);
    r.cost = GetF32(p + 12);
    r.water = GetF32(p + 16);
    r.rate = GetF32(p + 20);
    r.unit = GetI16(p + 24);
    r.method = GetI16(p + 26);
    r.group = GetI16(p + 28);
    TextReader t{in, kAgentFixed};
    r.name = t.Next(kAgentNameMax);
    r.ingredient = t.Next(kAgentIngredientMax);
    remark = t.Next(kAgentBuffer);
    return kRecOk;
}

int MeasureFromStored(std::span<const std::uint8_t> in, Measure& m, std::string& remark) {
    in = Clip(in, kMeasureBuffer);
    if (in.size() < kMeasureHead) return kRecDamaged;
    m.bytes.fill(0);
    std::memcpy(m.bytes.data(), in.data(), kMeasureHead);
    remark.clear();
    const MeasureBlock* block = MeasureBlockOf(GetU16(in.data() + 18));
    if (!block) return kRecOk;
    std::size_t behind = in.size() - kMeasureHead;
    std::size_t detail = std::min<std::size_t>(block->detail_length, behind);
    std::memcpy(m.bytes.data() + kMeasureHead, in.data() + kMeasureHead, detail);
    if (behind > detail) {
        TextReader t{in, kMeasureHead + detail};
        remark = t.Next(kMeasureBuffer);
    }
    return kRecOk;
}

std::int32_t StoredNumber(std::span<const std::uint8_t> in) {
    return in.size() >= 4 ? GetI32(in.data()) : 0;
}

void StoredNumberSet(std::span<std::uint8_t> in, std::int32_t number) {
    if (in.size() >= 4) PutI32(in.data(), number);
}

std::vector<std::uint8_t> IdentificationResource(std::string_view text) {
    std::vector<std::uint8_t> out(12, 0);
    PutU32(out.data(), kIdentType);
    PutU32(out.data() + 4, kIdentNumber);
    PutF32(out.data() + 8, 1.0f);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

bool IdentificationMatches(std::span<const std::uint8_t> area, std::string_view text) {
    if (area.size() <= 12) return false;
    // The text ends at its zero byte or at the end of the area, as a zeroed area leaves it.
    std::size_t n = 0;
    while (12 + n < area.size() && area[12 + n] != 0)
        ++n;
    return std::string_view(reinterpret_cast<const char*>(area.data() + 12), n) == text;
}
