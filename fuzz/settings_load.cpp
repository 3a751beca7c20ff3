// Feeds arbitrary bytes to the settings reader as gartling.ini in a private working directory.
#include "fuzz/fuzz_util.h"
#include "records/settings.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorkingDir("settings");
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
