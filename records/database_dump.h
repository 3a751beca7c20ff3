// The records of the database as text: JSON and CSV dumps in UTF-8, and the strict JSON reader
// that loads such a dump back, record by record.
//
// JSON: an array of objects per kind with snake_case English field names; a dump of every kind
// is one object whose members "plots", "crops", "groups", "fertilisers", "agents" and
// "measures" hold those arrays. A measure object has its head fields, its kind's detail block as
// the object "detail" and its remark. Floats are written in the shortest form that reads back to
// the same value ("NaN", "Infinity" and "-Infinity" as strings); texts are code page 850 inside
// and UTF-8 outside. CSV: one header line per kind and one line per record; kinds are separated
// by an empty line; a measure's detail block is its JSON object in one column.
#pragma once

#include "records/records.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// ---- JSON values -----------------------------------------------------------------------------

struct JsonMember;

struct JsonValue {
    enum Type : std::uint8_t { null, boolean, number, string, array, object };
    Type type = null;
    bool flag = false;
    std::string text; // a number's token as written, or a string's UTF-8 contents
    std::vector<JsonValue> items;
    std::vector<JsonMember> members;  // in the order written
    std::size_t line = 0, column = 0; // where the value begins, counted from 1 (bytes)

    const JsonValue* Member(std::string_view name) const;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

struct JsonError {
    std::size_t line = 0, column = 0;
    std::string message; // English, UTF-8
};

// Strict RFC 8259 JSON (read through the JSON library's event interface): one value, nothing but white space around it (a leading UTF-8 byte-order
// mark is allowed), no comments, no trailing commas, no duplicate member names, valid UTF-8 and
// escapes, nesting at most kJsonMaxDepth deep. False with the position of the first fault.
inline constexpr int kJsonMaxDepth = 64;
bool JsonParse(std::string_view text, JsonValue* out, JsonError* error);

// A text as a JSON string (quotes included); the text is UTF-8.
void JsonQuote(std::string& out, std::string_view utf8);

// ---- kinds and conversion ----------------------------------------------------------------------

enum class DumpFormat { json, csv };

// "plots", "crops", "groups", "fertilisers", "agents", "measures"; none when unknown.
RecordLayout DumpKindNamed(std::string_view name);
// The six kinds in the order a dump of everything writes them.
inline constexpr RecordLayout kDumpKinds[] = {RecordLayout::plot,  RecordLayout::crop,
                                              RecordLayout::group, RecordLayout::fertiliser,
                                              RecordLayout::agent, RecordLayout::measure};

// Code page 850 to UTF-8 and back. Control characters (the carriage returns between the lines
// of a remark) stay control characters. Back: false when a character has no code page 850 form.
std::string DumpUtf8(std::string_view cp850);
bool DumpCp850(std::string_view utf8, std::string* out);

// One record of any kind, with the remark that belongs to it (fertilisers, agents, measures).
struct DumpRecord {
    RecordLayout kind = RecordLayout::none;
    Plot plot;
    Crop crop;
    CropGroup group;
    Fertiliser fertiliser;
    Agent agent;
    Measure measure;
    int detail_length = 0; // of the measure's kind
    std::string remark;
    bool has_number = false; // the number came from the file (load keeps it)
    std::int32_t Number() const;
    // Name for messages (code page 850); empty for measures.
    std::string Name() const;
};

// One record as a JSON object or a CSV line (with line end), and the CSV header of a kind.
void DumpJsonRecord(std::string& out, const DumpRecord& r);
void DumpCsvRecord(std::string& out, const DumpRecord& r);
void DumpCsvHeader(std::string& out, RecordLayout kind);

// A record read from a JSON file: where it stands, and either the record or why it cannot be
// loaded.
struct LoadItem {
    std::size_t line = 0, column = 0;
    DumpRecord record;
    std::string error; // empty when the record is sound
};

// The array of the records of `kind` in a parsed document: the document itself, or its member
// of the kind's name. nullptr, with *error, when the document does not have that shape.
const JsonValue* RecordListOf(const JsonValue& doc, RecordLayout kind, JsonError* error);

// The records of `kind` in a parsed document: an array of objects, or an object holding such an
// array under the kind's name (a dump of every kind). Field faults (unknown or repeated field,
// wrong type, number out of range, text too long or not representable, unknown measure kind) go
// into the item's error; fields left out keep the values of a new record. A record without a
// number above 0 gets the next serial number when it is added. False, with *error,
// when the document does not have that shape.
bool RecordsFromJson(const JsonValue& doc, RecordLayout kind, std::vector<LoadItem>* items,
                     JsonError* error);

// Reads a JSON file record by record, never holding more than one record: each record of the
// given kinds goes to `each` as it is read (false from it stops the reading; an empty `each`
// only checks the file, without converting its records). Then the shape of
// the document is checked as RecordListOf does (a list that is the whole document only for one
// kind). False, with *error, for a file that cannot be read (line 0), is not JSON, does not have
// the shape, or was stopped.
using LoadEach = std::function<bool(LoadItem&)>;
bool LoadJsonFile(const std::string& path, std::span<const RecordLayout> kinds,
                  const LoadEach& each, JsonError* error);

// ---- over the open database ----------------------------------------------------------------

// Appends the dump of one kind, or of every kind when kind is none, in number order. A CSV dump
// of every kind opens each table with a line holding the kind's name.
void DumpDatabase(std::string& out, RecordLayout kind, DumpFormat format);
// The same handed on in pieces: `drain` gets the text whenever it has grown (and at the end) and
// empties it; `record` is told of every record written.
struct DumpOutput {
    std::function<void(std::string&)> drain;
    std::function<void(RecordLayout)> record;
};
void DumpDatabase(RecordLayout kind, DumpFormat format, const DumpOutput& output);

// Why a sound record cannot be added to the open database (its number or its name is taken);
// empty when it can.
std::string LoadConflict(const DumpRecord& r);
// Adds the record inside the caller's transaction, keeping its number when it came with one; a
// record the layer refuses leaves nothing written. Results as LoadAdd.
int LoadAddInTransaction(const DumpRecord& r, std::int32_t* number);
// Adds the record in a transaction of its own, keeping its number when it came with one.
// 0, or the layer's result for a record it refused (kRecTextTooLong, kRecWrongLayout); store
// errors end the program as every write error does. *number gets the number it was given.
int LoadAdd(const DumpRecord& r, std::int32_t* number);
