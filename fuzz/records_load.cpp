// The readers of outside record data: the JSON reader of gartling-db load with the conversion
// into records, and the readers of the stored forms. The first byte chooses the reader.
//
// Properties checked beyond "no crash": a record read from JSON and dumped reads back to the same
// dump, and a stored form decoded and written again decodes to the same record.
#include "fuzz/fuzz_util.h"
#include "records/database_dump.h"
#include "records/records.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace {

// Gives the dump of one record as a text of its own, so that two records can be compared by
// comparing strings.
std::string Dumped(const DumpRecord& r) {
    std::string out;
    DumpJsonRecord(out, r);
    return out;
}

// The input doesn't say which kind of record it holds, so the parsed document is tried as each
// kind in kDumpKinds; a kind that refuses it just passes on to the next.
void FromJson(std::string_view text) {
    JsonValue doc;
    JsonError error;
    if (!JsonParse(text, &doc, &error)) {
        // A refused text must come with a position counted from 1 and a message, as the user needs
        // both to find the place.
        CHECK(error.line >= 1 && error.column >= 1 && !error.message.empty());
        return;
    }
    for (RecordLayout kind : kDumpKinds) {
        std::vector<LoadItem> items;
        if (!RecordsFromJson(doc, kind, &items, &error)) continue;
        for (const LoadItem& item : items) {
            // An item can fail alone while the list is accepted; its record is then not held to
            // the round trip.
            if (!item.error.empty()) continue;
            std::string once = Dumped(item.record);
            JsonValue again;
            // The dump is one bare record and the reader is given a list, so brackets make it a
            // list of one; hence the size of exactly 1 expected below.
            CHECK(JsonParse("[" + once + "]", &again, &error));
            std::vector<LoadItem> back;
            CHECK(RecordsFromJson(again, kind, &back, &error));
            CHECK(back.size() == 1 && back[0].error.empty());
            // Comparing dumps instead of records needs no equality on the record types and covers
            // whatever the dump writes.
            CHECK(Dumped(back[0].record) == once);
            std::string csv;
            // The CSV writer is merely run on the record; its text is not compared with anything.
            DumpCsvRecord(csv, item.record);
        }
    }
}

// Shared round trip: read and write hide the differences between record types, and those without a
// remark ignore that argument. The input may be refused by the first read or the first write, but
// once a form has been written, reading and writing it again must succeed.
template <class R, class Read, class Write>
void Stored(std::span<const std::uint8_t> in, RecordLayout kind, Read read, Write write) {
    R r{};
    std::string remark;
    if (read(in, r, remark) != kRecOk) return;
    std::vector<std::uint8_t> out;
    if (write(r, remark, out) != kRecOk) return;
    R back{};
    std::string remark_back;
    CHECK(read(out, back, remark_back) == kRecOk);
    std::vector<std::uint8_t> twice;
    CHECK(write(back, remark_back, twice) == kRecOk);
    // The comparison is with the first written form, not with the input, which may differ from it
    // and still decode.
    CHECK(twice == out);
    (void)kind;
}

// Called with the whole first byte, 0x80 or more, so the cases don't start at 0: 0x80 is 128, 128
// % 7 = 2, a crop group; 0x83 gives 5, a measure.
void FromStored(std::uint8_t which, std::span<const std::uint8_t> in) {
    switch (which % 7) {
    case 0:
        Stored<Plot>(
            in, RecordLayout::plot,
            [](auto s, Plot& r, std::string&) { return PlotFromStored(s, r); },
            [](const Plot& r, const std::string&, auto& o) { return PlotToStored(r, o); });
        break;
    case 1:
        Stored<Crop>(
            in, RecordLayout::crop,
            [](auto s, Crop& r, std::string&) { return CropFromStored(s, r); },
            [](const Crop& r, const std::string&, auto& o) { return CropToStored(r, o); });
        break;
    case 2:
        Stored<CropGroup>(
            in, RecordLayout::group,
            [](auto s, CropGroup& r, std::string&) { return GroupFromStored(s, r); },
            [](const CropGroup& r, const std::string&, auto& o) { return GroupToStored(r, o); });
        break;
    case 3:
        Stored<Fertiliser>(
            in, RecordLayout::fertiliser,
            [](auto s, Fertiliser& r, std::string& m) { return FertiliserFromStored(s, r, m); },
            [](const Fertiliser& r, const std::string& m, auto& o) {
                return FertiliserToStored(r, m, o);
            });
        break;
    case 4:
        Stored<Agent>(
            in, RecordLayout::agent,
            [](auto s, Agent& r, std::string& m) { return AgentFromStored(s, r, m); },
            [](const Agent& r, const std::string& m, auto& o) { return AgentToStored(r, m, o); });
        break;
    case 5: {
        // A measure isn't written back to its stored form here; instead its dump must parse as
        // JSON, whatever texts the stored form brought in.
        Measure m;
        std::string remark;
        if (MeasureFromStored(in, m, remark) != kRecOk) return;
        DumpRecord d;
        d.kind = RecordLayout::measure;
        d.measure = m;
        d.remark = remark;
        std::string out;
        DumpJsonRecord(out, d);
        JsonValue v;
        JsonError e;
        CHECK(JsonParse(out, &v, &e));
        break;
    }
    case 6: {
        // The identification check gets an area of full length: shorter input is filled up with
        // zeros, longer input is cut.
        std::vector<std::uint8_t> area(kIdentArea, 0);
        for (std::size_t i = 0; i < in.size() && i < area.size(); ++i)
            area[i] = in[i];
        (void)IdentificationMatches(area, kIdentDatabase);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::span<const std::uint8_t> rest(data + 1, size - 1);
    // Half of the first byte's values lead to the JSON reader, the other half are shared out among
    // the stored forms.
    if (data[0] < 0x80)
        FromJson(std::string_view(reinterpret_cast<const char*>(rest.data()), rest.size()));
    else
        FromStored(data[0], rest);
    return 0;
}
