// The print engine (pages, page headers, the two output forms), the print dialog and the print
// of a report from its window. Every line written ends with CR LF; the form feed that ends a text
// page stands alone.
#include "ui/res_ids.h"
#include "reports/print.h"

#include "dialogs/dialogs.h"
#include "records/messages.h"
#include "records/paths.h"
#include "records/settings.h"
#include "reports/printer_setup.h"
#include "ui/controls.h"
#include "ui/resources.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

namespace {

enum : int {
    kFieldCopies = 7059,
    kFieldFirst = 7060,
    kFieldLast = 7061,
};


constexpr const char* kTopic = "DruckDialog";
// Used when the setting is null, blank, not a number, zero or negative. 62 lines leave 60 report
// lines on a page, because PrintPages takes off two.
constexpr int kDefaultLines = 62;
// PostScript places the page header at y 833 and report line n at 820 - 12 n.
constexpr int kPsHeaderY = 833;
// Line numbers start at 1, so the first report line stands at y 808 and the 60th at y 100.
constexpr int kPsTopY = 820;
constexpr int kPsStep = 12;
// The size is tested after a report line has been added, so the buffer may pass this mark by part
// of a line; PrintPages reserves 512 bytes more for that.
constexpr std::size_t kFlushAt = 64 * 1024;
// Where the printer type's name stands in the print dialog, and its colour row.
constexpr Point kTypeAt{22, 0};
constexpr int kTypeRow = 3;

// Callers pass the result straight to snprintf as a format without testing it for null, unlike the
// res_text call in PrintFormOf.
const char* Text(int id) {
    return ResTextOrExit(id);
}

// Parentheses delimit a PostScript string and the backslash is its escape character, so a(b) must
// go out as a\(b\) or the string would not hold the text as it stands.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == '\\' || c == '(' || c == ')') out += '\\';
        out += c;
    }
}

// For y 808 and the text Total this adds "0 808 moveto (Total) show" and CR LF. The part built by
// snprintf has at most 22 characters for any int, so n never exceeds the buffer.
void AppendPsLine(std::string& out, int y, std::string_view text) {
    char head[32];
    const int n = std::snprintf(head, sizeof head, "0 %d moveto (", y);
    out.append(head, static_cast<std::size_t>(n));
    AppendEscaped(out, text);
    out += ") show\r\n";
}

// The resource text is itself the format and takes the page number; the 16 extra bytes leave room
// for its digits.
std::string PageHeader(int page) {
    char buf[RES_STRING_MAX + 16];
    std::snprintf(buf, sizeof buf, Text(kTextPageHeader), page);
    return buf;
}

} // namespace

// Skips leading spaces, takes one optional sign and stops at the first character that is not a
// digit: " 48x" gives 48, while "-5", "abc" and null give 62.
int PrintLinesPerPage(const char* setting) {
    long n = 0;
    const char* p = setting ? setting : "";
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    // The cap is applied after each digit, so however long the digit string is, n * 10 stays
    // within a 64-bit long and the result fits an int.
    for (; *p >= '0' && *p <= '9'; ++p)
        n = std::min<long>(n * 10 + (*p - '0'), INT_MAX);
    if (negative || n < 1) return kDefaultLines;
    return static_cast<int>(n);
}

// The comparison is exact, including case. A null name or a missing resource text selects plain
// text.
PrintForm PrintFormOf(const char* printer_type) {
    const char* ps = res_text(res_header, kTextPrinterPostscript);
    return ps && printer_type && std::strcmp(ps, printer_type) == 0 ? PrintForm::postscript
                                                                    : PrintForm::text;
}

std::string PostScriptEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 4);
    AppendEscaped(out, text);
    return out;
}

int PrintPages(const std::vector<std::string>& lines, const PrintRequest& request, PrintForm form,
               int lines_per_page, const PrintSink& sink) {
    // With one or two lines per page every page still carries its header and one report line.
    const std::size_t per_page = static_cast<std::size_t>(std::max(1, lines_per_page - 2));
    const bool ps = form == PrintForm::postscript;
    std::string out;
    out.reserve(kFlushAt + 512);
    // An empty buffer counts as success and does not reach the sink. The buffer is cleared even
    // after a refused write, since callers then give up.
    auto flush = [&]() {
        if (out.empty()) return true;
        const bool ok = sink.write(out);
        out.clear();
        return ok;
    };
    for (int copy = 1; copy <= request.copies; ++copy) {
        if (sink.copy_start) sink.copy_start(copy);
        bool prologue_done = false;
        int page = 1;
        for (std::size_t at = 0; at < lines.size(); at += per_page, ++page) {
            if (request.pages == kPagesRange && page > request.last) break;
            const bool written = request.pages != kPagesRange || page >= request.first;
            // A skipped page still advances both the position and the page number, so a range of 2
            // to 2 starts at the 61st line and its header says page 2.
            if (!written) continue;
            const std::size_t count = std::min(per_page, lines.size() - at);
            // The prologue goes directly to the sink, past the buffer, so pages of the previous
            // copy that are still collected must be flushed first or they would land behind it. A
            // copy with no page in the range gets no prologue.
            if (ps && !prologue_done) {
                // The prologue opens every copy, also one whose first written page is not page 1.
                if (!flush()) return kPrintOutputFailed;
                if (sink.prologue && !sink.prologue()) return kPrintNoPrologue;
                prologue_done = true;
            }
            const std::string header = PageHeader(page);
            if (ps) {
                AppendPsLine(out, kPsHeaderY, header);
            } else {
                out += header;
                out += "\r\n\r\n";
            }
            for (std::size_t k = 0; k < count; ++k) {
                const int n = static_cast<int>(k) + 1;
                if (sink.progress) sink.progress(page, n);
                const std::string& line = lines[at + k];
                if (ps) {
                    AppendPsLine(out, kPsTopY - kPsStep * n, line);
                } else {
                    out += line;
                    out += "\r\n";
                }
                // Testing here rather than at the page end bounds the buffer even when the lines
                // per page setting is huge.
                if (out.size() >= kFlushAt && !flush()) return kPrintOutputFailed;
            }
            out += ps ? "showpage\r\n" : "\f";
        }
    }
    return flush() ? kPrintDone : kPrintOutputFailed;
}

// Works block by block, so a failure part way through returns false after earlier blocks have
// already been written.
bool PrintCopyPrologue(const std::string& path,
                       const std::function<bool(std::string_view)>& write) {
    // O_NONBLOCK: a FIFO of that name must not hang the print.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[16384];
    std::string kept;
    bool ok = true;
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        kept.clear();
        // The cast matters where char is signed: byte 255 would read as -1 there and never match.
        // A block of nothing but such bytes leaves kept empty and causes no write.
        for (ssize_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(buf[i]) != 255) kept += buf[i];
        if (!kept.empty() && !write(kept)) {
            ok = false;
            break;
        }
    }
    close(fd);
    return ok;
}

// ---- the print dialog -----------------------------------------------------------------------

namespace {

// Handed to PrintDialogCallback as its user pointer. It lives on the stack of DruckDialog, so it
// is valid just while dlg_run runs.
struct DialogRun {
    PrintRequest* request;
    int idx;
};

// A field of mask "99" as its number (0 when empty).
int FieldNumber(int idx, int id) {
    char buf[16] = {};
    if (prm_get(idx, id, buf) != 0) return 0;
    return std::max(0, std::atoi(buf));
}

// Values outside the two-digit field are clamped: 120 shows as 99, and 5 as a blank and a 5.
void SetNumber(int idx, int id, int value) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%2d", std::clamp(value, 0, 99));
    prm_set(idx, id, buf);
}

// The last argument of ctl_disable is the disabling flag, hence the inverted value.
void EnableRange(int idx, bool on) {
    ctl_disable(idx, kFieldFirst, 1, on ? 0 : 1);
    ctl_disable(idx, kFieldLast, 1, on ? 0 : 1);
    ctl_draw(idx, kFieldFirst);
    ctl_draw(idx, kFieldLast);
}

// Writes straight into the caller's request. As button events trigger it too, the request may hold
// changed values even when the dialog ends with cancel.
void ReadBack(DialogRun& run) {
    run.request->pages = btn_get(run.idx, kRadioAllPages) == 1 ? kPagesAll : kPagesRange;
    run.request->copies = FieldNumber(run.idx, kFieldCopies);
    run.request->first = FieldNumber(run.idx, kFieldFirst);
    run.request->last = FieldNumber(run.idx, kFieldLast);
}

void PaintType(int idx) {
    vp_write(idx, kTypeAt, SettingGet(kSetTextDrucker), kTypeRow);
}

int PrintDialogCallback(int message, Event* ev, void* user) {
    DialogRun& run = *static_cast<DialogRun*>(user);
    const int idx = run.idx;
    switch (message) {
    case DLG_INIT:
        return DLG_STAY;
    // This message does not close the dialog itself; the field and range checks stand in the
    // kButtonOk case, which alone returns DLG_OK.
    case DLG_OK:
        btn_press_marked(idx, CTL_PUSH);
        return DLG_STAY;
    case DLG_CANCEL:
        return DLG_CANCEL;
    default:
        break;
    }
    if (!ev) return DLG_STAY;
    switch ((*ev)[0]) {
    case EVT_PAINT:
        PaintType(idx);
        return DLG_STAY;
    case EVT_BUTTON: {
        // Done before the branches because both the radio case and the range check of the OK
        // button use the values in the request.
        ReadBack(run);
        const int id = (*ev)[3];
        if ((*ev)[2] == CTL_RADIO) {
            // Whichever event of the group comes, the fields follow the choice it left.
            EnableRange(idx, run.request->pages == kPagesRange);
            return DLG_STAY;
        }
        if ((*ev)[2] != CTL_PUSH || !((*ev)[5] & BTN_EV_PRESSED)) return DLG_STAY;
        switch (id) {
        case kButtonOk:
            if (dlg_check_fields(idx) != 0) return DLG_REFUSED;
            // Equal values pass, so 3 to 3 prints a single page.
            if (run.request->pages == kPagesRange && run.request->last < run.request->first) {
                Bell();
                ctl_focus(idx, kFieldLast, 1);
                return DLG_REFUSED;
            }
            return DLG_OK;
        case kButtonSetup:
            DruckerSetup();
            // The printer type may have changed: the dialog shows the new one.
            ui_hold();
            PaintType(idx);
            ui_refresh();
            ui_release();
            return DLG_STAY;
        case kButtonHelp:
            ShellHelp(kTopic);
            return DLG_STAY;
        case kButtonCancel:
            return DLG_CANCEL;
        default:
            return DLG_STAY;
        }
    }
    default:
        return DLG_STAY;
    }
}

} // namespace

int DruckDialog(PrintRequest* request) {
    int idx = -1;
    if (dlg_load(res_header, kDlgDruckDialog, &idx) != 0) ExitMissingResource();
    SetNumber(idx, kFieldCopies, request->copies);
    SetNumber(idx, kFieldFirst, request->first);
    SetNumber(idx, kFieldLast, request->last);
    const bool range = request->pages == kPagesRange;
    btn_set(idx, range ? static_cast<int>(kRadioRange) : static_cast<int>(kRadioAllPages), 1);
    ctl_disable(idx, kFieldFirst, 1, range ? 0 : 1);
    ctl_disable(idx, kFieldLast, 1, range ? 0 : 1);
    btn_set_default(idx, kButtonOk, 1);
    DialogRun run{request, idx};
    dlg_set_modal(idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, idx, PrintDialogCallback);
    // The fields must be read before vp_destroy takes the dialog away.
    if (result == 0) ReadBack(run);
    vp_destroy(idx);
    return result == 0 ? 0 : -1;
}

// ---- printing a report -------------------------------------------------------------------------

namespace {

// The monotonic clock keeps the 50 ms spacing right when the system time is changed.
long NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// The wait window's second line during the print: "Drucke Seite %d, Zeile %d ...". The screen
// is brought up to date at most every 50 ms, so a long report is not slowed down by it.
struct Progress {
    // 0 means nothing shown yet, so the next call displays at once; PrintReport sets it back for
    // each copy because a new wait window has opened.
    long shown_at = 0;
    void Show(int page, int line) {
        const long now = NowMs();
        if (shown_at != 0 && now - shown_at < 50) return;
        shown_at = now;
        char text[RES_STRING_MAX + 32];
        std::snprintf(text, sizeof text, Text(kTextPrinting), page, line);
        WaitProgress(text);
    }
};

} // namespace

int PrintReport(const std::vector<std::string>& lines, const PrintRequest& request) {
    PrintOutput out;
    // Just the exact value "Ja" selects the print file; any other value goes to the printer port.
    const bool to_file = std::strcmp(SettingGet(kSetDruckInDatei), "Ja") == 0;
    const int opened = to_file ? PrintOpenFile(SettingGet(kSetDruckDatei), &out)
                               : PrintOpenPort(SettingGet(kSetAnschluss), &out);
    if (opened != 0) {
        MessageBox(kTextPrinterNotReady, "", kBoxOk);
        return -1;
    }
    const PrintForm form = PrintFormOf(SettingGet(kSetTextDrucker));
    const int per_page = PrintLinesPerPage(SettingGet(kSetZeilenProZeile));
    const std::string prologue = PathDataFile(kNamePsHeader);
    Progress progress;
    PrintSink sink;
    // The callbacks capture locals by reference, so the sink must not outlive this function. The
    // prologue uses the same write callback and so reaches the same output.
    sink.write = [&](std::string_view bytes) { return PrintWrite(&out, bytes) == 0; };
    sink.progress = [&](int page, int line) { progress.Show(page, line); };
    sink.prologue = [&]() { return PrintCopyPrologue(prologue, sink.write); };
    sink.copy_start = [&](int copy) {
        if (copy > 1) WaitClose(); // one wait window at a time
        WaitShow(kTextPreparing);
        progress.shown_at = 0;
    };
    int rc = PrintPages(lines, request, form, per_page, sink);
    // A prologue that cannot be read leaves the output as far as it was written.
    const int closed = PrintClose(&out, rc == kPrintOutputFailed);
    WaitClose();
    // Some failures show up at closing, such as a printer command that exits with a nonzero
    // status. An earlier error code is kept, so its own message appears.
    if (rc == kPrintDone && closed != 0) rc = kPrintOutputFailed;
    switch (rc) {
    case kPrintDone:
        return 0;
    case kPrintNoPrologue:
        MessageBox(kTextNoPrologue, "", kBoxOk);
        return -1;
    default:
        // PrintClose leaves is_file untouched, so it still tells here which kind of output failed.
        MessageBox(out.is_file ? static_cast<int>(kTextNoAccess) : static_cast<int>(kTextPrinterNotReady), "",
                   kBoxOk);
        return -1;
    }
}

// Each call starts from a fresh request of one copy and all pages. Cancelling returns before any
// output is opened.
int DruckAusgabe(const std::vector<std::string>& lines) {
    PrintRequest request;
    if (DruckDialog(&request) != 0) return -1;
    return PrintReport(lines, request);
}
