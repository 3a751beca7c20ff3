// Feeds arbitrary bytes to the help engine as a help file: open it, visit every topic, render
// every line and follow every link found, as the viewer would.
#include "fuzz/fuzz_util.h"
#include "help/engine.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzWorkingDir("help");
    FILE* f = fopen("gartling.hlp", "wb");
    if (!f) abort();
    fwrite(data, 1, size, f);
    fclose(f);
    HelpHandle* h = nullptr;
    if (HelpOpen(&h, "gartling.hlp", nullptr) != 0) {
        if (h) abort();
        return 0;
    }
    std::vector<std::string> names;
    if (HelpTopicNames(h, &names) != 0) abort();
    uint16_t cells[300];
    for (const std::string& name : names) {
        HelpLink at;
        at.topic = name;
        if (HelpGoTo(h, at) != 0) abort(); // a listed topic is always found
        if (HelpLoadLines(h) == 0) {
            int lines = 0, width = 0;
            if (HelpLineCount(h, &lines) != 0 || HelpLineWidth(h, &width) != 0) abort();
            if (width < 1 || width > kHelpPlainWidth) abort();
            for (int i = 0; i < lines; ++i)
                if (HelpRenderLine(h, i, cells, 300) != 0) abort();
            HelpLink l;
            int followed = 0;
            for (HelpFindLink(h, 0, -1, 1, &l); l.line >= 0 && followed < 50; ++followed) {
                if (l.first > l.last || l.line >= lines) abort();
                if (HelpGoTo(h, l) == 0) {
                    HelpLoadLines(h);
                    if (HelpBack(h) != 0) abort();
                    if (HelpLoadLines(h) != 0) abort(); // it loaded a moment ago
                }
                const HelpLink from = l;
                HelpFindLink(h, from.line, from.first, 1, &l);
            }
        }
        if (HelpBack(h) != 0) abort();
    }
    if (HelpOpenFiles(h) != 1 || HelpHistorySize(h) != 1) abort();
    HelpClose(&h);
    return 0;
}
