#include "records/database_dump.h"

#include "records/bytes_le.h"
#include "records/database.h"
#include "records/fields.h"
#include "records/measure_blocks.h"
#include "ui/cp850.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_set>

using namespace recbytes;

// ---- JSON reader -------------------------------------------------------------------------------

const JsonValue* JsonValue::Member(std::string_view name) const {
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

namespace {

struct Parser {
    std::string_view s;
    std::size_t pos = 0, line = 1, column = 1;
    JsonError* error;

    bool Fail(std::string message) {
        error->line = line;
        error->column = column;
        error->message = std::move(message);
        return false;
    }
    bool AtEnd() const { return pos >= s.size(); }
    unsigned char Peek() const { return static_cast<unsigned char>(s[pos]); }
    void Step() {
        if (s[pos] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
        ++pos;
    }
    void Blanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' || Peek() == '\r'))
            Step();
    }
    bool Expect(char c, const char* what) {
        if (AtEnd() || s[pos] != c) return Fail(std::string("expected ") + what);
        Step();
        return true;
    }

    bool Value(JsonValue& v, int depth) {
        Blanks();
        v.line = line;
        v.column = column;
        if (AtEnd()) return Fail("unexpected end of the text, expected a value");
        switch (Peek()) {
        case '{':
            return Object(v, depth + 1);
        case '[':
            return Array(v, depth + 1);
        case '"':
            v.type = JsonValue::string;
            return String(v.text);
        case 't':
            v.type = JsonValue::boolean;
            v.flag = true;
            return Word("true");
        case 'f':
            v.type = JsonValue::boolean;
            return Word("false");
        case 'n':
            v.type = JsonValue::null;
            return Word("null");
        default:
            if (Peek() == '-' || (Peek() >= '0' && Peek() <= '9')) return Number(v);
            return Fail("unexpected character, expected a value");
        }
    }

    bool Word(std::string_view w) {
        if (s.substr(pos, w.size()) != w) return Fail("unknown word, expected a value");
        for (std::size_t i = 0; i < w.size(); ++i)
            Step();
        return true;
    }

    bool Digits() {
        if (AtEnd() || Peek() < '0' || Peek() > '9') return Fail("expected a digit");
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9')
            Step();
        return true;
    }

    bool Number(JsonValue& v) {
        v.type = JsonValue::number;
        std::size_t start = pos;
        if (Peek() == '-') Step();
        if (AtEnd()) return Fail("expected a digit");
        if (Peek() == '0') {
            Step();
            if (!AtEnd() && Peek() >= '0' && Peek() <= '9')
                return Fail("a number must not begin with 0");
        } else if (!Digits()) {
            return false;
        }
        if (!AtEnd() && Peek() == '.') {
            Step();
            if (!Digits()) return false;
        }
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            Step();
            if (!AtEnd() && (Peek() == '+' || Peek() == '-')) Step();
            if (!Digits()) return false;
        }
        v.text.assign(s.substr(start, pos - start));
        return true;
    }

    static int Hex(unsigned char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }
    bool Hex4(std::uint32_t* out) {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            int h = AtEnd() ? -1 : Hex(Peek());
            if (h < 0) return Fail("expected four hexadecimal digits after \\u");
            v = v * 16 + static_cast<std::uint32_t>(h);
            Step();
        }
        *out = v;
        return true;
    }

    // One UTF-8 sequence copied as it stands, after checking it is well formed (no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    bool Utf8(std::string& out) {
        unsigned char c = Peek();
        int n;
        std::uint32_t cp, min;
        if (c < 0x80) {
            n = 0;
            cp = c;
            min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
            min = 0x10000;
        } else {
            return Fail("not UTF-8");
        }
        for (int i = 1; i <= n; ++i) {
            if (pos + i >= s.size()) return Fail("not UTF-8");
            unsigned char d = static_cast<unsigned char>(s[pos + i]);
            if ((d & 0xC0) != 0x80) return Fail("not UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return Fail("not UTF-8");
        out.append(s.substr(pos, n + 1));
        pos += n + 1;
        column += n + 1;
        return true;
    }

    bool String(std::string& out) {
        Step(); // the opening quote
        for (;;) {
            if (AtEnd()) return Fail("unexpected end of the text inside a string");
            unsigned char c = Peek();
            if (c == '"') {
                Step();
                return true;
            }
            if (c < 0x20) return Fail("control character inside a string (write it as \\u00XX)");
            if (c != '\\') {
                if (!Utf8(out)) return false;
                continue;
            }
            // Faults of an escape are shown at its backslash.
            const std::size_t at_line = line, at_column = column;
            auto bad = [&](const char* message) {
                line = at_line;
                column = at_column;
                return Fail(message);
            };
            Step();
            if (AtEnd()) return Fail("unexpected end of the text inside a string");
            char e = s[pos];
            Step();
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp;
                if (!Hex4(&cp)) return bad("expected four hexadecimal digits after \\u");
                if (cp >= 0xDC00 && cp <= 0xDFFF) return bad("lone low surrogate in \\u escape");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low;
                    if (s.substr(pos, 2) != "\\u") return bad("high surrogate without low one");
                    Step();
                    Step();
                    if (!Hex4(&low)) return bad("expected four hexadecimal digits after \\u");
                    if (low < 0xDC00 || low > 0xDFFF) return bad("high surrogate without low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                utf8_append(out, cp);
                break;
            }
            default:
                return bad("unknown escape");
            }
        }
    }

    bool Array(JsonValue& v, int depth) {
        if (depth > kJsonMaxDepth) return Fail("nested too deeply");
        v.type = JsonValue::array;
        Step();
        Blanks();
        if (!AtEnd() && Peek() == ']') {
            Step();
            return true;
        }
        for (;;) {
            v.items.emplace_back();
            if (!Value(v.items.back(), depth)) return false;
            Blanks();
            if (!AtEnd() && Peek() == ',') {
                Step();
                continue;
            }
            return Expect(']', "',' or ']'");
        }
    }

    bool Object(JsonValue& v, int depth) {
        if (depth > kJsonMaxDepth) return Fail("nested too deeply");
        v.type = JsonValue::object;
        Step();
        Blanks();
        if (!AtEnd() && Peek() == '}') {
            Step();
            return true;
        }
        std::unordered_set<std::string> seen;
        for (;;) {
            Blanks();
            if (AtEnd() || Peek() != '"') return Fail("expected a member name in quotes");
            std::size_t at_line = line, at_column = column;
            std::string key;
            if (!String(key)) return false;
            if (!seen.insert(key).second) {
                line = at_line;
                column = at_column;
                return Fail("member \"" + key + "\" appears twice");
            }
            Blanks();
            if (!Expect(':', "':'")) return false;
            v.members.push_back(JsonMember{std::move(key), JsonValue{}});
            if (!Value(v.members.back().value, depth)) return false;
            Blanks();
            if (!AtEnd() && Peek() == ',') {
                Step();
                continue;
            }
            return Expect('}', "',' or '}'");
        }
    }
};

} // namespace

bool JsonParse(std::string_view text, JsonValue* out, JsonError* error) {
    JsonError scratch;
    Parser p{text, 0, 1, 1, error ? error : &scratch};
    if (text.substr(0, 3) == "\xEF\xBB\xBF") p.pos = 3;
    *out = JsonValue{};
    if (!p.Value(*out, 0)) return false;
    p.Blanks();
    if (!p.AtEnd()) return p.Fail("unexpected text after the value");
    return true;
}

void JsonQuote(std::string& out, std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (char ch : utf8) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else {
                out += ch;
            }
        }
    }
    out += '"';
}

// ---- texts and numbers ---------------------------------------------------------------------

std::string DumpUtf8(std::string_view cp850) {
    std::string out;
    out.reserve(cp850.size());
    for (char ch : cp850) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else
            utf8_append(out, cp850_to_unicode(c));
    }
    return out;
}

bool DumpCp850(std::string_view utf8, std::string* out) {
    out->clear();
    while (!utf8.empty()) {
        std::uint32_t cp = 0;
        int n = utf8_decode(utf8, &cp);
        if (n <= 0) return false;
        if (cp == 0xFFFD) return false; // malformed, or a character code page 850 lacks
        if (cp < 0x80) {
            *out += static_cast<char>(cp);
        } else {
            int c = unicode_to_cp850(cp);
            if (c < 0) return false;
            *out += static_cast<char>(c);
        }
        utf8.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

namespace {

void PutInt(std::string& out, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Shortest text that reads back as the same float; JSON has no NaN or infinities, so those are
// strings.
void PutFloat(std::string& out, float f, bool quote_specials) {
    const char* special = nullptr;
    if (std::isnan(f))
        special = "NaN";
    else if (std::isinf(f))
        special = f < 0 ? "-Infinity" : "Infinity";
    if (special) {
        if (quote_specials) out += '"';
        out += special;
        if (quote_specials) out += '"';
        return;
    }
    char buf[48];
    auto r = std::to_chars(buf, buf + sizeof buf, f);
    out.append(buf, r.ptr);
}

// A whole number in [lo, hi], or why not.
bool ReadInt(const JsonValue& v, long long lo, long long hi, long long* out, std::string* why) {
    if (v.type != JsonValue::number) {
        *why = "expected a whole number";
        return false;
    }
    const char* b = v.text.data();
    const char* e = b + v.text.size();
    long long x = 0;
    auto r = std::from_chars(b, e, x);
    if (r.ec == std::errc::result_out_of_range ||
        (r.ec == std::errc() && r.ptr == e && (x < lo || x > hi))) {
        *why = "number out of range " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    if (r.ec != std::errc() || r.ptr != e) {
        *why = "expected a whole number";
        return false;
    }
    *out = x;
    return true;
}

bool ReadFloat(const JsonValue& v, float* out, std::string* why) {
    if (v.type == JsonValue::string) {
        if (v.text == "NaN") {
            *out = std::numeric_limits<float>::quiet_NaN();
            return true;
        }
        if (v.text == "Infinity" || v.text == "-Infinity") {
            float inf = std::numeric_limits<float>::infinity();
            *out = v.text[0] == '-' ? -inf : inf;
            return true;
        }
    }
    if (v.type != JsonValue::number) {
        *why = "expected a number";
        return false;
    }
    const char* b = v.text.data();
    const char* e = b + v.text.size();
    float f = 0;
    auto r = std::from_chars(b, e, f);
    if (r.ec == std::errc() && r.ptr == e) {
        *out = f;
        return true;
    }
    // Underflow reads as the nearest float (zero or the smallest), overflow is refused.
    double d = std::strtod(std::string(v.text).c_str(), nullptr);
    if (std::isfinite(d) && std::fabs(d) < 1.0) {
        *out = static_cast<float>(d);
        return true;
    }
    *why = "number out of the range of a float";
    return false;
}

// A text field: UTF-8 in the file, code page 850 of at most `max` characters in the record;
// the bytes 0 and 1 end texts in the stored form, so they cannot be part of one.
bool ReadText(const JsonValue& v, std::size_t max, std::string* out, std::string* why) {
    if (v.type != JsonValue::string) {
        *why = "expected a text";
        return false;
    }
    if (!DumpCp850(v.text, out)) {
        *why = "text has a character without a code page 850 form";
        return false;
    }
    if (out->find_first_of(std::string_view("\0\1", 2)) != std::string::npos) {
        *why = "text holds the character U+0000 or U+0001, which cannot be stored";
        return false;
    }
    if (out->size() > max) {
        *why = "text longer than " + std::to_string(max) + " characters";
        return false;
    }
    return true;
}

void PutCsvText(std::string& out, std::string_view utf8) {
    bool quote = utf8.find_first_of(",\"\r\n") != std::string_view::npos ||
                 (!utf8.empty() && (utf8.front() == ' ' || utf8.back() == ' '));
    if (!quote) {
        out += utf8;
        return;
    }
    out += '"';
    for (char c : utf8) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// ---- field tables of the master-data kinds ---------------------------------------------------

std::int32_t StoredCountOf(float f) {
    if (f != f) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

// A field's value: JSON form (texts quoted and escaped) or CSV form.
template <class R>
void PutField(std::string& out, const Field<R>& f, const R& r, const std::string& remark,
              bool csv) {
    switch (f.desc.type) {
    case FieldType::i32:
        PutInt(out, r.*f.i32);
        break;
    case FieldType::i16:
        PutInt(out, r.*f.i16);
        break;
    case FieldType::u16:
        PutInt(out, r.*f.u16);
        break;
    case FieldType::f32:
        PutFloat(out, r.*f.f32, !csv);
        break;
    case FieldType::count:
        PutInt(out, StoredCountOf(r.*f.f32));
        break;
    case FieldType::text:
    case FieldType::remark: {
        std::string t = DumpUtf8(f.desc.type == FieldType::text ? r.*f.text : remark);
        if (csv)
            PutCsvText(out, t);
        else
            JsonQuote(out, t);
        break;
    }
    default: // block fields are of the four kinds above
        break;
    }
}

template <class R>
bool ReadField(const Field<R>& f, const JsonValue& v, R& r, std::string& remark, std::string* why) {
    long long x;
    switch (f.desc.type) {
    case FieldType::i32:
        if (!ReadInt(v, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &x, why))
            return false;
        r.*f.i32 = static_cast<std::int32_t>(x);
        return true;
    case FieldType::i16:
        if (!ReadInt(v, -32768, 32767, &x, why)) return false;
        r.*f.i16 = static_cast<std::int16_t>(x);
        return true;
    case FieldType::u16:
        if (!ReadInt(v, 0, 65535, &x, why)) return false;
        r.*f.u16 = static_cast<std::uint16_t>(x);
        return true;
    case FieldType::f32:
        return ReadFloat(v, &(r.*f.f32), why);
    case FieldType::count:
        if (!ReadInt(v, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &x, why))
            return false;
        r.*f.f32 = static_cast<float>(x);
        return true;
    case FieldType::text:
        return ReadText(v, f.desc.size, &(r.*f.text), why);
    case FieldType::remark:
        return ReadText(v, kMeasureBuffer, &remark, why);
    }
    return false;
}

template <class R> R& RecordOf(DumpRecord& d);
template <> Plot& RecordOf(DumpRecord& d) {
    return d.plot;
}
template <> Crop& RecordOf(DumpRecord& d) {
    return d.crop;
}
template <> CropGroup& RecordOf(DumpRecord& d) {
    return d.group;
}
template <> Fertiliser& RecordOf(DumpRecord& d) {
    return d.fertiliser;
}
template <> Agent& RecordOf(DumpRecord& d) {
    return d.agent;
}
template <class R> const R& RecordOf(const DumpRecord& d) {
    return RecordOf<R>(const_cast<DumpRecord&>(d));
}

template <class R> void JsonMaster(std::string& out, const DumpRecord& d) {
    const R& r = RecordOf<R>(d);
    out += '{';
    bool first = true;
    for (const Field<R>& f : FieldsOf<R>()) {
        if (f.desc.flags & kFieldReserved) continue;
        if (!first) out += ", ";
        first = false;
        JsonQuote(out, f.desc.name);
        out += ": ";
        PutField(out, f, r, d.remark, false);
    }
    out += '}';
}

template <class R> void CsvMaster(std::string& out, const DumpRecord& d) {
    const R& r = RecordOf<R>(d);
    bool first = true;
    for (const Field<R>& f : FieldsOf<R>()) {
        if (f.desc.flags & kFieldReserved) continue;
        if (!first) out += ',';
        first = false;
        PutField(out, f, r, d.remark, true);
    }
    out += '\n';
}

template <class R> void CsvMasterHeader(std::string& out) {
    bool first = true;
    for (const Field<R>& f : FieldsOf<R>()) {
        if (f.desc.flags & kFieldReserved) continue;
        if (!first) out += ',';
        first = false;
        out += f.desc.name;
    }
    out += '\n';
}

struct Fault {
    const JsonValue* at;
    std::string message;
};

template <class R> bool ParseMaster(const JsonValue& obj, DumpRecord& d, Fault* fault) {
    R& r = RecordOf<R>(d);
    for (const auto& [name, value] : obj.members) {
        const Field<R>* field = nullptr;
        for (const Field<R>& f : FieldsOf<R>())
            if (!(f.desc.flags & kFieldReserved) && name == f.desc.name) field = &f;
        if (!field) {
            *fault = {&value, "unknown field \"" + name + "\""};
            return false;
        }
        std::string why;
        if (!ReadField(*field, value, r, d.remark, &why)) {
            *fault = {&value, "field \"" + name + "\": " + why};
            return false;
        }
        if (name == "number") d.has_number = true;
    }
    return true;
}

// ---- measures --------------------------------------------------------------------------------

struct HeadField {
    const char* name;
    std::uint16_t offset;
    bool wide; // 4 bytes signed, else 2 bytes unsigned
};
constexpr HeadField kHeadFields[] = {
    {"number", 0, true},  {"plot", 4, true},  {"crop", 8, true},   {"year", 12, false},
    {"month", 14, false}, {"day", 16, false}, {"kind", 18, false},
};

void PutDetailField(std::string& out, const BlockField& f, std::span<const std::uint8_t> detail) {
    const std::uint8_t* p = detail.data() + f.offset;
    switch (f.type) {
    case FieldType::i16:
        PutInt(out, GetI16(p));
        break;
    case FieldType::i32:
        PutInt(out, GetI32(p));
        break;
    case FieldType::f32:
        PutFloat(out, GetF32(p), true);
        break;
    case FieldType::text: {
        std::size_t n = 0;
        while (n < f.size && p[n] != 0)
            ++n;
        std::string t = DumpUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
        JsonQuote(out, t);
        break;
    }
    default: // block fields are of the four kinds above
        break;
    }
}

void DetailObject(std::string& out, const Measure& m) {
    const MeasureBlock* block = MeasureBlockOf(MeasureHeadGet(m).kind);
    out += '{';
    if (block) {
        bool first = true;
        for (const BlockField& f : block->fields) {
            if (!first) out += ", ";
            first = false;
            JsonQuote(out, f.name);
            out += ": ";
            PutDetailField(out, f, MeasureDetail(m));
        }
    }
    out += '}';
}

void JsonMeasure(std::string& out, const DumpRecord& d) {
    const std::uint8_t* head = d.measure.bytes.data();
    out += '{';
    for (const HeadField& h : kHeadFields) {
        JsonQuote(out, h.name);
        out += ": ";
        if (h.wide)
            PutInt(out, GetI32(head + h.offset));
        else
            PutInt(out, GetU16(head + h.offset));
        out += ", ";
    }
    out += "\"detail\": ";
    DetailObject(out, d.measure);
    out += ", \"remark\": ";
    JsonQuote(out, DumpUtf8(d.remark));
    out += '}';
}

void CsvMeasure(std::string& out, const DumpRecord& d) {
    const std::uint8_t* head = d.measure.bytes.data();
    for (const HeadField& h : kHeadFields) {
        if (h.wide)
            PutInt(out, GetI32(head + h.offset));
        else
            PutInt(out, GetU16(head + h.offset));
        out += ',';
    }
    std::string detail;
    DetailObject(detail, d.measure);
    PutCsvText(out, detail);
    out += ',';
    PutCsvText(out, DumpUtf8(d.remark));
    out += '\n';
}

bool ReadDetailField(const BlockField& f, const JsonValue& v, std::span<std::uint8_t> detail,
                     std::string* why) {
    std::uint8_t* p = detail.data() + f.offset;
    long long x;
    switch (f.type) {
    case FieldType::i16:
        if (!ReadInt(v, -32768, 32767, &x, why)) return false;
        PutI16(p, static_cast<std::int16_t>(x));
        return true;
    case FieldType::i32:
        if (!ReadInt(v, std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), &x, why))
            return false;
        PutI32(p, static_cast<std::int32_t>(x));
        return true;
    case FieldType::f32: {
        float value;
        if (!ReadFloat(v, &value, why)) return false;
        PutF32(p, value);
        return true;
    }
    case FieldType::text: {
        std::string t;
        if (!ReadText(v, f.size - 1u, &t, why)) return false;
        std::memset(p, 0, f.size);
        std::memcpy(p, t.data(), t.size());
        return true;
    }
    default: // block fields are of the four kinds above
        break;
    }
    return false;
}

bool ParseMeasure(const JsonValue& obj, DumpRecord& d, Fault* fault) {
    std::uint8_t* head = d.measure.bytes.data();
    const JsonValue* detail = nullptr;
    const JsonValue* kind_value = nullptr;
    for (const auto& [name, value] : obj.members) {
        std::string why;
        if (name == "detail") {
            detail = &value;
            continue;
        }
        if (name == "remark") {
            if (!ReadText(value, kMeasureDetailArea, &d.remark, &why)) {
                *fault = {&value, "field \"remark\": " + why};
                return false;
            }
            continue;
        }
        const HeadField* h = nullptr;
        for (const HeadField& f : kHeadFields)
            if (name == f.name) h = &f;
        if (!h) {
            *fault = {&value, "unknown field \"" + name + "\""};
            return false;
        }
        long long x;
        bool ok = h->wide ? ReadInt(value, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::int32_t>::max(), &x, &why)
                          : ReadInt(value, 0, 65535, &x, &why);
        if (!ok) {
            *fault = {&value, "field \"" + name + "\": " + why};
            return false;
        }
        if (h->wide)
            PutI32(head + h->offset, static_cast<std::int32_t>(x));
        else
            PutU16(head + h->offset, static_cast<std::uint16_t>(x));
        if (name == "number") d.has_number = true;
        if (name == "kind") kind_value = &value;
    }
    const int kind = GetU16(head + 18);
    const MeasureBlock* block = MeasureBlockOf(kind);
    if (!block) {
        *fault = {kind_value ? kind_value : &obj, "unknown measure kind " + std::to_string(kind)};
        return false;
    }
    d.detail_length = block->detail_length;
    if (detail) {
        if (detail->type != JsonValue::object) {
            *fault = {detail, "field \"detail\": expected an object"};
            return false;
        }
        for (const auto& [name, value] : detail->members) {
            const BlockField* field = nullptr;
            for (const BlockField& f : block->fields)
                if (name == f.name) field = &f;
            if (!field) {
                *fault = {&value, "unknown field \"" + name + "\" in the detail of a " +
                                      block->name + " measure"};
                return false;
            }
            std::string why;
            if (!ReadDetailField(*field, value, MeasureDetail(d.measure), &why)) {
                *fault = {&value, "detail field \"" + name + "\": " + why};
                return false;
            }
        }
    }
    std::size_t room = kMeasureDetailArea - static_cast<std::size_t>(d.detail_length) - 1;
    if (d.remark.size() > room) {
        *fault = {&obj, "remark longer than " + std::to_string(room) + " characters"};
        return false;
    }
    return true;
}

// Room the stored form leaves for the remark of a fertiliser or agent.
std::size_t RemarkRoom(const DumpRecord& d) {
    if (d.kind == RecordLayout::fertiliser)
        return kFertiliserBuffer - kFertiliserFixed - (d.fertiliser.name.size() + 1) - 1;
    if (d.kind == RecordLayout::agent)
        return kAgentBuffer - kAgentFixed - (d.agent.name.size() + 1) -
               (d.agent.ingredient.size() + 1) - 1;
    return kMeasureBuffer;
}

void NewRecord(DumpRecord& d, RecordLayout kind) {
    d = DumpRecord{};
    d.kind = kind;
    d.plot = PlotNew();
    d.crop = CropNew();
    d.group = GroupNew();
    d.fertiliser = FertiliserNew();
    d.agent = AgentNew();
}

} // namespace

// ---- records ---------------------------------------------------------------------------------

RecordLayout DumpKindNamed(std::string_view name) {
    for (RecordLayout k : kDumpKinds)
        if (name == RecordLayoutInfoOf(k).name) return k;
    return RecordLayout::none;
}

std::int32_t DumpRecord::Number() const {
    switch (kind) {
    case RecordLayout::plot:
        return plot.number;
    case RecordLayout::crop:
        return crop.number;
    case RecordLayout::group:
        return group.number;
    case RecordLayout::fertiliser:
        return fertiliser.number;
    case RecordLayout::agent:
        return agent.number;
    case RecordLayout::measure:
        return MeasureHeadGet(measure).number;
    default:
        return 0;
    }
}

std::string DumpRecord::Name() const {
    switch (kind) {
    case RecordLayout::plot:
        return plot.name;
    case RecordLayout::crop:
        return crop.name;
    case RecordLayout::group:
        return group.name;
    case RecordLayout::fertiliser:
        return fertiliser.name;
    case RecordLayout::agent:
        return agent.name;
    default:
        return {};
    }
}

void DumpJsonRecord(std::string& out, const DumpRecord& r) {
    switch (r.kind) {
    case RecordLayout::plot:
        return JsonMaster<Plot>(out, r);
    case RecordLayout::crop:
        return JsonMaster<Crop>(out, r);
    case RecordLayout::group:
        return JsonMaster<CropGroup>(out, r);
    case RecordLayout::fertiliser:
        return JsonMaster<Fertiliser>(out, r);
    case RecordLayout::agent:
        return JsonMaster<Agent>(out, r);
    case RecordLayout::measure:
        return JsonMeasure(out, r);
    default:
        out += "{}";
    }
}

void DumpCsvRecord(std::string& out, const DumpRecord& r) {
    switch (r.kind) {
    case RecordLayout::plot:
        return CsvMaster<Plot>(out, r);
    case RecordLayout::crop:
        return CsvMaster<Crop>(out, r);
    case RecordLayout::group:
        return CsvMaster<CropGroup>(out, r);
    case RecordLayout::fertiliser:
        return CsvMaster<Fertiliser>(out, r);
    case RecordLayout::agent:
        return CsvMaster<Agent>(out, r);
    case RecordLayout::measure:
        return CsvMeasure(out, r);
    default:
        out += '\n';
    }
}

void DumpCsvHeader(std::string& out, RecordLayout kind) {
    switch (kind) {
    case RecordLayout::plot:
        return CsvMasterHeader<Plot>(out);
    case RecordLayout::crop:
        return CsvMasterHeader<Crop>(out);
    case RecordLayout::group:
        return CsvMasterHeader<CropGroup>(out);
    case RecordLayout::fertiliser:
        return CsvMasterHeader<Fertiliser>(out);
    case RecordLayout::agent:
        return CsvMasterHeader<Agent>(out);
    case RecordLayout::measure:
        out += "number,plot,crop,year,month,day,kind,detail,remark\n";
        return;
    default:
        out += '\n';
    }
}

const JsonValue* RecordListOf(const JsonValue& doc, RecordLayout kind, JsonError* error) {
    const char* kind_name = RecordLayoutInfoOf(kind).name;
    auto fail = [&](const JsonValue& at, std::string message) -> const JsonValue* {
        error->line = at.line;
        error->column = at.column;
        error->message = std::move(message);
        return nullptr;
    };
    if (DumpKindNamed(kind_name) != kind) return fail(doc, "unknown kind");
    const JsonValue* list = &doc;
    if (doc.type == JsonValue::object) {
        list = doc.Member(kind_name);
        if (!list) return fail(doc, std::string("the object has no member \"") + kind_name + "\"");
    }
    if (list->type != JsonValue::array)
        return fail(*list, std::string("expected an array of ") + kind_name);
    return list;
}

bool RecordsFromJson(const JsonValue& doc, RecordLayout kind, std::vector<LoadItem>* items,
                     JsonError* error) {
    const JsonValue* list = RecordListOf(doc, kind, error);
    if (!list) return false;
    items->clear();
    items->reserve(list->items.size());
    for (const JsonValue& v : list->items) {
        LoadItem item;
        item.line = v.line;
        item.column = v.column;
        NewRecord(item.record, kind);
        if (v.type != JsonValue::object) {
            item.error = "a record must be an object";
            items->push_back(std::move(item));
            continue;
        }
        Fault fault{&v, {}};
        DumpRecord& d = item.record;
        bool ok = false;
        switch (kind) {
        case RecordLayout::plot:
            ok = ParseMaster<Plot>(v, d, &fault);
            break;
        case RecordLayout::crop:
            ok = ParseMaster<Crop>(v, d, &fault);
            break;
        case RecordLayout::group:
            ok = ParseMaster<CropGroup>(v, d, &fault);
            break;
        case RecordLayout::fertiliser:
            ok = ParseMaster<Fertiliser>(v, d, &fault);
            break;
        case RecordLayout::agent:
            ok = ParseMaster<Agent>(v, d, &fault);
            break;
        case RecordLayout::measure:
            ok = ParseMeasure(v, d, &fault);
            break;
        default:
            break;
        }
        // 0 and -1 mean "none" wherever a number is stored: such a record gets a new number.
        if (d.has_number && d.Number() <= 0) d.has_number = false;
        if (ok && (kind == RecordLayout::fertiliser || kind == RecordLayout::agent) &&
            d.remark.size() > RemarkRoom(d)) {
            fault = {v.Member("remark"), "field \"remark\": text longer than " +
                                             std::to_string(RemarkRoom(d)) + " characters"};
            ok = false;
        }
        if (!ok) {
            item.error = std::move(fault.message);
            if (fault.at) {
                item.line = fault.at->line;
                item.column = fault.at->column;
            }
        }
        items->push_back(std::move(item));
    }
    return true;
}

// ---- over the open database ----------------------------------------------------------------

namespace {

int ReadFirstOrNext(bool first, DumpRecord& d) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(d.kind);
    int rc = kDbNotFound;
    switch (d.kind) {
    case RecordLayout::plot:
        rc = first ? RecFirst(info.file, info.number_key, d.plot)
                   : RecNext(info.file, info.number_key, d.plot);
        break;
    case RecordLayout::crop:
        rc = first ? RecFirst(info.file, info.number_key, d.crop)
                   : RecNext(info.file, info.number_key, d.crop);
        break;
    case RecordLayout::group:
        rc = first ? RecFirst(info.file, info.number_key, d.group)
                   : RecNext(info.file, info.number_key, d.group);
        break;
    case RecordLayout::fertiliser:
        rc = first ? RecFirst(info.file, info.number_key, d.fertiliser)
                   : RecNext(info.file, info.number_key, d.fertiliser);
        d.remark = DbMasterRemark();
        break;
    case RecordLayout::agent:
        rc = first ? RecFirst(info.file, info.number_key, d.agent)
                   : RecNext(info.file, info.number_key, d.agent);
        d.remark = DbMasterRemark();
        break;
    case RecordLayout::measure:
        rc = first ? RecFirst(info.file, info.number_key, d.measure)
                   : RecNext(info.file, info.number_key, d.measure);
        d.remark = DbMeasureRemark();
        d.detail_length = MeasureDetailLength(MeasureHeadGet(d.measure).kind);
        break;
    default:
        break;
    }
    return rc;
}

void DumpKind(std::string& out, RecordLayout kind, DumpFormat format, const char* indent) {
    DumpRecord d;
    d.kind = kind;
    if (format == DumpFormat::csv) {
        DumpCsvHeader(out, kind);
        for (int rc = ReadFirstOrNext(true, d); rc == kDbOk; rc = ReadFirstOrNext(false, d))
            DumpCsvRecord(out, d);
        return;
    }
    bool any = false;
    out += '[';
    for (int rc = ReadFirstOrNext(true, d); rc == kDbOk; rc = ReadFirstOrNext(false, d)) {
        out += any ? ",\n" : "\n";
        any = true;
        out += indent;
        out += "  ";
        DumpJsonRecord(out, d);
    }
    if (any) {
        out += '\n';
        out += indent;
    }
    out += ']';
}

} // namespace

void DumpDatabase(std::string& out, RecordLayout kind, DumpFormat format) {
    if (kind != RecordLayout::none) {
        DumpKind(out, kind, format, "");
        if (format == DumpFormat::json) out += '\n';
        return;
    }
    if (format == DumpFormat::csv) {
        bool first = true;
        for (RecordLayout k : kDumpKinds) {
            if (!first) out += '\n';
            first = false;
            DumpKind(out, k, format, "");
        }
        return;
    }
    out += "{\n";
    bool first = true;
    for (RecordLayout k : kDumpKinds) {
        if (!first) out += ",\n";
        first = false;
        out += "  ";
        JsonQuote(out, RecordLayoutInfoOf(k).name);
        out += ": ";
        DumpKind(out, k, format, "  ");
    }
    out += "\n}\n";
}

std::string LoadConflict(const DumpRecord& r) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(r.kind);
    if (r.has_number) {
        DumpRecord scratch;
        int rc = kDbNotFound;
        // Reading replaces the current remarks; they are kept for whoever holds them.
        std::string master = DbMasterRemark(), measure = DbMeasureRemark();
        switch (r.kind) {
        case RecordLayout::plot:
            rc = RecFind(info.number_key, r.Number(), scratch.plot);
            break;
        case RecordLayout::crop:
            rc = RecFind(info.number_key, r.Number(), scratch.crop);
            break;
        case RecordLayout::group:
            rc = RecFind(info.number_key, r.Number(), scratch.group);
            break;
        case RecordLayout::fertiliser:
            rc = RecFind(info.number_key, r.Number(), scratch.fertiliser);
            break;
        case RecordLayout::agent:
            rc = RecFind(info.number_key, r.Number(), scratch.agent);
            break;
        case RecordLayout::measure:
            rc = RecFind(info.number_key, r.Number(), scratch.measure);
            break;
        default:
            break;
        }
        DbMasterRemark() = std::move(master);
        DbMeasureRemark() = std::move(measure);
        if (rc == kDbOk) return "number " + std::to_string(r.Number()) + " is taken";
    }
    // Crops are told apart by begin date and number as well, so only the other kinds have a
    // name that must be unique.
    if (r.kind != RecordLayout::crop && info.name_key != 0 && NameExists(info.name_key, r.Name()))
        return "name \"" + DumpUtf8(r.Name()) + "\" is taken";
    return {};
}

int LoadAdd(const DumpRecord& r, std::int32_t* number) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(r.kind);
    TxBegin();
    int rc = kRecWrongLayout;
    switch (r.kind) {
    case RecordLayout::plot:
        rc = RecAdd(info.file, r.plot, r.has_number);
        break;
    case RecordLayout::crop:
        rc = RecAdd(info.file, r.crop, r.has_number);
        break;
    case RecordLayout::group:
        rc = RecAdd(info.file, r.group, r.has_number);
        break;
    case RecordLayout::fertiliser:
        DbMasterRemark() = r.remark;
        rc = RecAdd(info.file, r.fertiliser, r.has_number);
        break;
    case RecordLayout::agent:
        DbMasterRemark() = r.remark;
        rc = RecAdd(info.file, r.agent, r.has_number);
        break;
    case RecordLayout::measure:
        DbMeasureRemark() = r.remark;
        rc = RecAdd(info.file, r.measure, r.detail_length, r.has_number);
        break;
    default:
        break;
    }
    if (rc != kDbOk) {
        TxAbort();
        return rc;
    }
    TxCommit();
    if (number) *number = RecLastAddedNumber();
    return kDbOk;
}
