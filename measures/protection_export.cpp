// CSV and JSON writers of the plant-protection record (measures/protection_export.h).
#include "measures/protection_export.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>

namespace {

// Turns finished record rows into CSV or JSON text in memory and tallies what the rows lack; no
// state is kept between calls. Both writers take their column names from this one array and pair
// them with values by position, so its order, the list in CsvValues and the indices in
// ProtectionJson must change together. Both round through the same helper to the same decimals, so
// the two forms agree on each number.
constexpr const char* kColumns[] = {
    "Anwender", "Art_der_Verwendung", "Datum", "Uhrzeit_Beginn", "Kultur",
    "EPPO_Code", "BBCH", "Flaeche_Name", "Lage", "Behandelte_Flaeche_ha",
    "Mittel", "Zulassungsnummer", "Aufwandmenge", "Aufwandeinheit", "Wassermenge",
};

// Stored values are single-precision floats: rounding to the decimals a record needs keeps
// 1.2f from showing as 1.2000000476837158.
double Rounded(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    // With 3 decimals 1.2f becomes about 1200.00005, rounds to 1200 and divides back to 1.2.
    return std::round(v * scale) / scale;
}

// Fixed decimals, trailing zeros dropped, a decimal comma.
std::string CsvNumber(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, Rounded(v, decimals));
    std::string s = buf;
    // Zeros are dropped only behind a point, otherwise a whole 10 printed without decimals would
    // shrink to 1. With 3 decimals 12.500 becomes 12.5, and 10.000 becomes "10." and then 10.
    if (s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.') s.pop_back();
    }
    for (char& c : s)
        if (c == '.') c = ',';
    // A tiny negative value such as -0.0001 prints as -0.000 and is trimmed to -0.
    if (s == "-0") s = "0";
    return s;
}

std::string CsvField(const std::string& v) {
    if (v.find_first_of(";\"\r\n") == std::string::npos) return v;
    std::string q = "\"";
    for (char c : v) {
        // A quote inside the text is written twice: a"b becomes "a""b".
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

constexpr int kAreaDecimals = 4;
constexpr int kAmountDecimals = 3;

std::vector<std::string> CsvValues(const ProtectionRow& r) {
    return {r.user,
            r.use_type,
            r.date,
            r.start_time,
            r.crop,
            r.eppo_code,
            r.bbch,
            r.plot,
            r.location,
            r.area_known ? CsvNumber(r.area_ha, kAreaDecimals) : std::string(),
            r.agent,
            r.authorisation,
            CsvNumber(r.rate, kAmountDecimals),
            r.unit,
            CsvNumber(r.water, kAmountDecimals)};
}

} // namespace

std::span<const char* const> ProtectionColumns() {
    return kColumns;
}

std::string ProtectionCsv(std::span<const ProtectionRow> rows) {
    std::string out;
    // The names go out without CsvField, so a new one must not hold a separator, quote or line
    // end.
    for (std::size_t i = 0; i < std::size(kColumns); ++i) {
        if (i) out += ';';
        out += kColumns[i];
    }
    out += "\r\n";
    for (const ProtectionRow& r : rows) {
        const std::vector<std::string> values = CsvValues(r);
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i) out += ';';
            out += CsvField(values[i]);
        }
        out += "\r\n";
    }
    return out;
}

std::string ProtectionJson(std::span<const ProtectionRow> rows) {
    // The ordered variant keeps keys as inserted; plain nlohmann::json would sort them by name.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ProtectionRow& r : rows) {
        nlohmann::ordered_json o;
        o[kColumns[0]] = r.user;
        o[kColumns[1]] = r.use_type;
        o[kColumns[2]] = r.date;
        o[kColumns[3]] = r.start_time;
        o[kColumns[4]] = r.crop;
        o[kColumns[5]] = r.eppo_code;
        o[kColumns[6]] = r.bbch;
        o[kColumns[7]] = r.plot;
        o[kColumns[8]] = r.location;
        // Both branches are wrapped because the conditional needs one common type. An unknown area
        // becomes null, distinct from a real 0.
        o[kColumns[9]] = r.area_known ? nlohmann::ordered_json(Rounded(r.area_ha, kAreaDecimals))
                                      : nlohmann::ordered_json(nullptr);
        o[kColumns[10]] = r.agent;
        o[kColumns[11]] = r.authorisation;
        o[kColumns[12]] = Rounded(r.rate, kAmountDecimals);
        o[kColumns[13]] = r.unit;
        o[kColumns[14]] = Rounded(r.water, kAmountDecimals);
        all.push_back(std::move(o));
    }
    // Texts that are not valid UTF-8 (never made by the row builder) are replaced, not thrown.
    return all.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

ProtectionLackCount ProtectionCountLacks(std::span<const ProtectionRow> rows) {
    ProtectionLackCount c;
    for (const ProtectionRow& r : rows) {
        if (r.lacks) ++c.rows;
        // Bit k feeds per_kind[k]. A row with lacks 5 (bits 0 and 2) raises two kinds but rows
        // only once, so the kinds can add up to more than rows.
        for (int k = 0; k < kLackKinds; ++k)
            if (r.lacks & (1u << k)) ++c.per_kind[k];
    }
    return c;
}
