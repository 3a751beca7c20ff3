/*
 * Reads and writes stand-alone record files through the store: exchange lists of fertilisers or
 * agents, one backup file per record layout, and a further file with the backup's extra data.
 * Reading runs in two stages: ReadStandalone gathers the raw records in a StoredList, then a check
 * function judges them and hands out a result only if the whole list passes. Writing creates a
 * file, appends records, closes and syncs it. BackupMembers does this under temporary names and
 * renames once the writing has succeeded. The restore functions work on lists that were checked
 * before, with the extra data after the records that own it.
 */
#include "exchange/exchange_files.h"

#include "records/database.h"
#include "records/extra.h"
#include "records/measure_blocks.h"
#include "store/store.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <cstdio>
#include <new>
#include <unordered_set>

namespace st = gartling::store;

// ends[i] is the offset just past record i, so a record starts where the one before it ends.
// Records of 3 and 5 bytes give ends {3, 8}, and record 1 is the 5 bytes from offset 3. The index
// must be below size(), and the span is good only until the next push, which may move the bytes.
std::span<const std::uint8_t> StoredList::operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends[i - 1];
    return {bytes.data() + begin, ends[i] - begin};
}

// The end is taken after the bytes are in. An empty record is legal and repeats the previous end.
// The record must not point into this same list, because growing the vector could move it while it
// is being copied.
void StoredList::push(std::span<const std::uint8_t> record) {
    bytes.insert(bytes.end(), record.begin(), record.end());
    ends.push_back(bytes.size());
}

namespace {

// Growth step of every exchange and backup file.
constexpr std::uint16_t kGrowth = 4096;
// Variable-length records, permanent; neither indexed nor transaction-logged.
constexpr std::uint16_t kStandaloneMode = st::kModePermanent | st::kModeVariable;
// A record longer than this is a damaged length, not a record: nothing the program writes
// comes near it, and the check comes before any buffer of that size is made.
constexpr std::size_t kLongestRecord = 1u << 16;

// Takes the length directly because the extra data has no RecordLayout to look it up from.
// Creating and reading a file both go through here, so the two descriptions agree. The length
// covers the fixed part only; variable mode lets a record run on behind it.
st::FileSetDef DefinitionOfLength(int file, std::uint16_t fixed_length, const std::string& base) {
    st::FileSetDef def;
    def.name = base;
    def.file_number = static_cast<std::int16_t>(file);
    def.record_length = fixed_length;
    def.data_extension = kGrowth;
    def.data_mode = kStandaloneMode;
    return def;
}
st::FileSetDef Definition(int file, RecordLayout layout, const std::string& base) {
    return DefinitionOfLength(file, RecordLayoutInfoOf(layout).fixed_length, base);
}

// Syncs a file and its directory by name; false when the system refuses.
bool SyncPath(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    // The file's own sync alone decides the result. The directory sync below is an attempt whose
    // failure is not reported.
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    const std::size_t slash = path.rfind('/');
    // The slash stays in the directory name, so that "/x" gives "/" and not an empty path. A name
    // without a slash lies in the current directory.
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    return ok;
}

// Copies the stored form of the current record of `file` into `buf`; *record gets its bytes.
// Store error or 0. The buffer only ever grows, so that a walk over a file fills it neither
// anew nor with zeros for every record.
int ReadCurrent(st::Store& s, int file, std::vector<std::uint8_t>& buf,
                std::span<const std::uint8_t>* record) {
    // Large enough at the start that the second read below is needed only for unusually long
    // records. *record points into this buffer, so the next call with the same buffer overwrites
    // it.
    if (buf.size() < kMeasureBuffer) buf.resize(kMeasureBuffer);
    std::size_t length = 0;
    int rc = st::read_current(s, file, buf.data(), buf.size(), &length);
    // The store says the buffer is too small but the length has to be asked for separately. The
    // length is tested against the limit before the resize, so a damaged value cannot cause a huge
    // allocation.
    if (rc == st::kErrBufferSmall) {
        if ((rc = st::current_length(s, file, &length)) != st::kOk) return rc;
        if (length > kLongestRecord) return st::kErrBadRecord;
        buf.resize(length);
        rc = st::read_current(s, file, buf.data(), buf.size(), &length);
    }
    if (rc != st::kOk) return rc;
    // A span longer than the buffer would let the caller read past its end.
    if (length > buf.size()) return st::kErrBadRecord;
    *record = {buf.data(), length};
    return st::kOk;
}

// A name as its unique index compares it: cut to the key length, letters a to z upper-cased,
// trailing blanks (the key's padding) dropped.
std::string NameKeyForm(std::string_view name, int name_key) {
    // The lengths here must match those of the name indexes, or two names could pass as different
    // here and still collide when added. An unlisted key gives an empty form.
    std::size_t length = 0;
    switch (name_key) {
    case kKeyPlotName:
        length = 25;
        break;
    case kKeyGroupName:
        length = 80;
        break;
    case kKeyFertiliserName:
    case kKeyAgentName:
        length = 30;
        break;
    default:
        return {};
    }
    // Cutting comes before trimming, so blanks that end up last after the cut are dropped too.
    // "Feld  " and "FELD" both become "FELD", and two plot names that differ only from the 26th
    // byte on become equal. Bytes outside a to z stay as they are.
    std::string k(name.substr(0, std::min(name.size(), length)));
    for (char& c : k)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    while (!k.empty() && k.back() == ' ')
        k.pop_back();
    return k;
}

// One stored form of `layout` as the database would store it: decoded and encoded again, so
// that what is checked is what an add writes (texts cut to their fields, a text ending at a
// byte 1, a measure's year below 90). Its name (empty for crops and measures) and measure head.
struct Decoded {
    // Set only after the last decoding succeeds. While it is false the other fields may be half
    // filled and mean nothing.
    bool ok = false;
    std::vector<std::uint8_t> stored;
    std::string name;
    MeasureHead head;
};
// Decodes the input, encodes the result into d.stored and decodes that once more. The second
// decoding proves that the bytes to be kept can be read back, and it supplies the name as it will
// be after cutting. Record types without a name member leave d.name empty.
template <class R, class From, class To>
void Canonical(std::span<const std::uint8_t> in, Decoded& d, From from, To to) {
    R r;
    std::string remark;
    if (from(in, r, remark) != kRecOk || to(r, remark, d.stored) != kRecOk) return;
    R again;
    d.ok = from(d.stored, again, remark) == kRecOk;
    if constexpr (requires { again.name; }) d.name = again.name;
}
Decoded Decode(RecordLayout layout, std::span<const std::uint8_t> in) {
    Decoded d;
    switch (layout) {
    case RecordLayout::plot:
        Canonical<Plot>(
            in, d, [](auto i, Plot& r, std::string&) { return PlotFromStored(i, r); },
            [](const Plot& r, const std::string&, auto& o) { return PlotToStored(r, o); });
        break;
    case RecordLayout::crop:
        Canonical<Crop>(
            in, d, [](auto i, Crop& r, std::string&) { return CropFromStored(i, r); },
            [](const Crop& r, const std::string&, auto& o) { return CropToStored(r, o); });
        break;
    case RecordLayout::group:
        Canonical<CropGroup>(
            in, d, [](auto i, CropGroup& r, std::string&) { return GroupFromStored(i, r); },
            [](const CropGroup& r, const std::string&, auto& o) { return GroupToStored(r, o); });
        break;
    case RecordLayout::fertiliser:
        Canonical<Fertiliser>(
            in, d,
            [](auto i, Fertiliser& r, std::string& rem) { return FertiliserFromStored(i, r, rem); },
            [](const Fertiliser& r, const std::string& rem, auto& o) {
                return FertiliserToStored(r, rem, o);
            });
        break;
    case RecordLayout::agent:
        Canonical<Agent>(
            in, d, [](auto i, Agent& r, std::string& rem) { return AgentFromStored(i, r, rem); },
            [](const Agent& r, const std::string& rem, auto& o) {
                return AgentToStored(r, rem, o);
            });
        break;
    // Measures do not fit Canonical, because encoding one also needs the detail length for its
    // kind and the current year. The head is therefore taken twice: first to find that length,
    // then from the re-encoded form, which is the one callers test.
    case RecordLayout::measure: {
        Measure m;
        std::string remark;
        if (MeasureFromStored(in, m, remark) != kRecOk) break;
        d.head = MeasureHeadGet(m);
        if (MeasureToStored(m, MeasureDetailLength(d.head.kind), remark, DbTodayYear(), d.stored) !=
            kRecOk)
            break;
        d.ok = MeasureFromStored(d.stored, m, remark) == kRecOk;
        d.head = MeasureHeadGet(m);
        break;
    }
    default:
        break;
    }
    return d;
}

} // namespace

// ---- stand-alone files ------------------------------------------------------------------------

ExchangeName ExchangeFileName(std::string_view name) {
    // The dot that splits is the first one of the file's own name, not of a directory before it.
    const std::size_t slash = name.rfind('/');
    // Searching from behind the last slash keeps dots in directories out of it. "a.b/list.x.y"
    // splits into "a.b/list" and ".x.y"; "a.b/list" has no dot of its own and gets ".dat".
    const std::size_t from = slash == std::string_view::npos ? 0 : slash + 1;
    const std::size_t dot = name.find('.', from);
    if (dot == std::string_view::npos) return {std::string(name), ".dat"};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

// On success the set stays open under its file number for StandaloneAppend, until StandaloneClose
// ends it.
int StandaloneCreate(st::Store& s, int file, RecordLayout layout, const ExchangeName& name) {
    return st::create_set(s, Definition(file, layout, name.base), name.ext, "");
}

// A record's number goes in with the rest of its bytes, so a caller that wants none in the file
// clears it first, as ExchangeAdd does.
int StandaloneAppend(st::Store& s, int file, std::span<const std::uint8_t> stored) {
    return st::add_record_keeping_number(s, file, stored.data(), stored.size());
}

// Closing comes first, so that what the store still holds has reached the file before the sync.
// The path must name the file that was open under this number. After an error the file is still on
// disk, and the caller decides about removing it.
int StandaloneClose(st::Store& s, int file, const std::string& path) {
    int rc = st::close_set(s, file);
    if (rc != st::kOk) return rc;
    return SyncPath(path) ? st::kOk : st::kErrSync;
}

namespace {

// *out is filled only when the result is kXfOk. Once the set is open, every way out passes the
// close at the end, which is why failures inside are noted in result and not returned at once.
int ReadStandalone(st::Store& s, const st::FileSetDef& def, const ExchangeName& name,
                   std::string_view ident, StoredList* out) {
    const int file = def.file_number;
    *out = StoredList{};
    const std::string path = name.full();
    {
        // A file the system will not give us is another fault than a file of the wrong kind.
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return kXfUnreadable;
        ::close(fd);
    }
    // Opened read-only whatever its state, so that a damaged file is never written to.
    if (st::open_set(s, def, name.ext, "", st::kModeReadOnly) != st::kOk) return kXfWrongType;
    int result = kXfOk;
    try {
        // An empty ident means the file carries no identification, as with the backup members, and
        // the test is skipped.
        if (!ident.empty()) {
            std::vector<std::uint8_t> area(kIdentArea, 0);
            if (st::read_first_app_resource(s, file, area.data(), area.size()) != st::kOk ||
                !IdentificationMatches(area, ident))
                result = kXfWrongType;
        }
        std::vector<std::uint8_t> buf;
        // After a failed identification the walk starts as if already at its end, so no record of
        // a foreign file is read.
        int rc = result == kXfOk ? st::read_first(s, file, nullptr) : st::kErrNoRecord;
        while (rc == st::kOk) {
            std::span<const std::uint8_t> record;
            rc = ReadCurrent(s, file, buf, &record);
            if (rc != st::kOk) break;
            out->push(record);
            rc = st::read_next(s, file, nullptr);
        }
        // Running out of records is the only proper end of the walk. If the fourth record cannot
        // be read, the first three are not delivered either, because a partial list would look
        // like a complete one.
        if (result == kXfOk && rc != st::kErrNoRecord) result = kXfWrongType;
    } catch (const std::bad_alloc&) {
        // Running out of memory is treated as a bad file; a damaged length can be its cause.
        // Catching it here also makes sure that the set is closed.
        result = kXfWrongType;
    }
    st::close_set(s, file);
    // Drops whatever was gathered before the failure.
    if (result != kXfOk) *out = StoredList{};
    return result;
}

} // namespace

int StandaloneRead(st::Store& s, int file, RecordLayout layout, const ExchangeName& name,
                   std::string_view ident, StoredList* out) {
    return ReadStandalone(s, Definition(file, layout, name.base), name, ident, out);
}

// ---- exchange files of definitions -------------------------------------------------------------

int ExchangeFileOf(RecordLayout layout) {
    // 0 stands for a layout without an exchange file. Callers test for it before they touch the
    // store.
    return layout == RecordLayout::fertiliser ? kFileFertiliserExchange
           : layout == RecordLayout::agent    ? kFileAgentExchange
                                              : 0;
}

std::string_view ExchangeIdentOf(RecordLayout layout) {
    return layout == RecordLayout::fertiliser ? kIdentFertilisers
           : layout == RecordLayout::agent    ? kIdentAgents
                                              : "";
}

// On success the set is left open for ExchangeAdd, and StandaloneClose has to follow the last
// record.
int ExchangeCreate(st::Store& s, RecordLayout layout, const ExchangeName& name) {
    const int file = ExchangeFileOf(layout);
    if (file == 0) return st::kErrArgument;
    int rc = StandaloneCreate(s, file, layout, name);
    if (rc != st::kOk) return rc;
    // The identification goes in before any record, as the file's first application resource.
    const std::vector<std::uint8_t> ident = IdentificationResource(ExchangeIdentOf(layout));
    rc = st::add_resource(s, file, ident.data(), ident.size());
    if (rc != st::kOk) st::close_set(s, file);
    return rc;
}

// The result can come from either of two code sets: a kRec code when the definition cannot be
// encoded, in which case nothing is written, or otherwise the store's code from appending.
int ExchangeAdd(st::Store& s, const Fertiliser& f, std::string_view remark) {
    std::vector<std::uint8_t> buf;
    int rc = FertiliserToStored(f, remark, buf);
    if (rc != kRecOk) return rc;
    StoredNumberSet(buf, 0); // another installation numbers them itself
    return StandaloneAppend(s, kFileFertiliserExchange, buf);
}

int ExchangeAdd(st::Store& s, const Agent& a, std::string_view remark) {
    std::vector<std::uint8_t> buf;
    int rc = AgentToStored(a, remark, buf);
    if (rc != kRecOk) return rc;
    StoredNumberSet(buf, 0);
    return StandaloneAppend(s, kFileAgentExchange, buf);
}

const std::string& ExchangeDefinitions::name(std::size_t i) const {
    // Only the vector that belongs to the layout is filled, so the index must be below that one's
    // size.
    return layout == RecordLayout::fertiliser ? fertilisers[i].name : agents[i].name;
}

// Accepts the list as a whole or not at all: definitions gather in a local object that is moved to
// *out at the end. Equal names within the file are let through here, while BackupCheck refuses
// them.
int ExchangeCheck(RecordLayout layout, const StoredList& records, ExchangeDefinitions* out) {
    *out = ExchangeDefinitions{};
    if (ExchangeFileOf(layout) == 0) return kXfWrongType;
    ExchangeDefinitions d;
    d.layout = layout;
    const std::size_t longest = RecordLayoutInfoOf(layout).buffer_size;
    try {
        for (std::size_t i = 0; i < records.size(); ++i) {
            // Tested before decoding, so that an oversized record never reaches the decoder.
            if (records[i].size() > longest) return kXfWrongType;
            const Decoded c = Decode(layout, records[i]);
            if (!c.ok) return kXfWrongType;
            // A definition without a name could never be found or chosen again.
            if (NameKeyForm(c.name, RecordLayoutInfoOf(layout).name_key).empty())
                return kXfWrongType;
            std::string remark;
            if (layout == RecordLayout::fertiliser) {
                Fertiliser f;
                // Works on the re-encoded bytes, so the caller sees texts already cut to what an
                // add would store. Decode has just read these same bytes successfully, so the
                // result needs no second test.
                FertiliserFromStored(c.stored, f, remark);
                // A number from the file means nothing in this database, even if the file carries
                // one.
                f.number = 0;
                d.fertilisers.push_back(std::move(f));
            } else {
                Agent a;
                AgentFromStored(c.stored, a, remark);
                a.number = 0;
                d.agents.push_back(std::move(a));
            }
            // Pushed once per record in step with the definitions, so remarks[i] belongs to
            // fertilisers[i] or agents[i].
            d.remarks.push_back(std::move(remark));
        }
    } catch (const std::bad_alloc&) {
        return kXfWrongType;
    }
    *out = std::move(d);
    return kXfOk;
}

int ExchangeRead(st::Store& s, RecordLayout layout, const ExchangeName& name,
                 ExchangeDefinitions* out) {
    *out = ExchangeDefinitions{};
    const int file = ExchangeFileOf(layout);
    if (file == 0) return kXfWrongType;
    StoredList records;
    int rc = StandaloneRead(s, file, layout, name, ExchangeIdentOf(layout), &records);
    if (rc != kXfOk) return rc;
    return ExchangeCheck(layout, records, out);
}

// ---- backup files ------------------------------------------------------------------------------

namespace {

// A member number is an index into this table and into kBackupFiles, so both must keep the same
// order. BackupMemberOfExtraKind returns such indexes as plain numbers and has to follow any
// change here.
constexpr RecordLayout kBackupLayouts[kBackupMembers] = {
    RecordLayout::plot,       RecordLayout::crop,  RecordLayout::group,
    RecordLayout::fertiliser, RecordLayout::agent, RecordLayout::measure};
constexpr int kBackupFiles[kBackupMembers] = {kFileBackupPlot,  kFileBackupCrop,
                                              kFileBackupGroup, kFileBackupFertiliser,
                                              kFileBackupAgent, kFileBackupMeasure};

// The backup file's name split for the store: the whole name is the base, no extension, so that
// a temporary name behind the final one needs no second rule.
ExchangeName WholeName(const std::string& path) {
    return {path, ""};
}

} // namespace

// Any number outside the table gives none, which the callers refuse. This also covers the -1 that
// stands for the extra data.
RecordLayout BackupLayout(int member) {
    return member >= 0 && member < kBackupMembers ? kBackupLayouts[member] : RecordLayout::none;
}
// Gives the database's file for a member, where BackupFile gives the stand-alone one. Mixing them
// up would direct a restore at the backup's number.
int BackupDataFile(int member) {
    return member >= 0 && member < kBackupMembers ? RecordLayoutInfoOf(kBackupLayouts[member]).file
                                                  : 0;
}
int BackupFile(int member) {
    return member >= 0 && member < kBackupMembers ? kBackupFiles[member] : 0;
}

// Applied on both sides with different effect: writing leaves such a measure out, while checking
// refuses a file that contains one. Tightening the rule would therefore make existing backups
// unreadable.
bool BackupKeepsMeasure(const MeasureHead& h) {
    return h.year != 0 && h.month != 0 && h.day != 0 && h.kind != 0 && h.crop > 0 && h.plot > 0;
}

namespace {

// What a backup walk keeps and where it goes.
struct BackupCopy {
    st::AppendRun run;
    bool measures = false;
    Measure head; // the measure's head bytes, for BackupKeepsMeasure
    // Counts the records appended, not those visited, so measures left out do not show in it.
    std::size_t count = 0;
    // The new file once more, to have the system write each run out while the next is gathered,
    // so that the sync at the end waits for little (-1: no such help).
    int writeback = -1;
    BackupCopy() = default;
    // A copy would close the same descriptor a second time.
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;
    ~BackupCopy() {
        if (writeback >= 0) ::close(writeback);
    }
};

// Called for each record of the walk that BackupWrite starts. Leaving a measure out returns kOk,
// so that the walk does not count as failed.
int CopyIntoBackup(void* user, const std::uint8_t* record, std::size_t length) {
    auto& copy = *static_cast<BackupCopy*>(user);
    if (length > kLongestRecord) return st::kErrBadRecord;
    // The head alone decides: a measure in memory is its stored layout, so the head's bytes are
    // all the record needs for it.
    if (copy.measures) {
        // Too short to hold a head; without this test the copy below would read past the record.
        if (length < kMeasureHead) return st::kOk;
        std::copy_n(record, kMeasureHead, copy.head.bytes.begin());
        if (!BackupKeepsMeasure(MeasureHeadGet(copy.head))) return st::kOk;
    }
    // Remembered because a changed start after the append shows that a run has gone out, which is
    // the moment to start the system writing. Offset 0 with length 0 means the whole file to its
    // end. The result of that call is ignored, since it only saves time.
    const std::uint32_t run_start = copy.run.start;
    const int rc = st::append_record(copy.run, record, length);
    if (rc != st::kOk) return rc;
    ++copy.count;
    // Only a start: the sync at the end still waits for every byte.
    if (copy.run.start != run_start && copy.writeback >= 0)
        ::sync_file_range(copy.writeback, 0, 0, SYNC_FILE_RANGE_WRITE);
    return st::kOk;
}

} // namespace

int BackupWrite(st::Store& s, int member, const std::string& path, std::size_t* count) {
    *count = 0;
    const RecordLayout layout = BackupLayout(member);
    if (layout == RecordLayout::none) return st::kErrArgument;
    const int file = BackupFile(member);
    // The walk over the database goes through the layout's number index.
    const int key = RecordLayoutInfoOf(layout).number_key;
    // The new file lives in a store of its own, so that it takes no part in the database's
    // operations; the records go in as add_record_keeping_number would put them, in runs.
    st::Store out;
    int rc = StandaloneCreate(out, file, layout, WholeName(path));
    if (rc != st::kOk) return rc;
    // The block also limits the life of copy, whose destructor closes the extra descriptor before
    // the set is closed or the file removed.
    try {
        BackupCopy copy;
        copy.measures = layout == RecordLayout::measure;
        copy.writeback = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        rc = st::append_begin(out, file, &copy.run);
        if (rc == st::kOk) rc = st::visit_records(s, key, CopyIntoBackup, &copy);
        // Finishes the last, partly filled run. It is reached only after a complete walk, since a
        // broken one leads to the file being removed anyway.
        if (rc == st::kOk) rc = st::append_end(copy.run);
        *count = copy.count;
    } catch (const std::bad_alloc&) {
        rc = st::kErrArgument;
    }
    // A file that is not complete must not remain under this name, where it could be taken for a
    // backup.
    if (rc != st::kOk) {
        *count = 0;
        st::close_set(out, file);
        std::remove(path.c_str());
        return rc;
    }
    rc = StandaloneClose(out, file, path);
    // Without a successful close and sync the file may not be whole on disk, so it is not kept.
    if (rc != st::kOk) std::remove(path.c_str());
    return rc;
}

// Passes or refuses the file as a whole. The records handed out are the re-encoded ones, so a
// restore writes what was checked here.
int BackupCheck(int member, const StoredList& records, BackupContent* out) {
    *out = BackupContent{};
    const RecordLayout layout = BackupLayout(member);
    if (layout == RecordLayout::none) return kXfWrongType;
    const RecordLayoutInfo& info = RecordLayoutInfoOf(layout);
    BackupContent checked;
    try {
        std::unordered_set<std::int32_t> numbers;
        std::unordered_set<std::string> names;
        std::size_t unnumbered = 0;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto in = records[i];
            if (in.size() > info.buffer_size) return kXfWrongType;
            const Decoded d = Decode(layout, in);
            if (!d.ok) return kXfWrongType;
            const std::int32_t number = StoredNumber(in);
            // Zero means no number and may occur repeatedly; any other number must be positive and
            // new. Numbers 3, 5, 3 fail at the third record.
            if (number == 0) {
                ++unnumbered;
            } else if (number < 0 || !numbers.insert(number).second) {
                return kXfWrongType;
            }
            // Compared in the index's form, so "Feld" and "FELD " count as the same name. Crops
            // are left out because NameKeyForm gives an empty form for their key, and the second
            // crop would look like a duplicate of the first.
            if (info.name_key != 0 && info.name_key != kKeyCropName &&
                !names.insert(NameKeyForm(d.name, info.name_key)).second)
                return kXfWrongType;
            if (layout == RecordLayout::measure && !BackupKeepsMeasure(d.head)) return kXfWrongType;
            checked.records.push(d.stored);
        }
        // Either every record keeps its number or none carries one (an older installation's
        // master data); a mixture cannot come from any backup and could collide on restore.
        if ((unnumbered != 0 && unnumbered != records.size()) ||
            (layout == RecordLayout::measure && unnumbered != 0))
            return kXfWrongType;
        // Tells the restore that the records will get new numbers, so that references to old ones
        // cannot be relied on. An empty file passes and counts as not renumbered.
        checked.renumbered = unnumbered != 0;
    } catch (const std::bad_alloc&) {
        return kXfWrongType;
    }
    *out = std::move(checked);
    return kXfOk;
}

int BackupRead(st::Store& s, int member, const std::string& path, BackupContent* out) {
    *out = BackupContent{};
    const RecordLayout layout = BackupLayout(member);
    if (layout == RecordLayout::none) return kXfWrongType;
    StoredList records;
    // Member files are written without an identification, so it is BackupCheck that has to
    // recognise a file of the wrong content.
    int rc = StandaloneRead(s, BackupFile(member), layout, WholeName(path), "", &records);
    if (rc != kXfOk) return rc;
    return BackupCheck(member, records, out);
}

// Works in two phases: first all new files are written under temporary names, then they are
// renamed over the old ones. A failure while writing leaves the previous backup untouched.
int BackupMembers(st::Store& s, const int (&flags)[kBackupMembers],
                  std::string (*path_of)(int member), void (*progress)(int member),
                  int* failed_file) {
    *failed_file = 0;
    std::vector<std::string> finals, temps;
    // Removes the temporary files from index `from` on. Those before it have already been renamed
    // and no longer exist under their temporary names.
    auto give_up = [&](int rc, int member, std::size_t from) {
        for (std::size_t i = from; i < temps.size(); ++i)
            std::remove(temps[i].c_str());
        *failed_file = BackupFile(member);
        return rc;
    };
    // Runs parallel to finals and temps: entry i of each describes the same file, and -1 marks the
    // extra data.
    std::vector<int> members;
    for (int i = 0; i < kBackupMembers; ++i) {
        // Only the value 1 selects a member. Flags {1, 0, 0, 0, 0, 1} back up plots and measures.
        if (flags[i] != 1) continue;
        if (progress) progress(i);
        const std::string final_path = path_of(i);
        const std::string temp = final_path + ".neu";
        std::remove(temp.c_str()); // left by a backup that was cut off
        std::size_t count = 0;
        const int rc = BackupWrite(s, i, temp, &count);
        // BackupWrite has dealt with its own file, so what remains to remove are the members
        // finished before this one.
        if (rc != st::kOk) return give_up(rc, i, 0);
        finals.push_back(final_path);
        temps.push_back(temp);
        members.push_back(i);
    }
    // The extra data beside them, with what the previous file held of members not chosen.
    bool drop_extra = false;
    if (!finals.empty()) {
        const std::string final_path = BackupExtraPath(finals[0]);
        const std::string temp = final_path + ".neu";
        std::remove(temp.c_str());
        StoredList kept;
        st::Store previous;
        // Read before anything is renamed, because the new file replaces this one and kept is then
        // the only source for members not chosen now.
        if (::access(final_path.c_str(), F_OK) == 0 &&
            BackupReadExtra(previous, final_path, &kept) != kXfOk)
            kept = StoredList{}; // a damaged file is replaced, not carried over
        bool written = false;
        const int rc = BackupWriteExtra(flags, kept, temp, &written);
        if (rc != st::kOk) {
            for (const std::string& t : temps)
                std::remove(t.c_str());
            *failed_file = kFileBackupExtra;
            return rc;
        }
        if (written) {
            finals.push_back(final_path);
            temps.push_back(temp);
            members.push_back(-1);
        } else {
            // Only noted here. The old file is deleted after the renames, so that a failed rename
            // does not cost the extra data of a backup that stays in place.
            drop_extra = ::access(final_path.c_str(), F_OK) == 0;
        }
    }
    // The extra data was added last and is renamed last. If the second of three renames fails, the
    // first file is already the new one, the other two keep their old content, and their temporary
    // files are removed.
    for (std::size_t i = 0; i < temps.size(); ++i)
        if (std::rename(temps[i].c_str(), finals[i].c_str()) != 0) {
            // give_up cannot serve here, because BackupFile(-1) is 0 and the caller would not
            // learn which file failed.
            if (members[i] < 0) {
                for (std::size_t j = i; j < temps.size(); ++j)
                    std::remove(temps[j].c_str());
                *failed_file = kFileBackupExtra;
                return st::kErrWrite;
            }
            return give_up(st::kErrWrite, members[i], i);
        }
    // No extra data of the chosen members is left: an older file would belong to nothing.
    if (drop_extra) std::remove(BackupExtraPath(finals[0]).c_str());
    if (!finals.empty()) {
        // Makes the renames themselves durable. The extra file lies in this directory by
        // construction; for the members, one sync is enough as long as path_of puts them all in
        // the same directory.
        const std::size_t slash = finals[0].rfind('/');
        const std::string dir = slash == std::string::npos ? "." : finals[0].substr(0, slash + 1);
        if (int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    return st::kOk;
}

// Expects content that BackupCheck has passed. Its records were decoded successfully there, so the
// decoding results are not looked at again.
void BackupRestoreMember(int member, const BackupContent& content) {
    const RecordLayout layout = BackupLayout(member);
    const int file = BackupDataFile(member);
    // RecAdd is given no remark, so each remark is decoded straight into the database's shared
    // text just before the add. The values found here are put back at the end, or the caller would
    // be left with the last restored record's remark.
    std::string& master_remark = DbMasterRemark();
    std::string& measure_remark = DbMeasureRemark();
    const std::string master_before = master_remark, measure_before = measure_remark;
    for (std::size_t i = 0; i < content.records.size(); ++i) {
        const auto in = content.records[i];
        switch (layout) {
        case RecordLayout::plot: {
            Plot r;
            PlotFromStored(in, r);
            RecAdd(file, r, true);
            break;
        }
        case RecordLayout::crop: {
            Crop r;
            CropFromStored(in, r);
            RecAdd(file, r, true);
            break;
        }
        case RecordLayout::group: {
            CropGroup r;
            GroupFromStored(in, r);
            RecAdd(file, r, true);
            break;
        }
        case RecordLayout::fertiliser: {
            Fertiliser r;
            FertiliserFromStored(in, r, master_remark);
            RecAdd(file, r, true);
            break;
        }
        case RecordLayout::agent: {
            Agent r;
            AgentFromStored(in, r, master_remark);
            RecAdd(file, r, true);
            break;
        }
        case RecordLayout::measure: {
            Measure m;
            MeasureFromStored(in, m, measure_remark);
            // The detail length depends on the measure's kind, so it is worked out afresh for each
            // record from the head just decoded.
            RecAdd(file, m, MeasureDetailLength(MeasureHeadGet(m).kind), true);
            break;
        }
        default:
            // The layout is the same for the whole loop, so this leaves before any remark has been
            // changed and there is nothing to put back.
            return;
        }
    }
    master_remark = master_before;
    measure_remark = measure_before;
}

// ---- the extra data of a backup ---------------------------------------------------------------

std::string BackupExtraPath(const std::string& member_path) {
    // The directory is taken over with its slash: "save/a.x" gives "save/" followed by the fixed
    // name, and "a.x" gives the fixed name alone.
    const std::size_t slash = member_path.rfind('/');
    return (slash == std::string::npos ? std::string() : member_path.substr(0, slash + 1)) +
           kNameBackupExtra;
}

// Returns the member that owns this kind of extra data, -1 for settings, which belong to no single
// member, and -2 for an unknown kind. Callers must rule out the negative values before using the
// result as an index.
int BackupMemberOfExtraKind(std::uint16_t kind) {
    switch (kind) {
    case kExtraSettings: return -1;
    case kExtraPlot: return 0;
    case kExtraCrop: return 1;
    case kExtraAgent: return 4;
    case kExtraMeasure: return 5;
    default: return -2;
    }
}

namespace {

std::uint16_t ExtraKindOfStored(std::span<const std::uint8_t> in) {
    std::int32_t owner = 0;
    std::uint16_t kind = 0;
    ExtraStoredHead(in, &owner, &kind);
    return kind;
}

// Settings go along as soon as any member is chosen. With only plots chosen, plot data and
// settings are covered and crop data is not. An unknown kind is never covered.
bool CoversExtraKind(const int (&flags)[kBackupMembers], std::uint16_t kind) {
    const int member = BackupMemberOfExtraKind(kind);
    if (member >= 0) return flags[member] == 1;
    return member == -1 && std::find(std::begin(flags), std::end(flags), 1) != std::end(flags);
}

} // namespace

int BackupCheckExtra(const StoredList& records, StoredList* out) {
    *out = StoredList{};
    StoredList checked;
    try {
        // One record is allowed per kind and owner. Plot data for owner 7 may stand beside crop
        // data for owner 7, but a second plot record for 7 refuses the file.
        std::set<std::pair<std::uint16_t, std::int32_t>> seen;
        for (std::size_t i = 0; i < records.size(); ++i) {
            const auto in = records[i];
            std::int32_t owner = 0;
            std::uint16_t kind = 0;
            // The order matters: the head has to be read first because it fills in kind and owner
            // for the tests after it. Settings have no owner, so theirs must be 0.
            if (!ExtraStoredHead(in, &owner, &kind) || BackupMemberOfExtraKind(kind) == -2 ||
                owner < 0 || (kind == kExtraSettings && owner != 0) ||
                !ExtraStoredDecodes(in) || !seen.insert({kind, owner}).second)
                return kXfWrongType;
            // Kept byte for byte, whereas BackupCheck keeps a re-encoded form.
            checked.push(in);
        }
    } catch (const std::bad_alloc&) {
        return kXfWrongType;
    }
    *out = std::move(checked);
    return kXfOk;
}

int BackupReadExtra(st::Store& s, const std::string& path, StoredList* out) {
    *out = StoredList{};
    StoredList records;
    // The description must be the same as the one BackupWriteExtra creates the file with.
    const int rc = ReadStandalone(s, DefinitionOfLength(kFileBackupExtra, kExtraHead, path),
                                  WholeName(path), kIdentExtra, &records);
    if (rc != kXfOk) return rc;
    return BackupCheckExtra(records, out);
}

// kOk with *written still false means there was nothing to save and no file was made.
// BackupMembers then removes an older extra file instead of replacing it.
int BackupWriteExtra(const int (&flags)[kBackupMembers], const StoredList& kept,
                     const std::string& path, bool* written) {
    *written = false;
    StoredList records;
    // A side container that cannot be read gives nothing to replace the previous backup with.
    const bool from_database = !ExtraIsDamaged();
    try {
        for (std::uint16_t kind : kExtraKinds) {
            // Each kind comes from one source only, so no owner can appear twice. A backup of
            // measures alone takes measure data and settings from the database, and plot, crop and
            // agent data from the previous file. If the database's extra data is damaged, the
            // previous file supplies every kind.
            if (from_database && CoversExtraKind(flags, kind)) {
                ExtraForEach(kind, [&](std::span<const std::uint8_t> stored) {
                    records.push(stored);
                    return true;
                });
                continue;
            }
            for (std::size_t i = 0; i < kept.size(); ++i)
                if (ExtraKindOfStored(kept[i]) == kind) records.push(kept[i]);
        }
    } catch (const std::bad_alloc&) {
        return st::kErrArgument;
    }
    // Returns before anything is created, so there is no empty file to clean up.
    if (records.size() == 0) return st::kOk;
    st::Store out;
    int rc = st::create_set(out, DefinitionOfLength(kFileBackupExtra, kExtraHead, path), "", "");
    if (rc != st::kOk) return rc;
    const std::vector<std::uint8_t> ident = IdentificationResource(kIdentExtra);
    rc = st::add_resource(out, kFileBackupExtra, ident.data(), ident.size());
    // Stops at the first failed append, and does not start at all if the identification could not
    // be written.
    for (std::size_t i = 0; rc == st::kOk && i < records.size(); ++i)
        rc = StandaloneAppend(out, kFileBackupExtra, records[i]);
    if (rc != st::kOk) {
        st::close_set(out, kFileBackupExtra);
        std::remove(path.c_str());
        return rc;
    }
    rc = StandaloneClose(out, kFileBackupExtra, path);
    if (rc != st::kOk) {
        std::remove(path.c_str());
        return rc;
    }
    *written = true;
    return st::kOk;
}

// Picks the extra records that fit the chosen members. *skipped counts only those that were wanted
// but have lost their owner's number; kinds not chosen are passed over without being counted.
StoredList BackupExtraToRestore(const StoredList& all, const int (&flags)[kBackupMembers],
                                const bool (&renumbered)[kBackupMembers], std::size_t* skipped) {
    *skipped = 0;
    StoredList out;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::uint16_t kind = ExtraKindOfStored(all[i]);
        if (!CoversExtraKind(flags, kind)) continue;
        const int member = BackupMemberOfExtraKind(kind);
        // Extra data refers to its owner by number. If the plots were numbered anew, data for plot
        // 7 could end up at a different plot, so it is left out. Testing for member >= 0 first
        // keeps the -1 of the settings from being used as an index.
        if (member >= 0 && renumbered[member]) {
            ++*skipped;
            continue;
        }
        out.push(all[i]);
    }
    return out;
}

// Has to run after the members are restored, since a record is stored only if its owner is already
// in the database. One that cannot be stored is counted and the rest still go in.
std::size_t BackupRestoreExtra(const StoredList& records) {
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::int32_t owner = 0;
        std::uint16_t kind = 0;
        ExtraStoredHead(records[i], &owner, &kind);
        // The owner is tested first, so that nothing is written for a record that does not exist.
        if (!ExtraOwnerExists(kind, owner) || ExtraPutStored(records[i]) != kDbOk) ++skipped;
    }
    return skipped;
}
