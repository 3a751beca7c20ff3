// The side container gartling.ext: field tables, stored form and the operations on its member
// (records/extra.h). Store errors met while the container is open are fatal as everywhere in
// the database layer; only a container found damaged at open is tolerated, by leaving it alone.
#include "records/extra.h"
#include "records/dump_fields.h"

#include "records/bytes_le.h"
#include "records/database.h"
#include "records/database_dump.h"
#include "records/database_internal.h"
#include "records/filesets.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "records/paths.h"
#include "store/rebuild.h"
#include "store/store.h"
#include "store/txn.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

namespace st = gartling::store;

namespace {

// ---- field tables --------------------------------------------------------------------------

constexpr FieldDesc Desc(const char* name, FieldType type, std::uint16_t offset,
                         std::uint16_t size, int control, const char* format = nullptr,
                         float low = 0, float high = 0, std::uint8_t flags = 0) {
    // The format comes after the control in the parameters but before it in the descriptor, so
    // that rows without a format can leave off the tail.
    return {name, type, offset, size, format, control, CodeUse{}, low, high, flags};
}

// In these tables the member pointers behind the descriptor go by type: the first is for i32, the
// second for i16, the fourth for f32 and the fifth for text. The pointer must sit in the slot that
// matches the type, because readers and writers pick it by type. Texts have offset 0 since their
// place depends on the texts before them.
const Field<ExtraSettings> kSettingsFields[] = {
    {Desc("owner", FieldType::i32, 0, 4, 0), &ExtraSettings::owner},
    {Desc("default_user", FieldType::text, 0, kExtraUserMax, kCtlExtraDefaultUser), nullptr,
     nullptr, nullptr, nullptr, &ExtraSettings::default_user},
};

// The type of use is shown by the dialog's own radio group, so it names no control here.
const Field<PlotExtra> kPlotFields[] = {
    {Desc("owner", FieldType::i32, 0, 4, 0), &PlotExtra::owner},
    {Desc("use_type", FieldType::i16, 8, 2, 0, nullptr, 0, 3), nullptr, &PlotExtra::use_type},
    {Desc("location", FieldType::text, 0, kExtraLocationMax, kCtlExtraLocation), nullptr, nullptr,
     nullptr, nullptr, &PlotExtra::location},
};

// There is no fixed field behind the head here, so the code text starts right after it.
const Field<CropExtra> kCropFields[] = {
    {Desc("owner", FieldType::i32, 0, 4, 0), &CropExtra::owner},
    {Desc("eppo_code", FieldType::text, 0, kExtraEppoMax, kCtlExtraEppo), nullptr, nullptr,
     nullptr, nullptr, &CropExtra::eppo_code},
};

// The two flags take bytes 8 to 9 and 10 to 11. A new fixed field needs an offset of its own
// behind them, and it moves the start of the text.
const Field<AgentExtra> kAgentFields[] = {
    {Desc("owner", FieldType::i32, 0, 4, 0), &AgentExtra::owner},
    {Desc("time_limited", FieldType::i16, 8, 2, kCtlExtraTimeLimited, nullptr, 0, 1), nullptr,
     &AgentExtra::time_limited},
    {Desc("stage_limited", FieldType::i16, 10, 2, kCtlExtraStageLimited, nullptr, 0, 1), nullptr,
     &AgentExtra::stage_limited},
    {Desc("authorisation", FieldType::text, 0, kExtraAuthorisationMax, kCtlExtraAuthorisation),
     nullptr, nullptr, nullptr, nullptr, &AgentExtra::authorisation},
};

// The texts are stored one after another in the order of these rows: user, start_time, bbch.
// Swapping rows would make existing records decode into the wrong fields.
const Field<MeasureExtra> kMeasureFields[] = {
    {Desc("owner", FieldType::i32, 0, 4, 0), &MeasureExtra::owner},
    {Desc("treated_area", FieldType::f32, 8, 4, kCtlExtraArea, "%9.2f", 0, 99999999), nullptr,
     nullptr, nullptr, &MeasureExtra::treated_area},
    {Desc("user", FieldType::text, 0, kExtraUserMax, kCtlExtraUser), nullptr, nullptr, nullptr,
     nullptr, &MeasureExtra::user},
    {Desc("start_time", FieldType::text, 0, kExtraTimeMax, kCtlExtraStartTime), nullptr, nullptr,
     nullptr, nullptr, &MeasureExtra::start_time},
    {Desc("bbch", FieldType::text, 0, kExtraBbchMax, kCtlExtraBbch), nullptr, nullptr, nullptr,
     nullptr, &MeasureExtra::bbch},
};

// ---- stored form ---------------------------------------------------------------------------

template <class R> std::uint16_t FixedLength() {
    // The result is the end of the farthest fixed field, which is also where the first text
    // starts. For AgentExtra the fields end at 8 + 2 and 10 + 2, so it is 12; PlotExtra gives 10,
    // and CropExtra stays at the length of the head.
    std::uint16_t end = kExtraHead;
    for (const Field<R>& f : FieldsOf<R>())
        if (f.desc.type != FieldType::text && f.desc.offset >= kExtraHead)
            end = std::max<std::uint16_t>(end, f.desc.offset + f.desc.size);
    return end;
}

// Builds the head, then the fixed fields at their offsets, then each text with a closing zero
// byte. An empty text still takes its one zero byte, since FromStored finds the later texts by
// counting these ends. A crop code of three characters gives the head plus 3 + 1 bytes.
template <class R> int ToStored(const R& r, std::vector<std::uint8_t>& out) {
    out.assign(FixedLength<R>(), 0);
    recbytes::PutI32(out.data(), r.owner);
    recbytes::PutU16(out.data() + 4, ExtraKindOf(r));
    recbytes::PutU16(out.data() + 6, kExtraLayoutVersion);
    for (const Field<R>& f : FieldsOf<R>()) {
        const FieldDesc& d = f.desc;
        if (d.offset < kExtraHead && d.type != FieldType::text) continue; // the head
        // Worked out anew for each row, because appending a text can move the buffer and leave an
        // older pointer dangling.
        std::uint8_t* p = out.data() + d.offset;
        switch (d.type) {
        case FieldType::i16: recbytes::PutI16(p, r.*f.i16); break;
        case FieldType::f32: recbytes::PutF32(p, r.*f.f32); break;
        case FieldType::i32: recbytes::PutI32(p, r.*f.i32); break;
        case FieldType::text: {
            const std::string& t = r.*f.text;
            if (t.size() > d.size) {
                // Emptied so that the caller is not left with half a record.
                out.clear();
                return kRecTextTooLong;
            }
            // A zero byte would end the text early and shift the ones behind it.
            for (char c : t)
                out.push_back(c == '\0' ? static_cast<std::uint8_t>(' ')
                                        : static_cast<std::uint8_t>(c));
            out.push_back(0);
            break;
        }
        default: break;
        }
    }
    return kRecOk;
}

// Decodes into a local record and hands it over only at the end, so r is unchanged when the bytes
// are refused. Fixed fields are found by offset and texts by walking on from zero byte to zero
// byte, which is why the rows must be visited in the same order as in ToStored.
template <class R> int FromStored(std::span<const std::uint8_t> in, R& r) {
    std::int32_t owner = 0;
    std::uint16_t kind = 0;
    // Bytes of another kind are refused even when their length would fit, because the same offsets
    // mean other fields there.
    if (!ExtraStoredHead(in, &owner, &kind) || kind != ExtraKindOf(r)) return kRecDamaged;
    R got;
    got.owner = owner;
    std::size_t pos = FixedLength<R>();
    for (const Field<R>& f : FieldsOf<R>()) {
        const FieldDesc& d = f.desc;
        if (d.type == FieldType::text) {
            std::string t;
            // Running out of bytes ends a text as well as a zero byte does, and the texts after it
            // come out empty.
            while (pos < in.size() && in[pos] != 0)
                t.push_back(static_cast<char>(in[pos++]));
            if (pos < in.size()) ++pos; // the zero byte
            // An over-long text is cut here, whereas ToStored refuses it.
            if (t.size() > d.size) t.resize(d.size);
            got.*f.text = std::move(t);
            continue;
        }
        if (d.offset < kExtraHead) continue;
        if (d.offset + d.size > in.size()) continue; // an older, shorter layout: stays 0
        const std::uint8_t* p = in.data() + d.offset;
        switch (d.type) {
        case FieldType::i16: got.*f.i16 = recbytes::GetI16(p); break;
        case FieldType::f32: got.*f.f32 = recbytes::GetF32(p); break;
        case FieldType::i32: got.*f.i32 = recbytes::GetI32(p); break;
        default: break;
        }
    }
    r = std::move(got);
    return kRecOk;
}

// True when nothing but the owner is set: such a record is not kept.
template <class R> bool Empty(const R& r) {
    for (const Field<R>& f : FieldsOf<R>()) {
        // Texts have offset 0 like the owner, so the type has to be tested too; otherwise a record
        // holding only texts would count as empty and be deleted.
        if (f.desc.offset < kExtraHead && f.desc.type != FieldType::text) continue;
        const FieldValue v = FieldGet(f, r);
        if (f.desc.type == FieldType::text ? !v.text.empty() : v.number != 0) return false;
    }
    return true;
}

// ---- the container -------------------------------------------------------------------------

struct ExtraState {
    // Set only when both the container and its member are open and usable.
    bool open = false;
    // The container is there but was refused at open. It is never true together with open, and it
    // keeps ExtraPrepare from creating a new container over the old one.
    bool damaged = false;
    // Kept even when there is no container yet, because Create needs it when the first record is
    // stored.
    std::string prefix;
};

ExtraState& X() {
    static ExtraState x;
    return x;
}

// The key has the kind in bytes 0 to 1 and the owner in bytes 2 to 5. This is the order of the
// index segments in ExtraMemberSet, not the order in the record, where the owner comes first.
std::vector<std::uint8_t> Target(std::uint16_t kind, std::int32_t owner) {
    std::vector<std::uint8_t> t(6 + 4, 0); // kind, owner; room behind, never read
    recbytes::PutU16(t.data(), kind);
    recbytes::PutI32(t.data() + 2, owner);
    return t;
}

[[noreturn]] void Fatal(int text_id, int rc) {
    // The store's last file is named when it has one, so that the message points at the file that
    // failed; otherwise the extra member is named.
    const st::Store& s = DbStore();
    DbFatal(text_id, rc, s.last_file ? s.last_file : kFileExtra);
}

// Positions on the record of (kind, owner): true when found.
bool Seek(std::uint16_t kind, std::int32_t owner) {
    std::vector<std::uint8_t> t = Target(kind, owner);
    const int rc = st::read_equal(DbStore(), kKeyExtraOwner, t.data(), nullptr);
    // A missing record is an ordinary answer; any other error ends the program, so callers need
    // not check for one.
    if (rc == st::kErrNoRecord) return false;
    if (rc != st::kOk) Fatal(kTextReadError, rc);
    return true;
}

// Needs a current record, set by Seek or by a read along the index. The length is asked first
// because the texts make it differ from record to record.
std::vector<std::uint8_t> ReadCurrent() {
    st::Store& s = DbStore();
    std::size_t length = 0;
    int rc = st::current_length(s, kFileExtra, &length);
    if (rc != st::kOk) Fatal(kTextReadError, rc);
    // A length above 65536 bytes is taken as a bad record before any memory is set aside for it.
    if (length > (1u << 16)) Fatal(kTextReadError, st::kErrBadRecord);
    std::vector<std::uint8_t> buf(length);
    rc = st::read_current(s, kFileExtra, buf.data(), buf.size(), &length);
    if (rc != st::kOk) Fatal(kTextReadError, rc);
    buf.resize(length);
    return buf;
}

// The owner is set even when nothing is found, so that r can be filled in and handed to ExtraPut
// for the same owner. The other fields then keep what the caller had in them. False stands for a
// closed container, a missing record and one that does not decode.
template <class R> bool Get(std::int32_t owner, R& r) {
    r.owner = owner;
    if (!X().open || !Seek(ExtraKindOf(r), owner)) return false;
    return FromStored(ReadCurrent(), r) == kRecOk;
}

// The member lies inside the container and is closed first. Each is tested on its own, so this
// also works after an open or a create that stopped halfway.
void CloseOurs(st::Store& s) {
    if (st::is_open(s, kFileExtra)) st::close_set(s, kFileExtra);
    if (st::is_open(s, kFileExtraContainer)) st::close_set(s, kFileExtraContainer);
}

// The message names the file without its directory, so that it fits the box's line.
void ReportDamaged(const std::string& path, int rc) {
    std::string text = DbText(kTextExtraDamaged);
    const std::size_t at = text.find("%s");
    const std::size_t slash = path.find_last_of('/');
    // A path "data/gartling.ext" is shown as "gartling.ext"; a path without a slash is shown
    // whole.
    if (at != std::string::npos)
        text.replace(at, 2, slash == std::string::npos ? path : path.substr(slash + 1));
    MessageBox(0, DbFill(text, rc, 0), kBoxOk);
}

// Creates the container with its member and identification resource, outside a transaction
// (creating files inside one would leave them half made on an abort).
int Create() {
    // Each step runs only when the one before it succeeded, and the first error is the one
    // returned. The open flag is set last, so nobody sees a container without its identification.
    ExtraState& x = X();
    st::Store& s = DbStore();
    const std::string path = ExtraContainerPath(x.prefix);
    int rc = st::create_container(s, kFileExtraContainer, path, kContainerGrowth,
                                  kContainerModeBits);
    if (rc == st::kOk) rc = st::create_set(s, ExtraMemberSet(x.prefix));
    if (rc == st::kOk) {
        const std::vector<std::uint8_t> ident = IdentificationResource(kIdentExtra);
        // The identification is written in a logged transaction only when the store is
        // initialised; otherwise it is written directly.
        const bool logged = st::initialised(s);
        if (logged) rc = st::begin_transaction(s, st::kTxnLogged);
        if (rc == st::kOk) rc = st::add_resource(s, kFileExtra, ident.data(), ident.size());
        if (logged && rc == st::kOk) rc = st::commit_transaction(s, 0);
        if (logged && rc != st::kOk) st::abort_transaction(s);
    }
    if (rc != st::kOk) {
        // The half-made file is closed and then removed. Left in place, it would be found at the
        // next open and could be reported as damaged.
        CloseOurs(s);
        std::remove(path.c_str());
        return rc;
    }
    x.open = true;
    return st::kOk;
}

} // namespace

// Put needs this before its definition. It is declared outside the unnamed namespace because a
// declaration inside would name a different function.
int ExtraPrepare();

namespace {

// Makes the stored state equal to r, whatever was there before: the record is added, rewritten,
// deleted or left out. Except for a refused text or a damaged container, errors do not return but
// end the program.
template <class R> int Put(const R& r) {
    ExtraState& x = X();
    std::vector<std::uint8_t> buf;
    // Encoding comes first, so a text that is too long is refused before a container is created or
    // a record touched.
    if (int rc = ToStored(r, buf); rc != kRecOk) return rc;
    const bool empty = Empty(r);
    if (!x.open) {
        if (empty) return kDbOk; // nothing to keep: the container is not made for it
        if (int rc = ExtraPrepare(); rc != kDbOk) return rc;
    }
    st::Store& s = DbStore();
    // Seek also makes the found record the current one, which the delete and the rewrite below act
    // on. No other read of the extra member may come in between.
    const bool found = Seek(ExtraKindOf(r), r.owner);
    int rc = st::kOk;
    // A record that has become empty is deleted, and an empty one that was never stored needs no
    // action, so rc stays kOk.
    if (found && empty)
        rc = st::delete_current(s, kFileExtra);
    else if (found)
        rc = st::rewrite_current(s, kFileExtra, buf.data(), buf.size());
    else if (!empty)
        rc = st::add_record(s, kFileExtra, buf.data(), buf.size());
    if (rc != st::kOk) Fatal(found ? kTextRewriteError : kTextAddError, rc);
    return kDbOk;
}

// Decodes the bytes and stores the result through Put instead of writing them as they come, so the
// head and the lengths are those ToStored makes. A negative owner keeps the one in the bytes; 0 or
// more replaces it, which allows a copy for another record.
template <class R> int PutStoredAs(std::span<const std::uint8_t> stored, std::int32_t owner) {
    R r;
    if (FromStored(stored, r) != kRecOk) return kRecDamaged;
    if (owner >= 0) r.owner = owner;
    const int rc = Put(r);
    return rc == kRecTextTooLong ? kRecDamaged : rc;
}

} // namespace

// ---- tables and kinds ----------------------------------------------------------------------

std::span<const Field<ExtraSettings>> ExtraSettingsFields() { return kSettingsFields; }
std::span<const Field<PlotExtra>> PlotExtraFields() { return kPlotFields; }
std::span<const Field<CropExtra>> CropExtraFields() { return kCropFields; }
std::span<const Field<AgentExtra>> AgentExtraFields() { return kAgentFields; }
std::span<const Field<MeasureExtra>> MeasureExtraFields() { return kMeasureFields; }

// These overloads give the templates the kind number from the type alone; the record passed in is
// not looked at.
std::uint16_t ExtraKindOf(const ExtraSettings&) { return kExtraSettings; }
std::uint16_t ExtraKindOf(const PlotExtra&) { return kExtraPlot; }
std::uint16_t ExtraKindOf(const CropExtra&) { return kExtraCrop; }
std::uint16_t ExtraKindOf(const AgentExtra&) { return kExtraAgent; }
std::uint16_t ExtraKindOf(const MeasureExtra&) { return kExtraMeasure; }

// The names are also the keys of the JSON dump, and ExtraLoadJson compares against the same words,
// so both must change together. ExtraCheck relies on the null pointer to recognise an unknown
// kind.
const char* ExtraKindName(std::uint16_t kind) {
    switch (kind) {
    case kExtraSettings: return "settings";
    case kExtraPlot: return "plots";
    case kExtraCrop: return "crops";
    case kExtraAgent: return "agents";
    case kExtraMeasure: return "measures";
    default: return nullptr;
    }
}

int ExtraToStored(const ExtraSettings& r, std::vector<std::uint8_t>& out) { return ToStored(r, out); }
int ExtraToStored(const PlotExtra& r, std::vector<std::uint8_t>& out) { return ToStored(r, out); }
int ExtraToStored(const CropExtra& r, std::vector<std::uint8_t>& out) { return ToStored(r, out); }
int ExtraToStored(const AgentExtra& r, std::vector<std::uint8_t>& out) { return ToStored(r, out); }
int ExtraToStored(const MeasureExtra& r, std::vector<std::uint8_t>& out) { return ToStored(r, out); }
int ExtraFromStored(std::span<const std::uint8_t> in, ExtraSettings& r) { return FromStored(in, r); }
int ExtraFromStored(std::span<const std::uint8_t> in, PlotExtra& r) { return FromStored(in, r); }
int ExtraFromStored(std::span<const std::uint8_t> in, CropExtra& r) { return FromStored(in, r); }
int ExtraFromStored(std::span<const std::uint8_t> in, AgentExtra& r) { return FromStored(in, r); }
int ExtraFromStored(std::span<const std::uint8_t> in, MeasureExtra& r) { return FromStored(in, r); }

bool ExtraStoredHead(std::span<const std::uint8_t> in, std::int32_t* owner, std::uint16_t* kind) {
    // When the bytes are too short, owner and kind are left as the caller set them.
    if (in.size() < kExtraHead) return false;
    *owner = recbytes::GetI32(in.data());
    *kind = recbytes::GetU16(in.data() + 4);
    return true;
}

// ---- container -----------------------------------------------------------------------------

std::string ExtraContainerPath(const std::string& prefix) {
    // An existing file is used under the path PathFind gives; the joined path is only for a
    // container still to be created.
    const std::string found = PathFind(prefix, kExtraContainerName);
    return found.empty() ? PathJoin(prefix, kExtraContainerName) : found;
}

// Describes the member for creating, opening and rebuilding alike, so all three agree. With the
// prefix "data/" the member is "data/gartling.ext!extra" and its index
// "data/gartling.ext!x_owner.idx".
st::FileSetDef ExtraMemberSet(const std::string& prefix) {
    const std::string c = ExtraContainerPath(prefix) + "!";
    st::FileSetDef d;
    d.name = c + "extra";
    d.file_number = kFileExtra;
    // Only the head is common to all kinds; every stored record is longer, by at least the zero
    // byte of a text.
    d.record_length = kExtraHead;
    d.data_extension = 4096;
    d.index_extension = 4096;
    d.data_mode = kDataModeBits;
    d.index_mode = kIndexModeBits;
    st::IndexDef owner;
    owner.file_name = c + "x_owner.idx";
    owner.key_length = 6;
    // The kind at offset 4 comes before the owner at offset 0, so the records of one kind lie
    // together in the index, and ExtraForEach can stop at the first other kind. The segments make
    // up the key length, 2 + 4 = 6, and Target has to build its keys the same way.
    owner.segments = {{4, 2, st::kSegInteger}, {0, 4, st::kSegInteger}};
    d.indexes = {owner};
    return d;
}

// Starts from a fresh state, so nothing is carried over from a database opened before. A missing
// container is normal and leaves both flags false.
void ExtraOpenBeside(st::Store& s, const std::string& prefix) {
    ExtraState& x = X();
    x = ExtraState{};
    x.prefix = prefix;
    const std::string path = PathFind(prefix, kExtraContainerName);
    if (path.empty()) return;
    int rc = st::open_container(s, kFileExtraContainer, path, kContainerModeBits);
    const st::FileSetDef def = ExtraMemberSet(prefix);
    if (rc == st::kOk) {
        rc = st::open_set(s, def);
        // Only these two errors lead to a rebuild, and it is tried once; if it or the second open
        // fails, the container counts as damaged.
        if (rc == st::kErrNotClosed || rc == st::kErrMustRebuild) {
            rc = st::rebuild_set(s, def);
            if (rc == st::kOk) rc = st::open_set(s, def);
        }
    }
    if (rc == st::kOk) {
        std::vector<std::uint8_t> area(kIdentArea, 0);
        st::read_first_app_resource(s, kFileExtra, area.data(), area.size());
        // A container that opens but carries another identification is refused like a damaged one,
        // so its records are never read as extra data.
        if (!IdentificationMatches(area, kIdentExtra)) rc = st::kErrBadFileKind;
    }
    // Unlike after a failed Create, the file is not removed. The user is told once here, and the
    // rest of the database goes on without extra data.
    if (rc != st::kOk) {
        CloseOurs(s);
        x.damaged = true;
        ReportDamaged(path, rc);
        return;
    }
    x.open = true;
}

void ExtraClose(st::Store& s) {
    if (X().open) CloseOurs(s);
    // The prefix goes too, so ExtraOpenBeside has to run before extra data is stored again.
    X() = ExtraState{};
}

// Drops the state without closing anything, so the files would stay open in a store that is still
// in use; ExtraClose is the call for that case.
void ExtraForget() {
    X() = ExtraState{};
}

bool ExtraIsOpen() { return X().open; }
bool ExtraIsDamaged() { return X().damaged; }

bool ExtraGet(std::int32_t owner, ExtraSettings& r) { return Get(owner, r); }
bool ExtraGet(std::int32_t owner, PlotExtra& r) { return Get(owner, r); }
bool ExtraGet(std::int32_t owner, CropExtra& r) { return Get(owner, r); }
bool ExtraGet(std::int32_t owner, AgentExtra& r) { return Get(owner, r); }
bool ExtraGet(std::int32_t owner, MeasureExtra& r) { return Get(owner, r); }

bool ExtraHasData(const ExtraSettings& r) { return !Empty(r); }
bool ExtraHasData(const PlotExtra& r) { return !Empty(r); }
bool ExtraHasData(const CropExtra& r) { return !Empty(r); }
bool ExtraHasData(const AgentExtra& r) { return !Empty(r); }
bool ExtraHasData(const MeasureExtra& r) { return !Empty(r); }

// Makes sure that the container is open, creating it if need be. A caller that stores extra data
// inside a transaction should call this before the transaction begins, because Put may otherwise
// have to create the container there, which is fatal.
int ExtraPrepare() {
    ExtraState& x = X();
    if (x.damaged) {
        ReportDamaged(ExtraContainerPath(x.prefix), 0);
        return kRecDamaged;
    }
    // Comes before the transaction test: with the container already open, a call inside a
    // transaction is fine.
    if (x.open) return kDbOk;
    if (st::in_transaction(DbStore())) Fatal(kTextAddError, st::kErrInTransaction);
    if (int rc = Create(); rc != st::kOk) DbFatal(kTextCreateError, rc, kFileExtraContainer);
    return kDbOk;
}

int ExtraPut(const ExtraSettings& r) { return Put(r); }
int ExtraPut(const PlotExtra& r) { return Put(r); }
int ExtraPut(const CropExtra& r) { return Put(r); }
int ExtraPut(const AgentExtra& r) { return Put(r); }
int ExtraPut(const MeasureExtra& r) { return Put(r); }

void ExtraDeleteFor(int file, std::int32_t owner) {
    if (!X().open) return;
    // The kinds double as file numbers here. Other files are ignored, and the test comes before
    // the narrowing to 16 bits, so a large number cannot wrap round to a valid kind.
    if (file != kExtraPlot && file != kExtraCrop && file != kExtraAgent && file != kExtraMeasure)
        return;
    if (!Seek(static_cast<std::uint16_t>(file), owner)) return;
    const int rc = st::delete_current(DbStore(), kFileExtra);
    if (rc != st::kOk) Fatal(kTextDeleteError, rc);
}

// Visits the records of one kind by rising owner, from owner 0 on, until fn returns false or
// another kind begins. The walk goes on from the member's current record, so fn must not look up,
// store or delete extra data.
void ExtraForEach(std::uint16_t kind,
                  const std::function<bool(std::span<const std::uint8_t> stored)>& fn) {
    if (!X().open) return;
    st::Store& s = DbStore();
    std::vector<std::uint8_t> t = Target(kind, 0);
    int rc = st::read_at_or_after(s, kKeyExtraOwner, t.data(), nullptr);
    while (rc == st::kOk) {
        const std::vector<std::uint8_t> stored = ReadCurrent();
        std::int32_t owner = 0;
        std::uint16_t got = 0;
        if (!ExtraStoredHead(stored, &owner, &got)) Fatal(kTextReadError, st::kErrTooShort);
        if (got != kind || !fn(stored)) return;
        rc = st::read_next(s, kKeyExtraOwner, nullptr);
    }
    // Running off the end of the index is the normal finish; any other code is a real read error.
    if (rc != st::kErrNoRecord) Fatal(kTextReadError, rc);
}

// The kind in the bytes themselves chooses the record type. A new kind needs a case here, in
// ExtraStoredDecodes, in ExtraOwnerExists and in ExtraKindName.
int ExtraPutStored(std::span<const std::uint8_t> stored, std::int32_t new_owner) {
    std::int32_t owner = 0;
    std::uint16_t kind = 0;
    if (!ExtraStoredHead(stored, &owner, &kind)) return kRecDamaged;
    switch (kind) {
    case kExtraSettings: return PutStoredAs<ExtraSettings>(stored, new_owner);
    case kExtraPlot: return PutStoredAs<PlotExtra>(stored, new_owner);
    case kExtraCrop: return PutStoredAs<CropExtra>(stored, new_owner);
    case kExtraAgent: return PutStoredAs<AgentExtra>(stored, new_owner);
    case kExtraMeasure: return PutStoredAs<MeasureExtra>(stored, new_owner);
    default: return kRecDamaged;
    }
}

namespace {

template <class R> bool DecodesAs(std::span<const std::uint8_t> stored) {
    R r;
    return FromStored(stored, r) == kRecOk;
}

} // namespace

bool ExtraStoredDecodes(std::span<const std::uint8_t> stored) {
    std::int32_t owner = 0;
    std::uint16_t kind = 0;
    if (!ExtraStoredHead(stored, &owner, &kind)) return false;
    switch (kind) {
    case kExtraSettings: return DecodesAs<ExtraSettings>(stored);
    case kExtraPlot: return DecodesAs<PlotExtra>(stored);
    case kExtraCrop: return DecodesAs<CropExtra>(stored);
    case kExtraAgent: return DecodesAs<AgentExtra>(stored);
    case kExtraMeasure: return DecodesAs<MeasureExtra>(stored);
    default: return false;
    }
}

bool ExtraOwnerExists(std::uint16_t kind, std::int32_t owner) {
    switch (kind) {
    // The settings belong to no record and are kept under owner 0 alone.
    case kExtraSettings: return owner == 0;
    case kExtraPlot: {
        Plot r;
        return RecFind(kKeyPlotNumber, owner, r) == kDbOk;
    }
    case kExtraCrop: {
        Crop r;
        return RecFind(kKeyCropNumber, owner, r) == kDbOk;
    }
    case kExtraAgent: {
        // A copy, not a reference: the lookup can replace the shared remark, and a mere check must
        // not lose the text the caller has there. The measure case does the same with its own
        // remark.
        const std::string keep = DbMasterRemark();
        Agent r;
        const bool found = RecFind(kKeyAgentNumber, owner, r) == kDbOk;
        DbMasterRemark() = keep;
        return found;
    }
    case kExtraMeasure: {
        const std::string keep = DbMeasureRemark();
        Measure m;
        const bool found = RecFind(kKeyMeasureNumber, owner, m) == kDbOk;
        DbMeasureRemark() = keep;
        // Extra data belongs to treatments only, so a measure of another kind counts as a missing
        // owner.
        return found && MeasureHeadGet(m).kind == kMeasureTreatment;
    }
    default: return false;
    }
}

// Returns the number of problems found in this run and appends their texts to the list, keeping
// what it already holds. The list may be null when only the number matters.
int ExtraCheck(std::vector<std::string>* problems) {
    std::vector<std::string> found;
    ExtraState& x = X();
    if (x.damaged) found.push_back(ExtraContainerPath(x.prefix) + ": cannot be opened");
    if (x.open) {
        st::Store& s = DbStore();
        std::set<std::pair<std::uint16_t, std::int32_t>> seen;
        int rc = st::read_first(s, kKeyExtraOwner, nullptr);
        while (rc == st::kOk) {
            const std::vector<std::uint8_t> stored = ReadCurrent();
            std::int32_t owner = 0;
            std::uint16_t kind = 0;
            const std::string where = "extra record " + std::to_string(st::current_position(s, kFileExtra));
            if (!ExtraStoredHead(stored, &owner, &kind)) {
                found.push_back(where + ": shorter than its head");
            } else if (!ExtraKindName(kind)) {
                found.push_back(where + ": unknown kind " + std::to_string(kind));
            } else {
                const std::string what = std::string(ExtraKindName(kind)) + " " +
                                         std::to_string(owner);
                // Seek positions on a single record for a kind and owner, so a second one would
                // not be reached by it and is reported here.
                if (!seen.insert({kind, owner}).second) found.push_back(what + ": stored twice");
                if (!ExtraStoredDecodes(stored))
                    found.push_back(what + ": fields do not decode");
                // The owner lookup moves other members' current records, not ours: the read
                // along our index goes on from our own current record.
                if (!ExtraOwnerExists(kind, owner)) found.push_back(what + ": its record is missing");
            }
            rc = st::read_next(s, kKeyExtraOwner, nullptr);
        }
        // An error along the index ends the walk but becomes one more problem instead of a fatal
        // end, so what was found before it is still returned.
        if (rc != st::kErrNoRecord)
            found.push_back("extra index: read error " + std::to_string(rc));
    }
    const int n = static_cast<int>(found.size());
    if (problems) problems->insert(problems->end(), found.begin(), found.end());
    return n;
}

// ---- dump and load -------------------------------------------------------------------------

namespace {

template <class R> void DumpObject(std::string& out, const R& r) {
    // PutField wants a remark for its remark fields; none of these tables has one, so an empty
    // text serves.
    static const std::string kNoRemark;
    out += '{';
    bool first = true;
    for (const Field<R>& f : FieldsOf<R>()) {
        if (!first) out += ", ";
        first = false;
        JsonQuote(out, f.desc.name);
        out += ": ";
        PutField(out, f, r, kNoRemark, false);
    }
    out += '}';
}

template <class R> void DumpKind(std::string& out, std::uint16_t kind) {
    out += "  ";
    JsonQuote(out, ExtraKindName(kind));
    out += ": [";
    bool first = true;
    ExtraForEach(kind, [&](std::span<const std::uint8_t> stored) {
        R r;
        if (FromStored(stored, r) != kRecOk) return true; // the check reports it
        // The comma goes before each record except the first. The same flag closes an empty list
        // on the same line, as in "plots": [].
        out += first ? "\n    " : ",\n    ";
        first = false;
        DumpObject(out, r);
        return true;
    });
    out += first ? "]" : "\n  ]";
}

// Fields the object does not mention keep the values r came with, and when a name occurs twice the
// later value stands. An unknown name refuses the whole object, so a misspelt field is reported
// rather than dropped.
template <class R> bool LoadObject(const JsonValue& v, R& r, std::string* why) {
    if (v.type != JsonValue::object) {
        *why = "expected an object";
        return false;
    }
    for (const JsonMember& m : v.members) {
        const Field<R>* f = nullptr;
        for (const Field<R>& g : FieldsOf<R>())
            if (m.name == g.desc.name) f = &g;
        if (!f) {
            *why = "unknown field \"" + m.name + "\"";
            return false;
        }
        std::string no_remark, field_why;
        if (!ReadField(*f, m.value, r, no_remark, &field_why)) {
            *why = std::string(f->desc.name) + ": " + field_why;
            return false;
        }
    }
    return true;
}

// Stores the items one by one and returns how many went through; a faulty item is reported with
// its line and does not stop the others.
template <class R>
int LoadKind(const JsonValue& list, const char* kind, std::vector<std::string>* errors) {
    int stored = 0;
    auto fault = [&](const JsonValue& at, const std::string& why) {
        if (errors)
            errors->push_back("extra " + std::string(kind) + " at line " +
                              std::to_string(at.line) + ": " + why);
    };
    if (list.type != JsonValue::array) {
        fault(list, "expected an array");
        return 0;
    }
    for (const JsonValue& item : list.items) {
        R r;
        std::string why;
        if (!LoadObject(item, r, &why)) {
            fault(item, why);
            continue;
        }
        // An item replaces the record already stored for its owner. One that sets nothing but the
        // owner deletes that record, and still counts as stored because Put succeeds.
        if (Put(r) != kDbOk) {
            fault(item, "cannot be stored");
            continue;
        }
        ++stored;
    }
    return stored;
}

} // namespace

// All the kinds are written even when no container is open, each then as an empty list, so the
// result always has the same shape and can be read by ExtraLoadJson.
std::string ExtraDumpJson() {
    std::string out = "{\n";
    DumpKind<ExtraSettings>(out, kExtraSettings);
    out += ",\n";
    DumpKind<PlotExtra>(out, kExtraPlot);
    out += ",\n";
    DumpKind<CropExtra>(out, kExtraCrop);
    out += ",\n";
    DumpKind<AgentExtra>(out, kExtraAgent);
    out += ",\n";
    DumpKind<MeasureExtra>(out, kExtraMeasure);
    out += "\n}\n";
    return out;
}

// Kinds may come in any order or be absent, and an unknown one is reported while the others are
// still loaded. The first record stored may create the container, so no transaction may be running
// unless the container is already open. Owners are not looked up here; ExtraCheck reports those
// without a record.
int ExtraLoadJson(const JsonValue& extra, std::vector<std::string>* errors) {
    if (extra.type != JsonValue::object) {
        if (errors) errors->push_back("extra: expected an object");
        return 0;
    }
    int stored = 0;
    for (const JsonMember& m : extra.members) {
        if (m.name == "settings")
            stored += LoadKind<ExtraSettings>(m.value, "settings", errors);
        else if (m.name == "plots")
            stored += LoadKind<PlotExtra>(m.value, "plots", errors);
        else if (m.name == "crops")
            stored += LoadKind<CropExtra>(m.value, "crops", errors);
        else if (m.name == "agents")
            stored += LoadKind<AgentExtra>(m.value, "agents", errors);
        else if (m.name == "measures")
            stored += LoadKind<MeasureExtra>(m.value, "measures", errors);
        else if (errors)
            errors->push_back("extra: unknown kind \"" + m.name + "\"");
    }
    return stored;
}
