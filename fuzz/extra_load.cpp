// The reader of the side container's stored forms (gartling.ext may come from anywhere). The
// first byte chooses the kind; the rest is the stored form.
//
// Property checked beyond "no crash": a form that decodes, written again and decoded again,
// writes the same bytes.
#include "fuzz/fuzz_util.h"
#include "records/extra.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

template <class R> void RoundTrip(std::span<const std::uint8_t> stored) {
    R r;
    if (ExtraFromStored(stored, r) != kRecOk) return;
    std::vector<std::uint8_t> once, twice;
    CHECK(ExtraToStored(r, once) == kRecOk);
    R again;
    CHECK(ExtraFromStored(once, again) == kRecOk);
    CHECK(ExtraToStored(again, twice) == kRecOk);
    CHECK(once == twice);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> stored(data + 1, size - 1);
    std::int32_t owner = 0;
    std::uint16_t kind = 0;
    ExtraStoredHead(stored, &owner, &kind);
    switch (data[0] % 5) {
    case 0: RoundTrip<ExtraSettings>(stored); break;
    case 1: RoundTrip<PlotExtra>(stored); break;
    case 2: RoundTrip<CropExtra>(stored); break;
    case 3: RoundTrip<AgentExtra>(stored); break;
    default: RoundTrip<MeasureExtra>(stored); break;
    }
    return 0;
}
