// The reader of backup files (restore): a stand-alone file built from the input (its first byte
// chooses the member, or the extra-data file) read whole and checked. Nothing may crash, hang or
// write; a file taken has numbers that are all 0 or all unique and above 0, and every record
// converts back to a stored form the database accepts; the extra-data file's records are of a
// known kind, each owner once.
#include "exchange/exchange_files.h"
#include "fuzz/fuzz_util.h"
#include "records/extra.h"
#include "records/measure_blocks.h"
#include "store/store.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace st = gartling::store;

namespace {

const std::string& TempPath() {
    return FuzzTempFile("backup");
}

// Decodes and encodes one stored form of the member's layout; false when either fails.
bool RoundTrip(RecordLayout layout, std::span<const std::uint8_t> in) {
    std::vector<std::uint8_t> out;
    std::string remark;
    switch (layout) {
    case RecordLayout::plot: {
        Plot r;
        return PlotFromStored(in, r) == kRecOk && PlotToStored(r, out) == kRecOk;
    }
    case RecordLayout::crop: {
        Crop r;
        return CropFromStored(in, r) == kRecOk && CropToStored(r, out) == kRecOk;
    }
    case RecordLayout::group: {
        CropGroup r;
        return GroupFromStored(in, r) == kRecOk && GroupToStored(r, out) == kRecOk;
    }
    case RecordLayout::fertiliser: {
        Fertiliser r;
        return FertiliserFromStored(in, r, remark) == kRecOk &&
               FertiliserToStored(r, remark, out) == kRecOk;
    }
    case RecordLayout::agent: {
        Agent r;
        return AgentFromStored(in, r, remark) == kRecOk && AgentToStored(r, remark, out) == kRecOk;
    }
    case RecordLayout::measure: {
        Measure m;
        if (MeasureFromStored(in, m, remark) != kRecOk) return false;
        const MeasureHead h = MeasureHeadGet(m);
        return BackupKeepsMeasure(h) &&
               MeasureToStored(m, MeasureDetailLength(h.kind), remark, 2024, out) == kRecOk &&
               StoredNumber(out) == h.number;
    }
    default:
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int member = data[0] % (kBackupMembers + 1);
    std::FILE* f = std::fopen(TempPath().c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    st::Store s;
    if (member == kBackupMembers) {
        StoredList extra;
        const int rc = BackupReadExtra(s, TempPath(), &extra);
        CHECK(rc == kXfOk || rc == kXfWrongType);
        CHECK(s.files.empty());
        std::set<std::pair<std::uint16_t, std::int32_t>> owners;
        for (std::size_t i = 0; i < extra.size(); ++i) {
            std::int32_t owner = 0;
            std::uint16_t kind = 0;
            CHECK(ExtraStoredHead(extra[i], &owner, &kind));
            CHECK(BackupMemberOfExtraKind(kind) != -2 && owner >= 0);
            CHECK(owners.insert({kind, owner}).second);
        }
        CHECK(rc == kXfOk || extra.size() == 0);
        return 0;
    }
    BackupContent content;
    const int rc = BackupRead(s, member, TempPath(), &content);
    CHECK(rc == kXfOk || rc == kXfWrongType);
    CHECK(s.files.empty());
    if (rc != kXfOk) {
        CHECK(content.records.size() == 0);
        return 0;
    }
    std::set<std::int32_t> numbers;
    std::size_t zeros = 0;
    for (std::size_t i = 0; i < content.records.size(); ++i) {
        const std::int32_t n = StoredNumber(content.records[i]);
        if (n == 0)
            ++zeros;
        else
            CHECK(n > 0 && numbers.insert(n).second);
        CHECK(RoundTrip(BackupLayout(member), content.records[i]));
    }
    CHECK(zeros == 0 || zeros == content.records.size());
    CHECK(content.renumbered == (zeros != 0));
    return 0;
}
