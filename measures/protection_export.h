// The plant-protection record as rows and its two machine-readable forms. A row is one
// treatment measure (one per crop, as stored) with what the record asks for, already in UTF-8;
// the writers turn rows into CSV or JSON text and know nothing of the database or the screen.
//
// CSV: UTF-8, ';' between fields, CRLF line ends, a header line with the column names; a field
// holding ';', '"' or a line end is quoted with doubled quotes. Numbers carry a decimal comma
// (the separator ';' is there for spreadsheets with that convention). JSON: an array of objects
// with the same names in the same order; numbers as numbers, a number that is not known as null.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// What a row may lack, one bit each, in the order the dialog reports them.
enum ProtectionLack : unsigned {
    kLackUser = 1u << 0,
    kLackUseType = 1u << 1,
    kLackEppo = 1u << 2,
    kLackLocation = 1u << 3,
    kLackArea = 1u << 4,
    kLackAuthorisation = 1u << 5,
    kLackStartTime = 1u << 6, // only where the authorisation limits the time of day
    kLackBbch = 1u << 7,      // only where the authorisation limits the stage
    kLackRate = 1u << 8,
};
inline constexpr int kLackKinds = 9;

struct ProtectionRow {
    std::int32_t measure = 0; // not exported: the dialog's key to the record
    std::string user;
    std::string use_type;   // "Freiland", "Geschlossener Raum", "Saatgutbehandlung" or empty
    std::string date;       // ISO 8601, "2027-03-15"
    std::string start_time; // "HH:MM" or empty
    std::string crop;
    std::string eppo_code;
    std::string bbch;
    std::string plot;
    std::string location;
    double area_ha = 0;
    bool area_known = false;
    std::string agent;
    std::string authorisation;
    double rate = 0;
    std::string unit;
    double water = 0;
    unsigned lacks = 0; // ProtectionLack bits
};

// The column names in their order.
std::span<const char* const> ProtectionColumns();

std::string ProtectionCsv(std::span<const ProtectionRow> rows);
std::string ProtectionJson(std::span<const ProtectionRow> rows);

// How many rows lack each item (index: bit number of ProtectionLack), and how many lack any.
struct ProtectionLackCount {
    int per_kind[kLackKinds] = {};
    int rows = 0;
};
ProtectionLackCount ProtectionCountLacks(std::span<const ProtectionRow> rows);
