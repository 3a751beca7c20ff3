/*
 * Writes database records out as JSON or CSV and turns JSON back into records that can be added to
 * the database. A dump walks a kind in number order and formats one record at a time into a text
 * the caller can drain on the way. A load counts bytes for line and column, builds a value tree,
 * makes each list element a LoadItem holding a record or a positioned error, and LoadAdd stores a
 * record. Remarks pass through the database layer's two shared current remarks, so they are copied
 * right after a read and set right before an add.
 */
#include "records/database_dump.h"
#include "records/dump_fields.h"

#include "records/bytes_le.h"
#include "records/database.h"
#include "records/fields.h"
#include "records/measure_blocks.h"
#include "ui/cp850.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <unordered_set>

using namespace recbytes;

// ---- JSON reader -------------------------------------------------------------------------------
//
// The grammar, the UTF-8 and escape checks are the JSON library's (strict: no comments, no
// trailing commas, nothing after the value); on top of its events the builder refuses repeated
// member names and nesting deeper than kJsonMaxDepth, and puts the line and column where each
// value begins into the tree. A record list of a load is never held whole: each record is built,
// handed on and dropped.

const JsonValue* JsonValue::Member(std::string_view name) const {
    // Linear search in file order; the builder refuses repeated names, so in a parsed tree the
    // first match is the only one. The returned pointer goes into this value's own tree and dies
    // with it.
    for (const auto& [key, value] : members)
        if (key == name) return &value;
    return nullptr;
}

namespace {

// Bytes to parse: a text in memory or a file read in blocks.
struct JsonSource {
    // Null selects the text in memory: Ready then reads nothing and Peek takes from `text`, so
    // `size` must be set to the text's length beforehand, as JsonParse does.
    std::FILE* file = nullptr;
    std::string_view text;
    std::vector<char> block;
    // `at` is the next byte to take and `size` the end of the valid bytes, both counted within the
    // current block or the text. With both 0 the first Ready call on a file reads a block.
    std::size_t at = 0, size = 0;
    bool read_error = false;

    // True while a byte is there to take.
    bool Ready() {
        if (at < size) return true;
        if (!file) return false;
        if (block.empty()) block.resize(1 << 16);
        // Reached only when the block is used up, so overwriting it loses nothing. A short block
        // is fine; only a read of 0 bytes ends the input, and ferror then separates a failed read
        // from the end of the file.
        size = std::fread(block.data(), 1, block.size(), file);
        at = 0;
        if (size == 0 && std::ferror(file)) read_error = true;
        return size > 0;
    }
    // Needs a preceding Ready that returned true; with a used-up block or text the index would be
    // out of range.
    char Peek() const { return file ? block[at] : text[at]; }
};

// Where the parser stands: line and column of the last byte it took (counted from 1, bytes), and
// where the latest token and the one before it began, followed by a small scanner of token
// boundaries (the library reads one byte past a number).
struct JsonPosition {
    std::size_t line = 1, column = 0;
    std::size_t token_line = 1, token_column = 1, before_line = 1, before_column = 1;
    bool newline = false, in_string = false, escape = false, in_bare = false;
    bool token_began = false; // the last byte began a token

    void Take(unsigned char c) {
        // A line break counts as the last column of its own line, and the line number goes up only
        // with the byte after it. For a, line break, b the break is at 1:2 and b at 2:1.
        if (newline) {
            ++line;
            column = 0;
        }
        ++column;
        newline = c == '\n';
        token_began = false;
        // Inside a string no byte begins a token, so brackets and commas in texts do not shift the
        // position, which stays at the opening quote. `escape` covers exactly one byte: an escaped
        // quote does not end the string, and the second of two backslashes does not escape what
        // follows.
        if (in_string) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                in_string = false;
            return;
        }
        // White space ends a bare number or word without beginning a token, so token_line and
        // token_column still point at what came before it.
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            in_bare = false;
            return;
        }
        bool structural = false;
        switch (c) {
        case '{': case '}': case '[': case ']': case ',': case ':': case '"':
            structural = true;
            break;
        default:
            break;
        }
        // Each punctuation byte is a token of its own, while a number or word begins one only with
        // its first byte. In [12,3] the 1 begins a token at column 2, the 2 begins none, and the
        // comma begins one at column 4 while column 2 moves to before_column.
        if (structural || !in_bare) {
            before_line = token_line;
            before_column = token_column;
            token_line = line;
            token_column = column;
            token_began = true;
        }
        in_bare = !structural;
        in_string = c == '"';
    }
};

// The library's input: bytes from the source, each counted as it is taken.
struct JsonInput {
    // Copies of the iterator share the source and the position through these pointers, so a step
    // on one copy moves them all. The input can be walked only once.
    JsonSource* source = nullptr; // null: the end
    JsonPosition* position = nullptr;

    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    char operator*() const { return source->Peek(); }
    JsonInput& operator++() {
        // The byte is counted before `at` moves on, because Peek would otherwise give the next
        // byte or reach past the block. A new block is fetched only by the next end test.
        position->Take(static_cast<unsigned char>(source->Peek()));
        ++source->at;
        return *this;
    }
    // Only ever compared with the end.
    bool AtEnd() const { return !source || (source->at >= source->size && !source->Ready()); }
    // Two inputs are equal only when both are at their end, never because they stand at the same
    // byte. The test can read the next block from the file, so it must come before the byte is
    // taken.
    bool operator==(const JsonInput& o) const { return AtEnd() && o.AtEnd(); }
    bool operator!=(const JsonInput& o) const { return !(*this == o); }
};

// Builds JsonValue trees from the library's events. An array marked as a record list hands each
// finished element to `each` and drops it.
struct JsonBuilder {
    using json = nlohmann::json;

    // JsonRun points this at a variable of its own, so it is valid only while that call runs.
    JsonPosition* position = nullptr;
    JsonError* error = nullptr;
    // Record lists: called with the list's member name (null for a list that is the whole
    // document) and the element; false stops the parse.
    std::function<bool(const std::string*, JsonValue&)> each;
    // Set for loads from a file. Without it no array counts as a record list, `each` is not called
    // and may stay empty, and the whole tree remains in `root`.
    bool stream = false;

    JsonValue root;
    bool have_root = false;
    // These pointers lead into the tree itself. They stay valid because elements are added only to
    // the innermost open container: a vector that may move its elements never holds one that is
    // still open.
    std::vector<JsonValue*> open; // containers being filled, innermost last
    // Pushed and popped in step with `open` and `is_list`; the entry is empty for a container that
    // is not a named record list.
    std::vector<std::string> list_names;
    std::vector<bool> is_list; // per open container
    bool stopped = false;

    // Returns false so that an event handler can return the result directly, which makes the
    // library end the parse.
    bool Fail(std::size_t line, std::size_t column, std::string message) {
        error->line = line;
        error->column = column;
        error->message = std::move(message);
        return false;
    }

    // Where a value that just ended began: a number's token is followed by the byte that ended it.
    void Start(bool bare_lookahead, std::size_t* line, std::size_t* column) const {
        // The library learns that a number is over only by taking the byte after it. In [12,3] the
        // comma has already begun a token, so the number's place is the one before; in [12 ,3] the
        // space began none and the latest token is still the number.
        if (bare_lookahead && position->token_began) {
            *line = position->before_line;
            *column = position->before_column;
        } else {
            *line = position->token_line;
            *column = position->token_column;
        }
    }

    // Creates the value where the innermost container expects it. An array grows by one element,
    // an object already holds the member that key() added and only its value is filled, and with
    // nothing open the value is the document itself.
    JsonValue* Place(JsonValue::Type type, bool bare_lookahead = false) {
        JsonValue* v;
        if (open.empty()) {
            root = JsonValue{};
            have_root = true;
            v = &root;
        } else if (open.back()->type == JsonValue::array) {
            v = &open.back()->items.emplace_back();
        } else {
            v = &open.back()->members.back().value;
        }
        v->type = type;
        Start(bare_lookahead, &v->line, &v->column);
        return v;
    }

    // A value directly inside a record list is finished: hand it on.
    bool Finished() {
        // Acts only when the container around the finished value is a record list. Values deeper
        // inside a record see their own container, which is no list, and stay in place until the
        // whole record is complete.
        if (open.empty() || !is_list.back()) return true;
        JsonValue& list = *open.back();
        const bool whole = open.size() == 1;
        const bool go_on = each(whole ? nullptr : &list_names.back(), list.items.back());
        // Dropping the element keeps memory to one record at a time. The list itself stays in the
        // tree as an empty array with its position, which is enough for the shape check after the
        // load.
        list.items.pop_back();
        // A stop asked for by `each` does not fill *error; the flag makes JsonRun return false all
        // the same.
        if (!go_on) stopped = true;
        return go_on;
    }

    // `text` holds both strings and the digits of numbers, `flag` the value of a boolean. A scalar
    // standing directly in a record list is handed on too, and RecordFromJson then reports that a
    // record must be an object.
    bool Scalar(JsonValue::Type type, std::string text, bool flag = false,
                bool bare_lookahead = false) {
        JsonValue* v = Place(type, bare_lookahead);
        v->text = std::move(text);
        v->flag = flag;
        return Finished();
    }

    bool Open(JsonValue::Type type) {
        // Tested before the new container is added, so exactly kJsonMaxDepth open containers are
        // allowed and one more is refused. The limit also bounds how deep the destruction of the
        // tree nests.
        if (open.size() >= static_cast<std::size_t>(kJsonMaxDepth))
            return Fail(position->line, position->column,
                        "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
        // A record list: the document itself, or an array that is a member of the document
        // (one not named after a kind is read past without being kept).
        bool list = false;
        std::string name;
        // Only the outermost array, or an array directly under the outermost object, is a record
        // list. Arrays deeper down, for instance inside a record, are kept whole as part of their
        // element.
        if (stream && type == JsonValue::array) {
            if (open.empty()) {
                list = true;
            } else if (open.size() == 1 && open[0]->type == JsonValue::object) {
                name = open[0]->members.back().name;
                list = true;
            }
        }
        // Place runs before the push, so the new container lands inside the one that was innermost
        // until now.
        open.push_back(Place(type));
        is_list.push_back(list);
        list_names.push_back(name);
        return true;
    }

    bool Close() {
        // All three stacks must shrink before Finished looks at them: it has to see the container
        // around the one just closed.
        open.pop_back();
        is_list.pop_back();
        list_names.pop_back();
        return Finished();
    }

    // The library's event interface.
    bool null() { return Scalar(JsonValue::null, "", false); }
    bool boolean(bool b) { return Scalar(JsonValue::boolean, "", b); }
    // Integers are kept as decimal text, so the range is checked later by the reader that knows
    // the field, ReadInt or ReadFloat.
    bool number_integer(json::number_integer_t v) {
        return Scalar(JsonValue::number, std::to_string(v), false, true);
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return Scalar(JsonValue::number, std::to_string(v), false, true);
    }
    // The original digits are kept instead of the library's double: ReadFloat then rounds only
    // once, and ReadInt can tell 1.0 from 1. Whole numbers too large for 64 bits arrive here as
    // well and are refused by ReadInt as out of range.
    bool number_float(json::number_float_t, const std::string& token) {
        return Scalar(JsonValue::number, token, false, true);
    }
    bool string(std::string& s) { return Scalar(JsonValue::string, std::move(s)); }
    bool binary(json::binary_t&) { return Fail(position->line, position->column, "binary value"); }
    bool start_object(std::size_t) { return Open(JsonValue::object); }
    bool key(std::string& k) {
        // The event comes right after the closing quote of the name, so the latest token is the
        // name's opening quote and a repeated name is reported there. The member is added with an
        // empty value that Place fills next.
        JsonValue& obj = *open.back();
        for (const JsonMember& m : obj.members)
            if (m.name == k)
                return Fail(position->token_line, position->token_column,
                            "member \"" + k + "\" appears twice");
        obj.members.push_back(JsonMember{std::move(k), JsonValue{}});
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(JsonValue::array); }
    bool end_array() { return Close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
        // The library's text without its own prefix and position.
        std::string message = e.what();
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos && message.find("parse error") < colon)
            message.erase(0, colon + 2);
        // What it last read may hold the very bytes that are not UTF-8; the position says where.
        if (const std::size_t last = message.find("; last read: '"); last != std::string::npos) {
            // The marker is 14 characters long, and the erased part ends just before the second
            // semicolon. So "invalid literal; last read: 'nux'; expected ']'" becomes "invalid
            // literal; expected ']'"; with no second part the message is cut at the marker.
            const std::size_t end = message.find("'; ", last + 14);
            message.erase(last, end == std::string::npos ? std::string::npos : end + 1 - last);
        }
        // The column is 0 only while no byte has been taken, as with empty input; it is raised to
        // 1 because positions count from 1.
        return Fail(position->line, std::max<std::size_t>(position->column, 1), message);
    }
};

// Parses the source; false with *error at the first fault (or where `each` stopped).
bool JsonRun(JsonSource& source, JsonBuilder& b) {
    JsonPosition position;
    b.position = &position;
    JsonInput first{&source, &position}, last{};
    // The last two arguments ask for the end of input after the value and refuse comments.
    const bool ok = nlohmann::json::sax_parse(first, last, &b, nlohmann::json::input_format_t::json,
                                              true, false);
    // To the parser a failed read looks like a text that ends early, so its message would blame
    // the syntax. The read error replaces it, with line and column 0 because it belongs to no
    // place in the text.
    if (source.read_error)
        return b.Fail(0, 0, std::string("read error: ") + std::strerror(errno));
    return ok && !b.stopped;
}

} // namespace

bool JsonParse(std::string_view text, JsonValue* out, JsonError* error) {
    // Gives Fail somewhere to write when the caller passes no error. *out is assigned only after a
    // complete parse and keeps its old value otherwise.
    JsonError scratch;
    JsonSource source;
    source.text = text;
    source.size = text.size();
    JsonBuilder b;
    b.error = error ? error : &scratch;
    if (!JsonRun(source, b)) return false;
    *out = std::move(b.root);
    return true;
}

// Appends the text as a quoted JSON string. Bytes from 0x80 up pass through unchanged, so the
// input must already be UTF-8; code page 850 texts go through DumpUtf8 first.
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
    // Only a lower bound: characters from 0x80 up take more than one byte in UTF-8.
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
    // Clearing first means `utf8` must not be a view into *out. On failure *out holds the
    // characters converted so far.
    out->clear();
    while (!utf8.empty()) {
        std::uint32_t cp = 0;
        int n = utf8_decode(utf8, &cp);
        // Without this stop a decoder result of 0 would leave the text as long as before and the
        // loop would not end.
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

void PutInt(std::string& out, long long v) {
    // The longest value, the smallest 64-bit number, takes 20 characters, so the result code needs
    // no check.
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
    // Without a format or precision to_chars picks the shortest form and ignores the locale, so
    // the decimal sign is always a point. The float nearest to 0.1 is written as 0.1, without the
    // further digits of its exact value.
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
    // Reading stops at the first character that cannot belong to a whole number, so 1.0 and 1e3
    // leave a rest and are refused below although their values are whole. Too many digits are
    // caught before that, so that they get the range message.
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
    // Accepts the three texts PutFloat writes for values JSON has no number for; another text
    // falls through to the type error.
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
    // from_chars reports too small and too large with the same error code, so the size of the
    // double decides. 1e-50 is below 1 and becomes 0; 1e39 is not and is refused.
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
    // The length 2 is given explicitly because the literal begins with a zero byte and would
    // otherwise count as empty.
    if (out->find_first_of(std::string_view("\0\1", 2)) != std::string::npos) {
        *why = "text holds the character U+0000 or U+0001, which cannot be stored";
        return false;
    }
    // Measured after the conversion, so the limit counts stored characters: an umlaut is two bytes
    // in UTF-8 but one here.
    if (out->size() > max) {
        *why = "text longer than " + std::to_string(max) + " characters";
        return false;
    }
    return true;
}

void PutCsvText(std::string& out, std::string_view utf8) {
    // Quotes are added only when the text holds a separator, a quote or a line break, or has a
    // space at either end. The text a,"b" becomes "a,""b""", while plain words stay as they are.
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
    // Only NaN differs from itself. It has to be caught first, because both comparisons below are
    // false for it.
    if (f != f) return 0;
    // The largest 32-bit number has no exact float, so the test uses 2147483648, the first value
    // that is too large. Converting a float outside the range is undefined in C++, hence both
    // limits come before the cast, which cuts the fraction: -2.7 gives -2.
    if (f >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
    if (f <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(f);
}

namespace {

// Maps a record type to its member of DumpRecord, so the templates below can be written once for
// the five master-data kinds. It has no general body; a new kind needs its own specialisation.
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
    // The cast selects the specialisations above instead of repeating them for const; the result
    // is const again, so the caller cannot change the record through it.
    return RecordOf<R>(const_cast<DumpRecord&>(d));
}

template <class R> void JsonMaster(std::string& out, const DumpRecord& d) {
    const R& r = RecordOf<R>(d);
    out += '{';
    bool first = true;
    // Output follows the field table, and ParseMaster looks names up in the same table, so a field
    // added there is both written and accepted. The last argument of PutField is false for JSON
    // and true for CSV.
    for (const Field<R>& f : FieldsOf<R>()) {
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
        if (!first) out += ',';
        first = false;
        PutField(out, f, r, d.remark, true);
    }
    out += '\n';
}

template <class R> void CsvMasterHeader(std::string& out) {
    bool first = true;
    // Walks the same table as CsvMaster, which keeps the column names in step with the values.
    for (const Field<R>& f : FieldsOf<R>()) {
        if (!first) out += ',';
        first = false;
        out += f.desc.name;
    }
    out += '\n';
}

struct Fault {
    // Points into the tree being read, so the position must be copied out before the tree goes;
    // RecordFromJson does this before it returns.
    const JsonValue* at;
    std::string message;
};

template <class R> bool ParseMaster(const JsonValue& obj, DumpRecord& d, Fault* fault) {
    R& r = RecordOf<R>(d);
    // Members are applied in file order on top of the defaults from NewRecord, so a field left out
    // keeps its default. The first fault stops the loop and leaves `d` partly filled; the caller
    // must then use the error and not the record.
    for (const auto& [name, value] : obj.members) {
        const Field<R>* field = nullptr;
        for (const Field<R>& f : FieldsOf<R>())
            if (name == f.desc.name) field = &f;
        if (!field) {
            *fault = {&value, "unknown field \"" + name + "\""};
            return false;
        }
        std::string why;
        if (!ReadField(*field, value, r, d.remark, &why)) {
            *fault = {&value, "field \"" + name + "\": " + why};
            return false;
        }
        // Notes only that the field was given; RecordFromJson takes the mark back for numbers of 0
        // and below.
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
// The offsets cover bytes 0 to 19 of the record without gaps: three fields of 4 bytes, then four
// of 2. Order and names must match the CSV header line in DumpCsvHeader, and the offset of "kind"
// is used again in ParseMeasure.
constexpr HeadField kHeadFields[] = {
    {"number", 0, true},  {"plot", 4, true},  {"crop", 8, true},   {"year", 12, false},
    {"month", 14, false}, {"day", 16, false}, {"kind", 18, false},
};

void PutDetailField(std::string& out, const BlockField& f, std::span<const std::uint8_t> detail) {
    // The offset counts from the start of the detail area, behind the head, not from the start of
    // the record.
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
        // The field size bounds the scan as well as the zero byte, so a text that fills its field
        // completely does not run on into the next one.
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
    // The kind in the head decides which fields the bytes behind it have. Both callers look the
    // block up first and use UnknownDetailHex when there is none.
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

// A measure of a kind without a detail block keeps what the store holds behind its head: the
// bytes up to the last one that is not zero (the zero that ends the stored record comes back
// when it is stored again), as hex. The program itself never reads them.
std::string UnknownDetailHex(const Measure& m) {
    static const char kHex[] = "0123456789abcdef";
    std::span<const std::uint8_t> tail(m.bytes.data() + kMeasureHead, kMeasureDetailArea);
    std::size_t n = tail.size();
    // The bytes 0A 00 05 00 00 give n = 3 and the text 0a0005: zeros in the middle are kept, those
    // at the end are dropped. An area of zeros gives an empty text.
    while (n > 0 && tail[n - 1] == 0)
        --n;
    std::string hex;
    hex.reserve(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        hex += kHex[tail[i] >> 4];
        hex += kHex[tail[i] & 15];
    }
    return hex;
}

bool ReadHex(const JsonValue& v, std::span<std::uint8_t> to, std::size_t* length, std::string* why) {
    if (v.type != JsonValue::string) {
        *why = "expected a text of hex digits";
        return false;
    }
    // Two digits make one byte, so both an odd count and more bytes than `to` holds are refused
    // before anything is written.
    if (v.text.size() % 2 != 0 || v.text.size() / 2 > to.size()) {
        *why = "expected an even number of hex digits, at most " + std::to_string(2 * to.size());
        return false;
    }
    auto digit = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < v.text.size(); i += 2) {
        const int hi = digit(v.text[i]), lo = digit(v.text[i + 1]);
        if (hi < 0 || lo < 0) {
            *why = "expected hex digits";
            return false;
        }
        // For "3f" this is 3 * 16 + 15 = 63. A bad digit further on leaves the bytes before it
        // already written, and *length is not set then.
        to[i / 2] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    *length = v.text.size() / 2;
    return true;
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
        // The separator can follow every head field because a detail member always comes after the
        // last one.
        out += ", ";
    }
    // A kind without a block gets its raw bytes and no remark member, the form ParseMeasure
    // expects back for such a kind.
    if (!MeasureBlockOf(MeasureHeadGet(d.measure).kind)) {
        out += "\"detail_bytes\": \"" + UnknownDetailHex(d.measure) + "\"}";
        return;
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
    if (MeasureBlockOf(MeasureHeadGet(d.measure).kind))
        DetailObject(detail, d.measure);
    else
        detail = UnknownDetailHex(d.measure);
    // The detail stays in one column: for a known kind it is a JSON object, whose quotes make
    // PutCsvText enclose it and double them.
    PutCsvText(out, detail);
    out += ',';
    PutCsvText(out, DumpUtf8(d.remark));
    out += '\n';
}

bool ReadDetailField(const BlockField& f, const JsonValue& v, std::span<std::uint8_t> detail,
                     std::string* why) {
    // Each case reads and checks the value before it writes, so a refused value leaves the field's
    // bytes unchanged.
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
        // One byte less than the field, so that a zero always ends the stored text.
        if (!ReadText(v, f.size - 1u, &t, why)) return false;
        // Zeroing the whole field first supplies the ending zero and leaves no old bytes behind a
        // shorter text.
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
    // These members are only remembered in the first pass. Which of them are allowed, and how the
    // detail is read, depends on the kind, which may stand later in the object.
    const JsonValue* detail = nullptr;
    const JsonValue* detail_bytes = nullptr;
    const JsonValue* remark = nullptr;
    for (const auto& [name, value] : obj.members) {
        std::string why;
        if (name == "detail") {
            detail = &value;
            continue;
        }
        if (name == "detail_bytes") {
            detail_bytes = &value;
            continue;
        }
        if (name == "remark") remark = &value;
        if (name == "remark") {
            // The full detail area is only an upper limit here; the exact room is known once the
            // kind has given the detail length and is checked at the end.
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
    }
    // Offset 18 is the "kind" entry of kHeadFields, and the two must agree. Read only after the
    // loop, when the head is complete; if the member was left out, the value from NewRecord
    // counts.
    const int kind = GetU16(head + 18);
    const MeasureBlock* block = MeasureBlockOf(kind);
    if (!block) {
        // A kind without a detail block: its bytes as the dump gave them, no remark of its own.
        if (detail || (remark && !d.remark.empty())) {
            *fault = {detail ? detail : remark,
                      "a measure of kind " + std::to_string(kind) +
                          " has no detail block: it keeps its bytes in \"detail_bytes\""};
            return false;
        }
        std::size_t length = 0;
        std::string why;
        // The last byte of the area is held back for the zero that ends the stored record. Without
        // the member, length stays 0 and the measure has no detail.
        if (detail_bytes &&
            !ReadHex(*detail_bytes, MeasureDetail(d.measure).first(kMeasureDetailArea - 1),
                     &length, &why)) {
            *fault = {detail_bytes, "field \"detail_bytes\": " + why};
            return false;
        }
        d.detail_length = static_cast<int>(length);
        return true;
    }
    if (detail_bytes) {
        *fault = {detail_bytes, "a " + std::string(block->name) +
                                    " measure has its detail block in \"detail\""};
        return false;
    }

    // The length comes from the block and not from the members given, so detail fields left out
    // still take their place in the record.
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
    // Detail, remark and the remark's ending zero share one area. Were the area 200 bytes and the
    // block 60, a remark could have 139 characters.
    std::size_t room = kMeasureDetailArea - static_cast<std::size_t>(d.detail_length) - 1;
    if (d.remark.size() > room) {
        *fault = {&obj, "remark longer than " + std::to_string(room) + " characters"};
        return false;
    }
    return true;
}

// Room the stored form leaves for the remark of a fertiliser or agent.
std::size_t RemarkRoom(const DumpRecord& d) {
    // What is left of the buffer after the fixed part, the name with its ending zero and the
    // remark's own ending zero; an agent has its ingredient text in between as well.
    if (d.kind == RecordLayout::fertiliser)
        return kFertiliserBuffer - kFertiliserFixed - (d.fertiliser.name.size() + 1) - 1;
    if (d.kind == RecordLayout::agent)
        return kAgentBuffer - kAgentFixed - (d.agent.name.size() + 1) -
               (d.agent.ingredient.size() + 1) - 1;
    return kMeasureBuffer;
}

void NewRecord(DumpRecord& d, RecordLayout kind) {
    // Starting from an empty record also clears the remark, the detail length and the number mark.
    // Each master-data member then gets its defaults, though only the one named by `kind` is used.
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
    // Searches only the kinds that can be dumped, so another layout gives none even when it has a
    // name. RecordListOf relies on this to refuse such a kind.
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
    // Measures have no name, and LoadConflict builds its message from this text only for kinds
    // with a name key.
    default:
        return {};
    }
}

// Appends the object alone; DumpKind adds commas and line ends. DumpCsvRecord differs in ending
// its row itself.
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
        // Written by hand, unlike the other headers: it has to follow kHeadFields and the two
        // columns CsvMeasure adds after them.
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
    // Refuses none and layouts that are not among the dump kinds, before their name is used to
    // look for a member.
    if (DumpKindNamed(kind_name) != kind) return fail(doc, "unknown kind");
    const JsonValue* list = &doc;
    // Two shapes are accepted: an object with a member named after the kind, or the list itself as
    // the whole document.
    if (doc.type == JsonValue::object) {
        list = doc.Member(kind_name);
        if (!list) return fail(doc, std::string("the object has no member \"") + kind_name + "\"");
    }
    if (list->type != JsonValue::array)
        return fail(*list, std::string("expected an array of ") + kind_name);
    return list;
}

namespace {

LoadItem RecordFromJson(const JsonValue& v, RecordLayout kind) {
    LoadItem item;
    // Starts with the place of the record; a fault in one member replaces it below with that
    // member's place.
    item.line = v.line;
    item.column = v.column;
    NewRecord(item.record, kind);
    if (v.type != JsonValue::object) {
        item.error = "a record must be an object";
        return item;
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
    // Checked here and not while the remark is read, because the room depends on the name and
    // ingredient, which may follow the remark in the object. `ok` comes first, so the texts are
    // known to have been read.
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
    return item;
}

} // namespace

bool RecordsFromJson(const JsonValue& doc, RecordLayout kind, std::vector<LoadItem>* items,
                     JsonError* error) {
    // False means the document has the wrong shape. A faulty record does not count as that: it
    // becomes an item with its error, so the caller can report all of them.
    const JsonValue* list = RecordListOf(doc, kind, error);
    if (!list) return false;
    items->clear();
    items->reserve(list->items.size());
    for (const JsonValue& v : list->items)
        items->push_back(RecordFromJson(v, kind));
    return true;
}

bool LoadJsonFile(const std::string& path, std::span<const RecordLayout> kinds,
                  const LoadEach& each, JsonError* error) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        *error = {0, 0, std::string("cannot be read: ") + std::strerror(errno)};
        return false;
    }
    JsonSource source;
    source.file = f;
    JsonBuilder b;
    b.error = error;
    // From here on records are handed to the caller before the rest of the file has been read. A
    // syntax error further down still gives false, so a caller that stores records at once must be
    // able to undo them.
    b.stream = true;
    const bool single = kinds.size() == 1;
    b.each = [&](const std::string* name, JsonValue& v) {
        // A list without a name is the whole document. Its kind is clear only when exactly one was
        // asked for; otherwise its elements are skipped and the array is refused after the parse.
        const RecordLayout kind = !name ? (single ? kinds[0] : RecordLayout::none)
                                        : DumpKindNamed(*name);
        // Lists of kinds not asked for are passed over without looking at their records. With an
        // empty `each` only the syntax and the shape of the file are checked.
        if (!each || std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) return true;
        LoadItem item = RecordFromJson(v, kind);
        // False from the caller ends the parse; LoadJsonFile then returns false too, with *error
        // as the caller left it.
        return each(item);
    };
    const bool parsed = JsonRun(source, b);
    std::fclose(f);
    if (!parsed) return false;
    // The lists were handed on; what is left of the document still shows its shape.
    if (b.root.type == JsonValue::array && !single) {
        *error = {b.root.line, b.root.column,
                  "expected an object with a member for each kind, not an array"};
        return false;
    }
    // Each kind asked for must have its list, though it may be empty. A missing one is noticed
    // only now, after the records of the other lists were handed on.
    for (RecordLayout kind : kinds)
        if (!RecordListOf(b.root, kind, error)) return false;
    return true;
}

// ---- over the open database ----------------------------------------------------------------

namespace {

int ReadFirstOrNext(bool first, DumpRecord& d) {
    // Reading along the kind's number key puts the dump in number order.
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
        // The read has just replaced the shared remark, which belongs to this record only until
        // the next read; hence the copy at once.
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
        // The length is not read from the store but follows from the kind in the head.
        d.detail_length = MeasureDetailLength(MeasureHeadGet(d.measure).kind);
        break;
    default:
        break;
    }
    return rc;
}

// After a record: count it, and hand the text on once it has grown.
void Emitted(std::string& out, RecordLayout kind, const DumpOutput& output) {
    if (output.record) output.record(kind);
    // Text is handed on from 65536 characters. What `drain` leaves in the buffer stays there and
    // is handed over again with the next call, so it must remove what it has written.
    if (output.drain && out.size() >= (1u << 16)) output.drain(out);
}

void DumpKind(std::string& out, RecordLayout kind, DumpFormat format, const char* indent,
              const DumpOutput& output) {
    DumpRecord d;
    d.kind = kind;
    if (format == DumpFormat::csv) {
        // Written before the first read, so a kind without records still gives its column names.
        DumpCsvHeader(out, kind);
        for (int rc = ReadFirstOrNext(true, d); rc == kDbOk; rc = ReadFirstOrNext(false, d)) {
            DumpCsvRecord(out, d);
            Emitted(out, kind, output);
        }
        return;
    }
    bool any = false;
    out += '[';
    for (int rc = ReadFirstOrNext(true, d); rc == kDbOk; rc = ReadFirstOrNext(false, d)) {
        // The separator goes before each record, since it is not known in advance which one is the
        // last. `any` also decides whether the closing bracket gets its own line: an empty list is
        // written as [].
        out += any ? ",\n" : "\n";
        any = true;
        out += indent;
        out += "  ";
        DumpJsonRecord(out, d);
        Emitted(out, kind, output);
    }
    if (any) {
        out += '\n';
        out += indent;
    }
    out += ']';
}

void DumpInto(std::string& out, RecordLayout kind, DumpFormat format, const DumpOutput& output) {
    // The value none stands for all kinds here, not for an empty dump.
    if (kind != RecordLayout::none) {
        DumpKind(out, kind, format, "", output);
        if (format == DumpFormat::json) out += '\n';
        return;
    }
    if (format == DumpFormat::csv) {
        // Each table opens with a line naming its kind.
        bool first = true;
        for (RecordLayout k : kDumpKinds) {
            // An empty line separates the tables, so none comes before the first.
            if (!first) out += '\n';
            first = false;
            out += RecordLayoutInfoOf(k).name;
            out += '\n';
            DumpKind(out, k, format, "", output);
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
        // The indent fits the list into the surrounding object; these lists are the named members
        // that LoadJsonFile looks for.
        DumpKind(out, k, format, "  ", output);
    }
    out += "\n}\n";
}

} // namespace

void DumpDatabase(std::string& out, RecordLayout kind, DumpFormat format) {
    // Without callbacks nothing is drained, so the whole dump is appended to `out`.
    DumpInto(out, kind, format, DumpOutput{});
}

void DumpDatabase(RecordLayout kind, DumpFormat format, const DumpOutput& output) {
    std::string out;
    DumpInto(out, kind, format, output);
    // Hands over the rest that stayed below the limit in Emitted. Without a `drain` the text is
    // dropped and only the record callback has had an effect.
    if (output.drain) output.drain(out);
}

// Returns why the record cannot be added, or an empty text. RecAdd ends the program on a duplicate
// key, so this has to be asked before a record is added.
std::string LoadConflict(const DumpRecord& r) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(r.kind);
    if (r.has_number) {
        // Receives the record found, which is not used further; only the result code matters.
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
        // Restored before the early return below, so both ways out leave the caller's remarks as
        // they were.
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

int LoadAddInTransaction(const DumpRecord& r, std::int32_t* number) {
    const RecordLayoutInfo& info = RecordLayoutInfoOf(r.kind);
    // Stays the result for a kind that has no case, so such a record is reported as a failure and
    // nothing is added.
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
        // RecAdd takes the remark from this shared text and not from its arguments, so it must be
        // set first, even when empty; otherwise the previous record's remark would be stored. The
        // shared text keeps the new value afterwards.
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
    // Needed because the store may have chosen the number. It is read right after the add, before
    // another add can replace it.
    if (rc == kDbOk && number) *number = RecLastAddedNumber();
    return rc;
}

int LoadAdd(const DumpRecord& r, std::int32_t* number) {
    // Each record is a transaction of its own here; to load many as one unit, the caller opens the
    // transaction and uses LoadAddInTransaction.
    TxBegin();
    const int rc = LoadAddInTransaction(r, number);
    if (rc != kDbOk) {
        // Reached for results RecAdd returns, such as a text that does not fit. Errors of the
        // store do not come back here, since they end the program inside RecAdd.
        TxAbort();
        return rc;
    }
    TxCommit();
    return kDbOk;
}
