// Printing a 10 000-line report into the print file, as the program does after "OK" in the print
// dialog: open the file for appending, the prologue (PostScript), the pages, close. The file is
// emptied before every iteration so that each one writes the same report.
//
// BM_PrintPostScript and BM_PrintText give the time per print (goal for PostScript: under
// 100 ms) and the counters bytes per report line and file size; the PostScript one also its
// bytes per line against the plain text (ratio). The report lines are those of an evaluation:
// 70 to 80 columns of code page 850 with umlauts, figures and now and then a parenthesis.
#include "records/settings.h"
#include "reports/print.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 10000;

std::vector<std::string> Report() {
    std::vector<std::string> lines;
    lines.reserve(kLines);
    char buf[128];
    for (int i = 0; i < kLines; ++i) {
        // "Düngung", "Fläche", "Maßnahme" in code page 850.
        std::snprintf(buf, sizeof buf,
                      "%02d.%02d.%02d  D\x81ngung Gartling %-12d Fl\x84"
                      "che %8.2f qm  "
                      "Ma\xe1nahme %5d %s",
                      1 + i % 28, 1 + i % 12, 96, i, 12.5 * (i % 997), i,
                      i % 7 == 0 ? "(Nachtrag)" : "   DM");
        lines.emplace_back(buf);
    }
    return lines;
}

// A working directory of its own with the installed prologue, for the life of the process.
const fs::path& Dir() {
    static fs::path dir = [] {
        std::string tmpl = (fs::temp_directory_path() / "gartling-print-bench-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) std::abort();
        fs::path d = tmpl;
        fs::copy_file(fs::path(__FILE__).parent_path().parent_path() / "data" / "Header.ps",
                      d / "Header.ps");
        fs::current_path(d);
        std::atexit([] {
            std::error_code ec;
            fs::current_path("/", ec);
            fs::remove_all(Dir(), ec);
        });
        return d;
    }();
    return dir;
}

// Prints the report in the form of the printer type; the size of the file it leaves.
std::uintmax_t PrintOnce(const std::vector<std::string>& lines, const char* type) {
    SettingSet(kSetTextDrucker, type, 0);
    SettingSet(kSetZeilenProZeile, "62", 0);
    SettingSet(kSetDruckInDatei, "Ja", 0);
    SettingSet(kSetDruckDatei, "bericht.prn", 0);
    fs::resize_file(Dir() / "bericht.prn", 0);
    if (PrintReport(lines, PrintRequest{}) != 0) std::abort();
    return fs::file_size(Dir() / "bericht.prn");
}

double g_text_bytes_per_line = 0;

void Run(benchmark::State& state, const char* type, bool text) {
    Dir();
    std::ofstream(Dir() / "bericht.prn").close();
    const std::vector<std::string> lines = Report();
    std::uintmax_t size = 0;
    for (auto _ : state)
        size = PrintOnce(lines, type);
    const double per_line = static_cast<double>(size) / kLines;
    state.counters["bytes_per_line"] = per_line;
    state.counters["file_kb"] = static_cast<double>(size) / 1024.0;
    if (text) {
        g_text_bytes_per_line = per_line;
    } else {
        // Run alone (--benchmark_filter), the plain text is printed once for the comparison.
        if (g_text_bytes_per_line == 0)
            g_text_bytes_per_line =
                static_cast<double>(PrintOnce(lines, "EPSON_FX80_od._kompatibel")) / kLines;
        state.counters["vs_text"] = per_line / g_text_bytes_per_line;
    }
}

void BM_PrintText(benchmark::State& state) {
    Run(state, "EPSON_FX80_od._kompatibel", true);
}
void BM_PrintPostScript(benchmark::State& state) {
    Run(state, "Postscript-Drucker", false);
}

BENCHMARK(BM_PrintText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrintPostScript)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
