// The reader of exchange files of definitions (import): a stand-alone file built from the input
// (its first byte chooses fertilisers or agents) read whole and checked. Nothing may crash, hang
// or write; a file taken is one whose every definition has a name and converts back to a stored
// form that reads as the same definition.
#include "exchange/exchange_files.h"
#include "fuzz/fuzz_util.h"
#include "store/store.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace st = gartling::store;

namespace {

const std::string& TempBase() {
    return FuzzTempFile("exchange");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const RecordLayout layout = data[0] & 1 ? RecordLayout::agent : RecordLayout::fertiliser;
    const ExchangeName name{TempBase(), ".dat"};
    std::FILE* f = std::fopen(name.full().c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    st::Store s;
    ExchangeDefinitions d;
    const int rc = ExchangeRead(s, layout, name, &d);
    CHECK(rc == kXfOk || rc == kXfWrongType);
    CHECK(s.files.empty()); // closed again whatever happened
    if (rc != kXfOk) {
        CHECK(d.size() == 0);
        return 0;
    }
    for (std::size_t i = 0; i < d.size(); ++i) {
        CHECK(!d.name(i).empty());
        std::vector<std::uint8_t> buf;
        std::string remark;
        if (layout == RecordLayout::fertiliser) {
            CHECK(FertiliserToStored(d.fertilisers[i], d.remarks[i], buf) == kRecOk);
            Fertiliser back;
            CHECK(FertiliserFromStored(buf, back, remark) == kRecOk);
            CHECK(back.name == d.fertilisers[i].name && back.number == 0);
        } else {
            CHECK(AgentToStored(d.agents[i], d.remarks[i], buf) == kRecOk);
            Agent back;
            CHECK(AgentFromStored(buf, back, remark) == kRecOk);
            CHECK(back.name == d.agents[i].name && back.number == 0);
        }
    }
    return 0;
}
