// Extra data the fixed record layouts have no room for (what a plant-protection record needs
// beyond the treatment measure), kept in the side container gartling.ext beside gartling.dat.
//
// The container is a superfile of the same store instance, so it shares the database's lock
// and transaction log: a change to a record and to its extra data commit or abort together. It
// holds one member, "extra", whose records are keyed by (kind, owner): the kind is the data file
// number of the record the data belongs to (plots 1, crops 4, agents 15, measures 22; 0 for the
// settings record), the owner that record's number. One member with one index keeps the open
// files within the store's limit of 29 beside the database's 23.
//
// Invariants:
//  - The container exists only once something was stored in it; opening, reading and deleting
//    never create it, so a database that never used the feature stays byte for byte as it was.
//  - Every record of the member begins with owner (i32), kind (u16) and layout version (u16),
//    then the kind's binary fields at their offsets, then its texts (code page 850), each ended
//    by a zero byte, in table order. Texts missing at the end read as empty, bytes behind the
//    known fields are ignored, so a later layout version can append fields.
//  - The member's first resource identifies the file ("NB!GARTLING-EXT"); a file without it is
//    foreign and is not used.
//  - A container that cannot be opened is reported once (text kTextExtraDamaged) and left
//    untouched: reads then find nothing and stores are refused, gartling.dat works as before.
#pragma once

#include "records/fields.h"
#include "store/store.h"

struct JsonValue; // records/database_dump.h

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// File numbers of the side container, its member and the member's index.
enum : int {
    kFileExtraContainer = 40,
    kFileExtra = 41,
    kKeyExtraOwner = 42, // kind, owner
};

// Kinds of extra data: the data file of the owning record.
enum : std::uint16_t {
    kExtraSettings = 0,
    kExtraPlot = 1,
    kExtraCrop = 4,
    kExtraAgent = 15,
    kExtraMeasure = 22,
};

inline constexpr std::uint16_t kExtraLayoutVersion = 1;
inline constexpr std::uint16_t kExtraHead = 8; // owner, kind, version
inline constexpr const char* kExtraContainerName = "gartling.ext";
inline constexpr const char* kIdentExtra = "NB!GARTLING-EXT";

// Type of use of a plot (what the plant-protection record calls "Art der Verwendung").
enum : std::int16_t {
    kUseNone = 0,
    kUseOpenField = 1, // Freiland
    kUseEnclosed = 2,  // geschlossener Raum (Gewächshaus)
    kUseSeed = 3,      // Saatgutbehandlung
};

// Longest texts (characters, code page 850).
inline constexpr std::size_t kExtraUserMax = 40, kExtraTimeMax = 5, kExtraBbchMax = 2,
                             kExtraEppoMax = 10, kExtraAuthorisationMax = 20,
                             kExtraLocationMax = 60;

struct ExtraSettings {
    std::int32_t owner = 0; // always 0
    std::string default_user;
};

struct PlotExtra {
    std::int32_t owner = 0; // plot number
    std::int16_t use_type = kUseNone;
    std::string location; // IACS/FLIK parcel reference or coordinates
};

struct CropExtra {
    std::int32_t owner = 0; // crop number
    std::string eppo_code;
};

struct AgentExtra {
    std::int32_t owner = 0;         // agent number
    std::int16_t time_limited = 0;  // 1: the authorisation limits the time of day
    std::int16_t stage_limited = 0; // 1: the authorisation limits the BBCH stage
    std::string authorisation;
};

struct MeasureExtra {
    std::int32_t owner = 0;   // measure number
    float treated_area = 0;   // square metres; 0: the crop's area
    std::string user;         // empty: the default user
    std::string start_time;   // "HH:MM"
    std::string bbch;         // two digits
};

// Dialog controls of the extra fields (the protection record dialog shows them).
enum : int {
    kCtlExtraUser = 7401,
    kCtlExtraStartTime = 7402,
    kCtlExtraBbch = 7403,
    kCtlExtraArea = 7404,
    kCtlExtraEppo = 7405,
    kCtlExtraAuthorisation = 7406,
    kCtlExtraLocation = 7407,
    kCtlExtraDefaultUser = 7408,
    kCtlExtraTimeLimited = 5401,
    kCtlExtraStageLimited = 5402,
};

// The fields of each kind in stored order (owner first; the kind and version words of the head
// are not fields). Dump keys and dialog controls come from here.
std::span<const Field<ExtraSettings>> ExtraSettingsFields();
std::span<const Field<PlotExtra>> PlotExtraFields();
std::span<const Field<CropExtra>> CropExtraFields();
std::span<const Field<AgentExtra>> AgentExtraFields();
std::span<const Field<MeasureExtra>> MeasureExtraFields();

template <> inline std::span<const Field<ExtraSettings>> FieldsOf() { return ExtraSettingsFields(); }
template <> inline std::span<const Field<PlotExtra>> FieldsOf() { return PlotExtraFields(); }
template <> inline std::span<const Field<CropExtra>> FieldsOf() { return CropExtraFields(); }
template <> inline std::span<const Field<AgentExtra>> FieldsOf() { return AgentExtraFields(); }
template <> inline std::span<const Field<MeasureExtra>> FieldsOf() { return MeasureExtraFields(); }

// The kind word of each record type, and its name for dumps ("plots", "measures", ...).
std::uint16_t ExtraKindOf(const ExtraSettings&);
std::uint16_t ExtraKindOf(const PlotExtra&);
std::uint16_t ExtraKindOf(const CropExtra&);
std::uint16_t ExtraKindOf(const AgentExtra&);
std::uint16_t ExtraKindOf(const MeasureExtra&);
const char* ExtraKindName(std::uint16_t kind); // nullptr for an unknown kind
inline constexpr std::uint16_t kExtraKinds[] = {kExtraSettings, kExtraPlot, kExtraCrop,
                                                kExtraAgent, kExtraMeasure};

// ---- stored form ---------------------------------------------------------------------------

// kRecOk, or kRecTextTooLong (a text longer than its field; `out` is then empty).
int ExtraToStored(const ExtraSettings& r, std::vector<std::uint8_t>& out);
int ExtraToStored(const PlotExtra& r, std::vector<std::uint8_t>& out);
int ExtraToStored(const CropExtra& r, std::vector<std::uint8_t>& out);
int ExtraToStored(const AgentExtra& r, std::vector<std::uint8_t>& out);
int ExtraToStored(const MeasureExtra& r, std::vector<std::uint8_t>& out);
// kRecOk, or kRecDamaged for a form shorter than its head or of another kind (r unchanged).
int ExtraFromStored(std::span<const std::uint8_t> in, ExtraSettings& r);
int ExtraFromStored(std::span<const std::uint8_t> in, PlotExtra& r);
int ExtraFromStored(std::span<const std::uint8_t> in, CropExtra& r);
int ExtraFromStored(std::span<const std::uint8_t> in, AgentExtra& r);
int ExtraFromStored(std::span<const std::uint8_t> in, MeasureExtra& r);
// The head words of a stored form; false when it is shorter than the head.
bool ExtraStoredHead(std::span<const std::uint8_t> in, std::int32_t* owner, std::uint16_t* kind);
// True when a stored form decodes as the kind its head names (false for an unknown kind).
bool ExtraStoredDecodes(std::span<const std::uint8_t> in);

// ---- the side container --------------------------------------------------------------------

// Definitions of the container's member set behind a database directory prefix ending in '/'.
gartling::store::FileSetDef ExtraMemberSet(const std::string& prefix);
std::string ExtraContainerPath(const std::string& prefix);

// Opens the container beside the database when it exists; nothing when it does not. A container
// that cannot be opened or is foreign is reported (message kTextExtraDamaged) and stays closed
// and untouched. Called by the database's open, after gartling.dat opened.
void ExtraOpenBeside(gartling::store::Store& s, const std::string& prefix);
// Closes it (the database's close calls this before the store shuts down).
void ExtraClose(gartling::store::Store& s);
// Forgets the state without closing anything (the store is thrown away).
void ExtraForget();
// True while the container is open; true when it was found damaged.
bool ExtraIsOpen();
bool ExtraIsDamaged();

// True when anything but the owner is set (an empty record is not kept).
bool ExtraHasData(const ExtraSettings& r);
bool ExtraHasData(const PlotExtra& r);
bool ExtraHasData(const CropExtra& r);
bool ExtraHasData(const AgentExtra& r);
bool ExtraHasData(const MeasureExtra& r);

// Creates the container when it is missing, outside any transaction (creating files inside one
// would leave them half made on an abort): call it before the transaction of the first store.
// kDbOk, kRecDamaged while the container is damaged (message shown); a store error is fatal.
int ExtraPrepare();

// Reads the extra data of a record. True when found; false leaves r as it is except its owner.
bool ExtraGet(std::int32_t owner, ExtraSettings& r);
bool ExtraGet(std::int32_t owner, PlotExtra& r);
bool ExtraGet(std::int32_t owner, CropExtra& r);
bool ExtraGet(std::int32_t owner, AgentExtra& r);
bool ExtraGet(std::int32_t owner, MeasureExtra& r);

// Stores the extra data of a record under its owner, replacing what was there (also how restore
// and load put a record back with its key). Creates the container on the first store; call it
// inside the caller's transaction. A record whose fields are all empty removes the stored one
// instead, so an emptied form leaves nothing behind. kDbOk, kRecTextTooLong, or kRecDamaged
// while the container is damaged (message shown); store errors are fatal.
int ExtraPut(const ExtraSettings& r);
int ExtraPut(const PlotExtra& r);
int ExtraPut(const CropExtra& r);
int ExtraPut(const AgentExtra& r);
int ExtraPut(const MeasureExtra& r);

// Removes the extra data of the record `owner` of data file `file` (1, 4, 15, 22) inside the
// caller's transaction; nothing when there is none or the container is not open. The database's
// record deletion calls it.
void ExtraDeleteFor(int file, std::int32_t owner);

// Every stored form of one kind in owner order (dumps and backup). Stops early when fn returns
// false. Nothing when the container is not open.
void ExtraForEach(std::uint16_t kind,
                  const std::function<bool(std::span<const std::uint8_t> stored)>& fn);
// Puts a stored form back as it was dumped or saved: checked by decoding it as its kind, then
// stored as ExtraPut stores it, under `owner` when that is 0 or more (a restore that gives the
// owning record a new number), else under the owner it carries. kDbOk or kRecDamaged (unknown
// kind, short form, texts too long).
int ExtraPutStored(std::span<const std::uint8_t> stored, std::int32_t owner = -1);

// The extra data as one JSON object (UTF-8) for `gartling-db dump`: members "settings",
// "plots", "crops", "agents" and "measures", each an array of objects with the field names of
// the tables ("owner" first); floats in the shortest form that reads back the same. Every array
// is empty while the container is not open.
std::string ExtraDumpJson();
// Puts back the records of such an object (a parsed dump's "extra" member) inside the caller's
// transaction; call ExtraPrepare before it when the object holds records. Each fault (unknown
// kind or field, wrong type, text too long or not in code page 850) gives one line in *errors
// and leaves that record out. Returns the number of records stored.
int ExtraLoadJson(const JsonValue& extra, std::vector<std::string>* errors);

// Whether the record an extra record of `kind` belongs to exists in gartling.dat (a measure must
// be a treatment; the settings record belongs to owner 0). Reading leaves the current remarks
// as they were. Load and restore ask it before they put extra data back.
bool ExtraOwnerExists(std::uint16_t kind, std::int32_t owner);

// Logical check of the container: every record decodes as its kind, owners are unique, and the
// owning record exists in gartling.dat. One line per problem (UTF-8) into *problems; returns
// their number. A damaged container is one problem.
int ExtraCheck(std::vector<std::string>* problems);
