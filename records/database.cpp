#include "records/database.h"
#include "records/database_internal.h"
#include "records/filesets.h"
#include "records/extra.h"

#include "records/messages.h"
#include "records/paths.h"
#include "records/measure_blocks.h"
#include "store/rebuild.h"
#include "store/store.h"
#include "store/txn.h"
#include "ui/resources.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <vector>

#include <unistd.h>

namespace st = gartling::store;

namespace {

constexpr int kTxMode = st::kTxnLogged; // logged, every record read or written locked

// A stored record longer than this is a damaged length, not a record (the longest the program
// writes is the 4152-byte agent buffer).
constexpr std::size_t kLongestRecord = 1u << 16;

struct Db {
    std::unique_ptr<st::Store> store = std::make_unique<st::Store>();
    // The record the last positioning read landed on, whole, as the store handed it over; one
    // buffer for every read, so that a walk allocates nothing per record.
    std::vector<std::uint8_t> record;
};

Db& D() {
    static Db d;
    return d;
}

std::vector<std::uint8_t>* Landing() {
    return &D().record;
}

st::Store& Store() {
    return *D().store;
}

DbState& S() {
    return DbStateGet();
}

// The store's error number and the file it belongs to, shown with text_id; then the end.
[[noreturn]] void FatalStore(int text_id, int rc, int fallback_file) {
    const st::Store& s = Store();
    DbFatal(text_id, rc, s.last_file ? s.last_file : fallback_file);
}

// ---- conversions per record type ----

RecordLayout LayoutOf(const Plot&) {
    return RecordLayout::plot;
}
RecordLayout LayoutOf(const Crop&) {
    return RecordLayout::crop;
}
RecordLayout LayoutOf(const CropGroup&) {
    return RecordLayout::group;
}
RecordLayout LayoutOf(const Fertiliser&) {
    return RecordLayout::fertiliser;
}
RecordLayout LayoutOf(const Agent&) {
    return RecordLayout::agent;
}
RecordLayout LayoutOf(const Measure&) {
    return RecordLayout::measure;
}

int Encode(const Plot& r, int, std::vector<std::uint8_t>& out) {
    return PlotToStored(r, out);
}
int Encode(const Crop& r, int, std::vector<std::uint8_t>& out) {
    return CropToStored(r, out);
}
int Encode(const CropGroup& r, int, std::vector<std::uint8_t>& out) {
    return GroupToStored(r, out);
}
int Encode(const Fertiliser& r, int, std::vector<std::uint8_t>& out) {
    return FertiliserToStored(r, S().master_remark, out);
}
int Encode(const Agent& r, int, std::vector<std::uint8_t>& out) {
    return AgentToStored(r, S().master_remark, out);
}
int Encode(const Measure& m, int detail_length, std::vector<std::uint8_t>& out) {
    return MeasureToStored(m, detail_length, S().measure_remark, DbTodayYear(), out);
}

int Decode(std::span<const std::uint8_t> in, Plot& r) {
    return PlotFromStored(in, r);
}
int Decode(std::span<const std::uint8_t> in, Crop& r) {
    return CropFromStored(in, r);
}
int Decode(std::span<const std::uint8_t> in, CropGroup& r) {
    return GroupFromStored(in, r);
}
int Decode(std::span<const std::uint8_t> in, Fertiliser& r) {
    return FertiliserFromStored(in, r, S().master_remark);
}
int Decode(std::span<const std::uint8_t> in, Agent& r) {
    return AgentFromStored(in, r, S().master_remark);
}
int Decode(std::span<const std::uint8_t> in, Measure& m) {
    return MeasureFromStored(in, m, S().measure_remark);
}

bool FileFits(int file, RecordLayout layout) {
    return RecordLayoutOfFile(file) == layout;
}

template <class R> int Add(int file, const R& r, int detail_length, bool keep_number) {
    if (!FileFits(file, LayoutOf(r))) return kRecWrongLayout;
    std::vector<std::uint8_t> buf;
    int rc = Encode(r, detail_length, buf);
    if (rc != kRecOk) return rc;
    st::Store& s = Store();
    // 0 and -1 stand for "none" in references, so they are never kept as numbers.
    if (keep_number && StoredNumber(buf) > 0) {
        rc = st::add_record_keeping_number(s, file, buf.data(), buf.size());
        if (rc != st::kOk) FatalStore(kTextAddError, rc, file);
        S().last_added = StoredNumber(buf);
    } else {
        StoredNumberSet(buf, 0); // the store fills in the next serial number
        std::uint32_t serial = 0;
        rc = st::add_record(s, file, buf.data(), buf.size(), &serial);
        if (rc != st::kOk) FatalStore(kTextAddError, rc, file);
        S().last_added = serial ? static_cast<std::int32_t>(serial) : StoredNumber(buf);
    }
    return kDbOk;
}

template <class R> int Rewrite(int file, const R& r, int detail_length) {
    if (!FileFits(file, LayoutOf(r))) return kRecWrongLayout;
    std::vector<std::uint8_t> buf;
    int rc = Encode(r, detail_length, buf);
    if (rc != kRecOk) return rc;
    rc = st::rewrite_current(Store(), file, buf.data(), buf.size());
    if (rc != st::kOk) FatalStore(kTextRewriteError, rc, file);
    return kDbOk;
}

// Converts a record read whole. 0, -1 when the remark found no memory; a record of no length,
// of a damaged length or too short for its type ends the program.
template <class R> int Convert(int file, const std::vector<std::uint8_t>& buf, R& r) {
    if (buf.empty()) DbFatal(kTextReadError, st::kErrZeroLength, file);
    if (buf.size() > kLongestRecord) DbFatal(kTextReadError, st::kErrBadRecord, file);
    try {
        if (Decode(buf, r) != kRecOk) DbFatal(kTextReadError, st::kErrTooShort, file);
    } catch (const std::bad_alloc&) {
        MessageBox(kTextOutOfMemory, "", kBoxOk);
        return -1;
    }
    return kDbOk;
}

// Reads the member's current record whole and converts it. 0, kDbNoCurrent / kDbNotFound,
// -1 when the remark found no memory; other errors are fatal.
template <class R> int Load(int file, R& r) {
    st::Store& s = Store();
    std::size_t length = 0;
    int rc = st::current_length(s, file, &length);
    if (rc == st::kErrNoCurrent || rc == st::kErrNoRecord) return rc;
    if (rc != st::kOk) FatalStore(kTextReadError, rc, file);
    if (length > kLongestRecord) DbFatal(kTextReadError, st::kErrBadRecord, file);
    std::vector<std::uint8_t>& buf = D().record;
    try {
        buf.resize(length);
    } catch (const std::bad_alloc&) {
        MessageBox(kTextOutOfMemory, "", kBoxOk);
        return -1;
    }
    rc = st::read_current(s, file, buf.data(), buf.size(), &length);
    if (rc != st::kOk) FatalStore(kTextReadError, rc, file);
    buf.resize(length);
    return Convert(file, buf, r);
}

// After a positioning read that handed its record to Landing(): pass back "none", convert the
// record, or end the program.
template <class R> int Landed(int rc, int file, R& r) {
    if (rc == st::kErrNoRecord || rc == st::kErrNoCurrent) return rc;
    if (rc != st::kOk) FatalStore(kTextReadError, rc, file);
    return Convert(file, D().record, r);
}

template <class R> int First(int file, int key, R& r) {
    if (!FileFits(file, LayoutOf(r)) || DataFileOfKey(key) != file) return kRecWrongLayout;
    return Landed(st::read_first(Store(), key, nullptr, Landing()), file, r);
}

template <class R> int Next(int file, int key, R& r) {
    if (!FileFits(file, LayoutOf(r)) || DataFileOfKey(key) != file) return kRecWrongLayout;
    return Landed(st::read_next(Store(), key, nullptr, Landing()), file, r);
}

template <class R> int Reread(int file, R& r) {
    if (!FileFits(file, LayoutOf(r))) return kRecWrongLayout;
    return Load(file, r);
}

// Text length of a name key's first segment; 0 for other keys.
std::size_t NameKeyLength(int key) {
    switch (key) {
    case kKeyPlotName:
        return 25;
    case kKeyCropName:
        return 30;
    case kKeyGroupName:
        return 80;
    case kKeyFertiliserName:
        return 30;
    case kKeyAgentName:
        return 30;
    default:
        return 0;
    }
}

// A name in the record form of a name key's text segment: cut or blank-padded.
std::vector<std::uint8_t> NameTarget(std::string_view name, std::size_t length) {
    std::vector<std::uint8_t> t(length, ' ');
    std::size_t end = name.find('\0');
    if (end != std::string_view::npos) name = name.substr(0, end);
    std::copy_n(name.begin(), std::min(name.size(), length), t.begin());
    return t;
}

// Compared as the name indexes compare: letters a to z upper-cased, blank padding.
std::vector<std::uint8_t> NameKey(std::string_view name, std::size_t length) {
    std::vector<std::uint8_t> t = NameTarget(name, length);
    for (std::uint8_t& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    return t;
}

// Targets in record form for keys with one 4-byte field (numbers, plot, group).
bool NumberKey(int key) {
    switch (key) {
    case kKeyPlotNumber:
    case kKeyCropNumber:
    case kKeyCropPlot:
    case kKeyCropGroup:
    case kKeyGroupNumber:
    case kKeyFertiliserNumber:
    case kKeyAgentNumber:
    case kKeyMeasureNumber:
        return true;
    default:
        return false;
    }
}

void Put16(std::vector<std::uint8_t>& t, std::uint16_t v) {
    t.push_back(static_cast<std::uint8_t>(v));
    t.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& t, std::int32_t v) {
    std::uint32_t u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        t.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}

// The head fields of a measure key's segments in segment order, in their record widths.
bool MeasureTarget(int key, const MeasureHead& h, std::vector<std::uint8_t>& t) {
    t.clear();
    switch (key) {
    case kKeyMeasureNumber:
        Put32(t, h.number);
        return true;
    case kKeyMeasureKindPlot:
        Put16(t, h.kind);
        Put32(t, h.plot);
        Put32(t, h.crop);
        Put16(t, h.year);
        Put16(t, h.month);
        Put16(t, h.day);
        return true;
    case kKeyMeasureCropDate:
        Put32(t, h.crop);
        Put16(t, h.year);
        Put16(t, h.month);
        Put16(t, h.day);
        return true;
    case kKeyMeasureDate:
        Put16(t, h.year);
        Put16(t, h.month);
        Put16(t, h.day);
        Put32(t, h.crop);
        return true;
    default:
        return false;
    }
}

bool DuplicateKey(int key) {
    return key == kKeyCropPlot || key == kKeyCropGroup || key == kKeyMeasureKindPlot ||
           key == kKeyMeasureCropDate || key == kKeyMeasureDate;
}

// Positions on the first record whose key equals the target (record form). In an index with
// duplicates every key carries the record's position behind it, so the equal key is the first
// at or after the target, when its leading part is the target's key form.
int ReadEqual(int key, int file, std::vector<std::uint8_t> t) {
    st::Store& s = Store();
    t.resize(t.size() + 4, 0); // room for the position part; never read as target
    if (!DuplicateKey(key)) return st::read_equal(s, key, t.data(), nullptr, Landing());
    const std::size_t compared = t.size() - 4;
    std::vector<std::uint8_t> want = t;
    int rc = st::to_key_form(s, key, want.data());
    if (rc != st::kOk) return rc;
    std::vector<std::uint8_t> fixed(RecordLayoutInfoOf(RecordLayoutOfFile(file)).fixed_length);
    rc = st::read_at_or_after(s, key, t.data(), fixed.data(), Landing());
    if (rc != st::kOk) return rc;
    std::vector<std::uint8_t> got;
    rc = st::build_key(s, key, fixed.data(), fixed.size(), st::current_position(s, file), &got);
    if (rc != st::kOk) return rc;
    if (got.size() < compared || !std::equal(want.begin(), want.begin() + compared, got.begin()))
        return st::kErrNoRecord;
    return st::kOk;
}

template <class R> int FindNumber(int key, std::int32_t number, R& r) {
    int file = DataFileOfKey(key);
    if (!NumberKey(key) || !FileFits(file, LayoutOf(r))) return kRecWrongLayout;
    std::vector<std::uint8_t> t;
    Put32(t, number);
    return Landed(ReadEqual(key, file, t), file, r);
}

template <class R> int FindName(int key, std::string_view name, R& r) {
    int file = DataFileOfKey(key);
    std::size_t length = NameKeyLength(key);
    if (length == 0 || !FileFits(file, LayoutOf(r))) return kRecWrongLayout;
    std::vector<std::uint8_t> t = NameTarget(name, length);
    if (key != kKeyCropName)
        return Landed(st::read_equal(Store(), key, t.data(), nullptr, Landing()), file, r);
    // Crops are unique by name, begin date and number: the first crop of that name.
    t.resize(40, 0);
    int rc = Landed(st::read_at_or_after(Store(), key, t.data(), nullptr, Landing()), file, r);
    if (rc != kDbOk) return rc;
    if (NameKey(r.name, length) != NameKey(name, length)) return kDbNotFound;
    return kDbOk;
}

} // namespace

gartling::store::Store& DbStore() {
    return Store();
}

// ---- open and close ----

namespace {

// A database that could not be created completely holds no data yet: it goes, so that the next
// start asks again instead of failing on a half-made container.
[[noreturn]] void FatalCreate(int rc, int file, const std::string& container) {
    st::close_all(Store());
    std::remove(container.c_str());
    DbFatal(kTextCreateError, rc, file);
}

void ShowFileName(const std::string& path) {
    StatusShow(0, path);
}

void CreateDatabase(const std::string& prefix, const std::string& container) {
    int failed = kFileContainer;
    const int rc = CreateDatabaseFiles(Store(), prefix, ShowFileName, &failed);
    if (rc != st::kOk) FatalCreate(rc, failed, container);
}

void OpenDatabase(const std::string& prefix, const std::string& container) {
    st::Store& s = Store();
    StatusShow(0, container);
    int rc = st::open_container(s, kFileContainer, container, kContainerModeBits);
    if (rc != st::kOk) FatalStore(kTextOpenError, rc, kFileContainer);
    for (int file : kMemberSetOrder) {
        st::FileSetDef def = MemberSetBeside(file, prefix, container);
        StatusShow(0, def.name);
        rc = st::open_set(s, def);
        if (rc == st::kErrNotClosed || rc == st::kErrMustRebuild) {
            if (file == kFilePlot) StatusShow(0, "Rebuild ...");
            rc = st::rebuild_set(s, def);
            if (rc == st::kOk) rc = st::open_set(s, def);
        }
        if (rc != st::kOk) FatalStore(kTextOpenError, rc, file);
        if (file == kFilePlot) {
            std::vector<std::uint8_t> area(kIdentArea, 0);
            st::read_first_app_resource(s, kFilePlot, area.data(), area.size());
            if (!IdentificationMatches(area, kIdentDatabase)) {
                MessageBox(kTextWrongFileType, "", kBoxOk);
                st::close_all(s);
                DbExit("", 1);
            }
        }
    }
}

// A database the program may read but not change is refused at the open, before the user types
// anything that could not be stored: its file and its directory (the log lives beside it) must
// both be writable. The box says that the file cannot be used; the file's name follows on the
// terminal once the screen is given back.
void RefuseReadOnly(const std::string& container) {
    const std::size_t slash = container.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : container.substr(0, slash ? slash : 1);
    if (access(container.c_str(), W_OK) == 0 && access(dir.c_str(), W_OK | X_OK) == 0) return;
    MessageBox(kTextNoAccess, "", kBoxOk);
    DbExit(container, 1);
}

} // namespace

int DbInitialise() {
    int rc = st::initialise(Store());
    if (rc == st::kOk || rc == st::kErrAlreadyInit) return kDbOk;
    MessageBox(0, DbFill(DbText(kTextInitError), rc, 0), kBoxOk);
    return rc;
}

void DbOpen(std::string_view dir) {
    if (S().open) DbClose();
    std::string prefix, message;
    std::string arg(dir);
    if (PathDatabaseDir(arg.empty() ? nullptr : arg.c_str(), &prefix, &message) != 0) {
        MessageBox(0, message, kBoxOk);
        DbExit("", 1);
    }
    std::string backup;
    PathBackupDir(&backup); // the backup and restore report their own trouble when they run
    DbOpenPrefix(prefix);
}

void DbOpenPrefix(const std::string& prefix, bool writing) {
    DbState& d = S();
    if (d.open) DbClose();
    // An open without the initialisation before it still gets the logged store it needs; a
    // failed initialisation shows as the open's own error.
    if (!st::initialised(Store())) st::initialise(Store());
    std::string container = PathFind(prefix, kNameDatabase);
    if (container.empty()) {
        if (MessageBox(kTextCreateQuestion, "", kBoxYesNo) != kButtonYes) DbExit("", 255);
        container = PathJoin(prefix, kNameDatabase);
        CreateDatabase(prefix, container);
    } else {
        if (writing) RefuseReadOnly(container);
        OpenDatabase(prefix, container);
    }
    ExtraOpenBeside(Store(), prefix); // the side container, when it exists
    d.dir = prefix;
    d.close_database = DbClose;
    d.open = true;
}

int DbClose() {
    DbState& d = S();
    if (!d.open) return kDbOk;
    d.open = false;
    d.dir.clear();
    ExtraClose(Store());
    int rc = st::shutdown(Store());
    if (rc != st::kOk) MessageBox(kTextCloseError, "", kBoxOk);
    return rc;
}

void DbReadOnly(bool on) {
    Store().read_only = on;
}

void DbReset() {
    DbState& d = S();
    d.open = false;
    d.dir.clear();
    d.master_remark.clear();
    d.measure_remark.clear();
    d.last_added = 0;
    ExtraForget();
    D().store = std::make_unique<st::Store>();
}

// ---- records ----

int RecAdd(int file, const Plot& r, bool keep) {
    return Add(file, r, 0, keep);
}
int RecAdd(int file, const Crop& r, bool keep) {
    return Add(file, r, 0, keep);
}
int RecAdd(int file, const CropGroup& r, bool keep) {
    return Add(file, r, 0, keep);
}
int RecAdd(int file, const Fertiliser& r, bool keep) {
    return Add(file, r, 0, keep);
}
int RecAdd(int file, const Agent& r, bool keep) {
    return Add(file, r, 0, keep);
}
int RecAdd(int file, const Measure& m, int detail_length, bool keep) {
    return Add(file, m, detail_length, keep);
}

int RecRewrite(int file, const Plot& r) {
    return Rewrite(file, r, 0);
}
int RecRewrite(int file, const Crop& r) {
    return Rewrite(file, r, 0);
}
int RecRewrite(int file, const CropGroup& r) {
    return Rewrite(file, r, 0);
}
int RecRewrite(int file, const Fertiliser& r) {
    return Rewrite(file, r, 0);
}
int RecRewrite(int file, const Agent& r) {
    return Rewrite(file, r, 0);
}
int RecRewrite(int file, const Measure& m, int detail_length) {
    return Rewrite(file, m, detail_length);
}

int RecDelete(int number_key, std::int32_t number) {
    int file = DataFileOfKey(number_key);
    if (!NumberKey(number_key) || number_key == kKeyCropPlot || number_key == kKeyCropGroup)
        DbFatal(kTextDeleteError, st::kErrArgument, file);
    st::Store& s = Store();
    std::vector<std::uint8_t> t;
    Put32(t, number);
    int rc = st::read_equal(s, number_key, t.data(), nullptr);
    if (rc != st::kOk) FatalStore(kTextDeleteError, rc, file);
    rc = st::delete_current(s, file);
    if (rc != st::kOk) FatalStore(kTextDeleteError, rc, file);
    ExtraDeleteFor(file, number); // its extra data goes in the same transaction
    return kDbOk;
}

int RecFirst(int file, int key, Plot& r) {
    return First(file, key, r);
}
int RecFirst(int file, int key, Crop& r) {
    return First(file, key, r);
}
int RecFirst(int file, int key, CropGroup& r) {
    return First(file, key, r);
}
int RecFirst(int file, int key, Fertiliser& r) {
    return First(file, key, r);
}
int RecFirst(int file, int key, Agent& r) {
    return First(file, key, r);
}
int RecFirst(int file, int key, Measure& m) {
    return First(file, key, m);
}
int RecNext(int file, int key, Plot& r) {
    return Next(file, key, r);
}
int RecNext(int file, int key, Crop& r) {
    return Next(file, key, r);
}
int RecNext(int file, int key, CropGroup& r) {
    return Next(file, key, r);
}
int RecNext(int file, int key, Fertiliser& r) {
    return Next(file, key, r);
}
int RecNext(int file, int key, Agent& r) {
    return Next(file, key, r);
}
int RecNext(int file, int key, Measure& m) {
    return Next(file, key, m);
}

int RecFind(int key, std::int32_t n, Plot& r) {
    return FindNumber(key, n, r);
}
int RecFind(int key, std::int32_t n, Crop& r) {
    return FindNumber(key, n, r);
}
int RecFind(int key, std::int32_t n, CropGroup& r) {
    return FindNumber(key, n, r);
}
int RecFind(int key, std::int32_t n, Fertiliser& r) {
    return FindNumber(key, n, r);
}
int RecFind(int key, std::int32_t n, Agent& r) {
    return FindNumber(key, n, r);
}
int RecFind(int key, std::int32_t n, Measure& m) {
    return FindNumber(key, n, m);
}
int RecFind(int key, std::string_view name, Plot& r) {
    return FindName(key, name, r);
}
int RecFind(int key, std::string_view name, Crop& r) {
    return FindName(key, name, r);
}
int RecFind(int key, std::string_view name, CropGroup& r) {
    return FindName(key, name, r);
}
int RecFind(int key, std::string_view name, Fertiliser& r) {
    return FindName(key, name, r);
}
int RecFind(int key, std::string_view name, Agent& r) {
    return FindName(key, name, r);
}

int RecFind(int key, const MeasureHead& target, Measure& m) {
    std::vector<std::uint8_t> t;
    if (!MeasureTarget(key, target, t)) return kRecWrongLayout;
    return Landed(ReadEqual(key, kFileMeasure, t), kFileMeasure, m);
}

int RecFindFrom(int key, const MeasureHead& target, Measure& m) {
    std::vector<std::uint8_t> t;
    if (!MeasureTarget(key, target, t)) DbFatal(kTextReadError, st::kErrArgument, key);
    return Landed(st::read_at_or_after(Store(), key, t.data(), nullptr, Landing()), kFileMeasure,
                  m);
}

int RecReread(int file, Plot& r) {
    return Reread(file, r);
}
int RecReread(int file, Crop& r) {
    return Reread(file, r);
}
int RecReread(int file, CropGroup& r) {
    return Reread(file, r);
}
int RecReread(int file, Fertiliser& r) {
    return Reread(file, r);
}
int RecReread(int file, Agent& r) {
    return Reread(file, r);
}
int RecReread(int file, Measure& m) {
    return Reread(file, m);
}

int NameExists(int name_key, std::string_view name) {
    std::size_t length = NameKeyLength(name_key);
    if (length == 0 || name_key == kKeyCropName || !S().open) return 0;
    std::vector<std::uint8_t> t = NameTarget(name, length);
    st::Store& s = Store();
    if (st::to_key_form(s, name_key, t.data()) != st::kOk) return 0;
    std::uint32_t position = 0;
    if (st::find_key(s, name_key, t.data(), &position) != st::kOk) return 0;
    return position != 0 ? 1 : 0;
}

// Callers do not look at these results, so a begin or commit that could not make the earlier
// changes durable ends the program here, as a failed write does: reporting success would lose
// the user's data silently, and the next start recovers from the log. A begin inside an open
// transaction, or a commit after an abort (what the dialogs do), is not an error of the files.
int TxBegin() {
    int rc = st::begin_transaction(Store(), kTxMode);
    if (rc != st::kOk && rc != st::kErrInTransaction && rc != st::kErrNotInitialised)
        FatalStore(kTextRewriteError, rc, kFileContainer);
    return rc;
}
int TxCommit() {
    int rc = st::commit_transaction(Store(), 0);
    if (rc != st::kOk && rc != st::kErrNoTransaction && rc != st::kErrNotInitialised)
        FatalStore(kTextRewriteError, rc, kFileContainer);
    return rc;
}
int TxAbort() {
    return st::abort_transaction(Store());
}

// ---- deleting master data ----

int DbDeleteMaster(int number_key, std::int32_t number) {
    switch (number_key) {
    case kKeyPlotNumber: {
        WaitShow(kTextCheckPlotInUse);
        Crop c;
        for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
             rc = RecNext(kFileCrop, kKeyCropName, c)) {
            if (c.plot == number) {
                WaitClose();
                MessageBox(kTextPlotInUse, "", kBoxOk);
                return 1;
            }
        }
        WaitClose();
        RecDelete(kKeyPlotNumber, number);
        return 0;
    }
    case kKeyCropNumber: {
        WaitShow(kTextCheckCropInUse);
        // Looking at the measure must not replace the measure remark someone is holding.
        std::string remark = S().measure_remark;
        Measure m;
        MeasureHead target;
        target.crop = number;
        int rc = RecFindFrom(kKeyMeasureCropDate, target, m);
        S().measure_remark = std::move(remark);
        WaitClose();
        if (rc == kDbOk && MeasureHeadGet(m).crop == number) return 1;
        RecDelete(kKeyCropNumber, number);
        return 0;
    }
    case kKeyGroupNumber: {
        Crop c;
        for (int rc = RecFirst(kFileCrop, kKeyCropName, c); rc == kDbOk;
             rc = RecNext(kFileCrop, kKeyCropName, c)) {
            if (c.group == number) {
                c.group = 0;
                RecRewrite(kFileCrop, c);
            }
        }
        RecDelete(kKeyGroupNumber, number);
        return 0;
    }
    case kKeyFertiliserNumber:
    case kKeyAgentNumber:
        RecDelete(number_key, number);
        return 0;
    default:
        DbFatal(kTextDeleteError, st::kErrArgument, DataFileOfKey(number_key));
    }
}
