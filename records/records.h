// The nursery records: file and key numbers, the in-memory record of every kind, and the
// conversion between those records and their stored form in the database members.
//
// Stored form of a master-data record: a fixed part of binary fields (little-endian, floats IEEE
// single precision) followed by the record's texts, each ended by a zero byte, in a fixed order.
// Texts are code page 850. A measure is kept in memory in its stored layout: a 20-byte head, the
// detail block of its kind and, when stored, its remark.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Data file numbers select the record kind of every operation; each index has its own key
// number, counted on from its data member's number.
enum : int {
    kFilePlot = 1,
    kKeyPlotName = 2,
    kKeyPlotNumber = 3,
    kFileCrop = 4,
    kKeyCropName = 5, // name, begin year, month, day, number
    kKeyCropNumber = 6,
    kKeyCropPlot = 7,
    kKeyCropGroup = 8,
    kFileGroup = 9,
    kKeyGroupName = 10,
    kKeyGroupNumber = 11,
    kFileFertiliser = 12,
    kKeyFertiliserName = 13,
    kKeyFertiliserNumber = 14,
    kFileAgent = 15,
    kKeyAgentName = 16,
    kKeyAgentNumber = 17,
    kFileFertiliserExchange = 20, // fertiliser layout, no index
    kFileAgentExchange = 21,      // agent layout, no index
    kFileMeasure = 22,
    kKeyMeasureNumber = 23,
    kKeyMeasureKindPlot = 24, // kind, plot, crop, year, month, day
    kKeyMeasureCropDate = 25, // crop, year, month, day
    kKeyMeasureDate = 26,     // year, month, day, crop
    kFileContainer = 28,
    kFileBackupPlot = 31, // backup files 31..36 carry the layouts of 1, 4, 9, 12, 15, 22
    kFileBackupCrop = 32,
    kFileBackupGroup = 33,
    kFileBackupFertiliser = 34,
    kFileBackupAgent = 35,
    kFileBackupMeasure = 36,
};

// Layout of a record, independent of the file that holds it.
enum class RecordLayout : int { none = -1, plot = 0, crop, group, fertiliser, agent, measure };
inline constexpr int kRecordLayoutCount = 6;

// The layout stored in a data file (1, 4, 9, 12, 15, 22, 20, 21, 31..36); none for any other.
RecordLayout RecordLayoutOfFile(int file);
// The data file a key number belongs to (the data file itself for a data file number); -1 if none.
int DataFileOfKey(int key);

// Per-layout constants of the stored form.
struct RecordLayoutInfo {
    RecordLayout layout;
    const char* name;           // for dumps: "plots", "crops", ...
    int file;                   // data file number in the database
    int number_key;             // key of the record number
    int name_key;               // key of the name, 0 for measures
    std::uint16_t fixed_length; // length of the fixed part
    std::uint16_t buffer_size;  // largest stored form the program builds or reads whole
};
const RecordLayoutInfo& RecordLayoutInfoOf(RecordLayout layout);

inline constexpr std::uint16_t kPlotFixed = 12, kCropFixed = 42, kGroupFixed = 4,
                               kFertiliserFixed = 46, kAgentFixed = 30, kMeasureHead = 20;
inline constexpr std::uint16_t kPlotBuffer = 125, kCropBuffer = 235, kGroupBuffer = 235,
                               kFertiliserBuffer = 4142, kAgentBuffer = 4152, kMeasureBuffer = 4116;
// Behind the measure head: detail block and remark together.
inline constexpr std::uint16_t kMeasureDetailArea = kMeasureBuffer - kMeasureHead;

// Longest texts (characters, code page 850) the in-memory records hold and the stored forms carry.
inline constexpr std::size_t kPlotNameMax = 25, kPlotSoilMax = 40, kPlotLocationMax = 45;
inline constexpr std::size_t kCropNameMax = 30, kCropMethodMax = 80, kCropRemarkMax = 80;
inline constexpr std::size_t kGroupNameMax = 80;
inline constexpr std::size_t kFertiliserNameMax = 30;
inline constexpr std::size_t kAgentNameMax = 30, kAgentIngredientMax = 25;

// A new number handed out by the store never is 0 or -1; references use them for "none".
inline constexpr std::int32_t kNoRecord = 0;
inline constexpr std::int32_t kNoPlot = -1;

// Edit modes of the editors.
enum : std::int16_t { kEditChange = 1, kEditNew = 2 };

struct Plot {
    std::int32_t number = 0;
    float area = 0;                  // square metres
    std::int16_t usable_percent = 0; // usable share of the area
    std::int16_t reserved = 0;       // 0 for a new plot; a stored one keeps its value
    std::string name;
    std::string soil_type;
    std::string location;
    std::string name_before; // name when the editor opened, not stored
    std::int16_t edit_mode = 0;
};

struct Crop {
    std::int32_t number = 0;
    std::uint16_t begin_day = 0, begin_month = 0, begin_year = 0;
    std::uint16_t end_day = 0, end_month = 0, end_year = 0;
    std::int32_t plot = 0;  // -1 or 0: not on a plot
    std::int32_t group = 0; // 0: no group
    float area = 0;         // square metres taken by the plants
    float plants = 0;       // stored as a whole number
    std::int32_t origin_plot = 0;
    float extra_value = 0;      // carried along unchanged by every write
    std::int16_t container = 0; // 1: pot or container crop
    std::string name_before;    // not stored
    std::string name;
    std::string method;
    std::string remark;
};

struct CropGroup {
    std::string name;
    std::string name_before; // not stored
    std::int32_t number = 0;
    std::int16_t edit_mode = 0;
};

// The remark of a fertiliser or agent is held apart (the current master-data remark).
struct Fertiliser {
    std::int32_t number = 0;
    float rate = 0, cost = 0;
    float nitrogen = 0, phosphorus = 0, potassium = 0, magnesium = 0, calcium = 0;
    float hours_permanent = 0, hours_seasonal = 0;
    std::int16_t unit = 0, placement = 0, spreading = 0;
    std::string name;
    std::string name_before; // not stored
    std::int16_t edit_mode = 0;
};

struct Agent {
    std::int32_t number = 0;
    float water = 0, rate = 0, hours_permanent = 0, hours_seasonal = 0, cost = 0;
    std::int16_t unit = 0, method = 0, group = 0;
    std::string name;
    std::string ingredient;
    std::int16_t edit_mode = 0;
    std::string name_before; // not stored
};

// A measure in memory is its stored layout: head, then detail block; its remark is held apart
// (the current measure remark) and only appended when the record is written.
struct Measure {
    std::array<std::uint8_t, kMeasureBuffer> bytes{};
};

struct MeasureHead {
    std::int32_t number = 0;
    std::int32_t plot = 0;
    std::int32_t crop = 0;
    std::uint16_t year = 0, month = 0, day = 0;
    std::uint16_t kind = 0;
};
MeasureHead MeasureHeadGet(const Measure& m);
void MeasureHeadSet(Measure& m, const MeasureHead& head);
// The detail area behind the head (detail block, then room for the remark).
std::span<std::uint8_t> MeasureDetail(Measure& m);
std::span<const std::uint8_t> MeasureDetail(const Measure& m);

// Values of a record created by an editor ("new" mode).
Plot PlotNew();
Crop CropNew();
CropGroup GroupNew();
Fertiliser FertiliserNew();
Agent AgentNew();

// Results of the conversions. Negative, so that they never meet a store error number.
enum : int {
    kRecOk = 0,
    kRecDamaged = -2,     // stored form shorter than its fixed part
    kRecTextTooLong = -3, // a text (not a remark) longer than its field
    kRecWrongLayout = -4, // file number of another layout
};

// Which text of a record is too long, for messages; nullptr when all fit.
const char* PlotTextTooLong(const Plot& r);
const char* CropTextTooLong(const Crop& r);
const char* GroupTextTooLong(const CropGroup& r);
const char* FertiliserTextTooLong(const Fertiliser& r);
const char* AgentTextTooLong(const Agent& r);

// Building the stored form. The texts are joined in their stored order with the byte 1 between
// them and every byte 1 then becomes the zero byte that ends a text; a byte 1 inside a text ends
// that text there, so the texts behind it keep their places. The number field is written as the
// record holds it. Remarks that do not fit the layout's buffer are cut to fit; any other text
// longer than its field gives kRecTextTooLong and leaves `out` empty.
int PlotToStored(const Plot& r, std::vector<std::uint8_t>& out);
int CropToStored(const Crop& r, std::vector<std::uint8_t>& out);
int GroupToStored(const CropGroup& r, std::vector<std::uint8_t>& out);
int FertiliserToStored(const Fertiliser& r, std::string_view remark,
                       std::vector<std::uint8_t>& out);
int AgentToStored(const Agent& r, std::string_view remark, std::vector<std::uint8_t>& out);
// Head, `detail_length` bytes of the detail area (cut to what the buffer holds), the remark and
// a terminating zero, at most kMeasureBuffer bytes in all. A year below 90 is stored as
// `today_year`.
int MeasureToStored(const Measure& m, int detail_length, std::string_view remark, int today_year,
                    std::vector<std::uint8_t>& out);

// Reading a stored form. Texts end at their zero byte or at the end of the record; texts missing
// at the end are empty; a text longer than its in-memory field is cut to it. The fields that are
// not stored (name at opening, edit mode) are left as the record holds them. A stored form
// shorter than the fixed part gives kRecDamaged and leaves the record unchanged.
int PlotFromStored(std::span<const std::uint8_t> in, Plot& r);
int CropFromStored(std::span<const std::uint8_t> in, Crop& r);
int GroupFromStored(std::span<const std::uint8_t> in, CropGroup& r);
int FertiliserFromStored(std::span<const std::uint8_t> in, Fertiliser& r, std::string& remark);
int AgentFromStored(std::span<const std::uint8_t> in, Agent& r, std::string& remark);
// The detail block of the record's kind is copied (a shorter record leaves the rest zero); the
// bytes behind it up to the first zero byte are the remark, empty when nothing is left. Anything
// behind the head of a kind without detail block is ignored. A record longer than the buffer is
// read up to the buffer's end.
int MeasureFromStored(std::span<const std::uint8_t> in, Measure& m, std::string& remark);

// The stored form's number field (every layout begins with it); 0 for a form shorter than 4.
std::int32_t StoredNumber(std::span<const std::uint8_t> in);
void StoredNumberSet(std::span<std::uint8_t> in, std::int32_t number);

// Identification resource: type 65537, number 1, the float 1.0 and the text without zero byte.
// The database carries "NB!GARTLING" in its plot member, exchange files their own text.
inline constexpr std::uint32_t kIdentType = 0x00010001;
inline constexpr std::uint32_t kIdentNumber = 1;
inline constexpr std::size_t kIdentArea = 33; // bytes read back when a file is opened
inline constexpr const char* kIdentDatabase = "NB!GARTLING";
inline constexpr const char* kIdentFertilisers = "NB!DUENGER";
inline constexpr const char* kIdentAgents = "NB!MITTEL";
std::vector<std::uint8_t> IdentificationResource(std::string_view text);
// True when `area` (the first resource read into a zeroed area of kIdentArea bytes) carries
// exactly `text` at offset 12.
bool IdentificationMatches(std::span<const std::uint8_t> area, std::string_view text);
