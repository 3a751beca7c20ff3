// Feeds arbitrary bytes to the settings reader as gartling.ini in a private working directory.
#include "records/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::string dir = [] {
        char tmpl[] = "/tmp/fuzz-settings-XXXXXX";
        const char* d = mkdtemp(tmpl);
        if (!d || chdir(d) != 0) abort();
        return std::string(d);
    }();
    FILE* f = fopen("gartling.ini", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    SettingsLoad();
    for (int i = 0; i < kSettingCount; ++i) {
        const char* v = SettingGet(i);
        if (!v) abort();
        for (const char* p = v; *p; ++p) (void)*p; // every value is a terminated text
    }
    return 0;
}
