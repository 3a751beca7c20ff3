// The plant-protection record: rows from the treatment measures and their extra data, the two
// dialogs and the export (measures/protection.h).
//
// The list dialog builds its rows when it opens and after every change ("Anzeigen", a completed
// record); its first list line tells how many rows lack what, every row line starts with '*'
// when the row lacks something. Extra data are stored in one transaction per "OK"; the side
// container is created before that transaction when the first data are stored.
#include "measures/protection.h"

#include "dialogs/form.h"
#include "help/topics.h"
#include "measures/measures.h"
#include "records/codes.h"
#include "records/database.h"
#include "records/extra.h"
#include "records/measure_blocks.h"
#include "records/messages.h"
#include "ui/controls.h"
#include "ui/cp850.h"
#include "ui/res_ids.h"
#include "ui/resources.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <tuple>

namespace {


// Areas are held in square metres and the record gives hectares, so RowOf divides by this: 500
// square metres become 0.05 ha.
constexpr double kSquareMetresPerHectare = 10000.0;

const char* Text(int id) { return ResTextOrExit(id); }

// A table text with its "%d" filled in order; the text is never used as a format.
std::string Fill(std::string_view text, std::initializer_list<int> numbers) {
    // Each "%d" takes the next number: "%d of %d" with {2, 7} gives "2 of 7". Once the numbers run
    // out a further "%d" is copied as it stands, and numbers left over are dropped. A '%' followed
    // by anything else is ordinary text, so a table text with a stray percent sign does no harm
    // here.
    std::string out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string Utf8(std::string_view cp850) { return cp850_to_utf8(cp850); }

std::string Trimmed(std::string s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    const std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// A masked text that holds only its literal separators and blanks is empty.
std::string Entered(std::string s) {
    // Run before the trim, because a blank time mask such as "  :  " would otherwise survive as
    // ":" and count as a start time. With it the field becomes empty, and RowOf can still report
    // the start time as lacking. "8:30 " passes and is trimmed to "8:30".
    if (s.find_first_not_of(" :.") == std::string::npos) return {};
    return Trimmed(std::move(s));
}

// An unset or unknown use gives the empty text, which RowOf turns into kLackUseType. The three
// texts are plain ASCII, so they go into the UTF-8 row without conversion.
const char* UseText(std::int16_t use) {
    switch (use) {
    case kUseOpenField: return "Freiland";
    case kUseEnclosed: return "Geschlossener Raum";
    case kUseSeed: return "Saatgutbehandlung";
    default: return "";
    }
}

// Year first, then month, then day, so that comparing the tuples compares the dates: (2027, 2, 28)
// lies before (2027, 3, 1) although its day is larger.
std::tuple<int, int, int> Ordered(const CalendarDate& d) {
    return {d.year, d.month, d.day};
}

// ---- rows ----------------------------------------------------------------------------------

struct Context {
    std::string default_user; // code page 850
};

// Joins the measure with its crop, plot and agent and the extra data of all four. Stored texts are
// code page 850 and are converted here, so a finished row is UTF-8 throughout. The lack bits are
// worked out last, from the values the row ended up with, so a default that was filled in counts
// as present.
ProtectionRow RowOf(const Measure& m, const Context& ctx) {
    const MeasureHead h = MeasureHeadGet(m);
    ProtectionRow r;
    r.measure = h.number;
    char date[16];
    // The text must be exactly ten characters, since RowLine cuts day, month and year out by
    // position. The remainders keep a damaged head from making it longer.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", h.year % 10000, h.month % 100,
                  h.day % 100);
    r.date = date;

    MeasureExtra mx;
    ExtraGet(h.number, mx);
    // The measure's own user wins over the default. kLackUser is set below only when both are
    // empty.
    r.user = Utf8(mx.user.empty() ? ctx.default_user : mx.user);
    r.start_time = mx.start_time;
    r.bbch = mx.bbch;

    Crop crop;
    const bool have_crop = RecFind(kKeyCropNumber, h.crop, crop) == kDbOk;
    if (have_crop) r.crop = Utf8(crop.name);
    CropExtra cx;
    ExtraGet(h.crop, cx);
    r.eppo_code = Utf8(cx.eppo_code);

    Plot plot;
    if (RecFind(kKeyPlotNumber, h.plot, plot) == kDbOk) r.plot = Utf8(plot.name);
    PlotExtra px;
    ExtraGet(h.plot, px);
    r.use_type = UseText(px.use_type);
    r.location = Utf8(px.location);

    // The treated area entered for the measure comes first, else the area of the whole crop
    // counts. With 500 entered and a crop of 1200 the row says 0.05 ha; with nothing entered, 0.12
    // ha. If neither is above 0, area_known stays false and kLackArea is set.
    const double square_metres = mx.treated_area > 0 ? mx.treated_area
                                 : have_crop         ? crop.area
                                                     : 0;
    r.area_known = square_metres > 0;
    r.area_ha = square_metres / kSquareMetresPerHectare;

    r.agent = Utf8(BlockGet(m, treatment::agent_name));
    AgentExtra ax;
    ExtraGet(BlockGet(m, treatment::agent), ax);
    r.authorisation = Utf8(ax.authorisation);
    r.rate = BlockGet(m, treatment::rate);
    r.unit = Utf8(CodeText(BlockGet(m, treatment::unit)));
    r.water = BlockGet(m, treatment::water);

    if (r.user.empty()) r.lacks |= kLackUser;
    if (r.use_type.empty()) r.lacks |= kLackUseType;
    if (r.eppo_code.empty()) r.lacks |= kLackEppo;
    if (r.location.empty()) r.lacks |= kLackLocation;
    if (!r.area_known) r.lacks |= kLackArea;
    if (r.authorisation.empty()) r.lacks |= kLackAuthorisation;
    // Start time and growth stage are required only when the agent's extra data mark it as limited
    // in that respect; otherwise an empty value is no lack.
    if (ax.time_limited == 1 && r.start_time.empty()) r.lacks |= kLackStartTime;
    if (ax.stage_limited == 1 && r.bbch.empty()) r.lacks |= kLackBbch;
    // Written as a negation so that a rate that is not a number counts as lacking too. A rate
    // without a unit says nothing and is treated the same way.
    if (!(r.rate > 0) || r.unit.empty()) r.lacks |= kLackRate;
    return r;
}

// Both end days belong to the period: from 1 March to 31 March takes in measures of either day.
bool InPeriod(const MeasureHead& h, const ProtectionPeriod& p) {
    if (p.all) return true;
    const CalendarDate d{h.day, h.month, h.year};
    return Ordered(p.from) <= Ordered(d) && Ordered(d) <= Ordered(p.to);
}

// ---- the list dialog -----------------------------------------------------------------------

struct ListRun {
    // The period here is the one last accepted by ReadPeriod, which may differ from what stands in
    // the date fields at the moment. The lines are owned by this run; the list box only shows
    // them, so they are freed after the dialog is destroyed.
    int idx = 0;
    bool started = false;
    ProtectionPeriod period;
    std::vector<ProtectionRow> rows;
    StrNode* lines = nullptr;
    std::string default_user; // as stored (code page 850)
    bool some_periods = false; // the date fields are enabled
};

std::string Cp850(const std::string& utf8) { return utf8_to_cp850(utf8); }

// Counts bytes, so the text must already be in code page 850, where a character is one byte. In
// UTF-8 an umlaut takes two, and the columns would shift or a character be cut in half. "Rosen" at
// width 18 gets 13 blanks; a longer name is cut at 18.
std::string Column(const std::string& s, std::size_t width) {
    std::string c = s.substr(0, width);
    c.resize(width, ' ');
    return c;
}

std::string LackLine(const std::vector<ProtectionRow>& rows) {
    if (rows.empty()) return Text(kTextProtNone);
    const ProtectionLackCount c = ProtectionCountLacks(rows);
    if (c.rows == 0) return Text(kTextProtComplete);
    std::string line = Fill(Text(kTextProtMissing), {c.rows, static_cast<int>(rows.size())});
    // The texts from kTextProtLackUser onwards must follow one another in the order of per_kind,
    // as the index picks both. Kinds with no lacking row are left out of the line.
    for (int k = 0; k < kLackKinds; ++k)
        if (c.per_kind[k] > 0) {
            line += ' ';
            line += Text(kTextProtLackUser + k);
            line += ' ';
            line += std::to_string(c.per_kind[k]);
        }
    return line;
}

std::string RowLine(const ProtectionRow& r) {
    // "2027-03-15" shown as "15.03.2027".
    const std::string shown = r.date.substr(8, 2) + "." + r.date.substr(5, 2) + "." +
                              r.date.substr(0, 4);
    // The mark takes two characters in either case, which keeps the columns aligned: 2 + 10 + 1 +
    // 18 + 1 + 16 + 1 + 22 make 71 characters a line.
    return std::string(r.lacks ? "* " : "  ") + shown + " " + Column(Cp850(r.crop), 18) + " " +
           Column(Cp850(r.plot), 16) + " " + Column(Cp850(r.agent), 22);
}

// The period from the dialog's fields; false (bell) when a date is not valid.
bool ReadPeriod(ListRun& run) {
    // Built in a local copy and handed to the run only when both dates are valid, so a mistyped
    // date leaves the period of the rows on show unchanged. With "all periods" chosen the date
    // fields are not read.
    ProtectionPeriod p;
    p.all = btn_get(run.idx, kRadioSomePeriods) != 1;
    if (!p.all) {
        char from[32] = {}, to[32] = {};
        prm_get(run.idx, kPrmFrom, from);
        prm_get(run.idx, kPrmTo, to);
        if (!ProtectionParseDate(from, &p.from) || !ProtectionParseDate(to, &p.to)) {
            Bell();
            return false;
        }
    }
    run.period = p;
    return true;
}

void ShowPeriodFields(ListRun& run, bool some) {
    run.some_periods = some;
    ctl_disable(run.idx, kPrmFrom, 1, some ? 0 : 1);
    ctl_disable(run.idx, kPrmTo, 1, some ? 0 : 1);
}

// A radio button is switched on by the focus arriving as well as by a press, so the date
// fields follow the period choice after every event.
void FollowPeriodChoice(ListRun& run) {
    // The fields are touched only when the choice differs from the state last set, not on each
    // event that passes through ListCallback.
    const bool some = btn_get(run.idx, kRadioSomePeriods) == 1;
    if (some != run.some_periods) ShowPeriodFields(run, some);
}

std::string PrompterText(int idx, int id) {
    char buf[256] = {};
    prm_get(idx, id, buf);
    return buf;
}

// The default user as typed stands in for every row without a user of its own, also in an
// export made before "OK" stores it.
Context ContextOf(const ListRun& run) {
    return Context{Trimmed(PrompterText(run.idx, kCtlExtraDefaultUser))};
}

// Shows the rows in the list, the cursor on line `cursor`.
void ShowRows(ListRun& run, int cursor) {
    strl_delete(&run.lines, -1);
    run.lines = nullptr;
    strl_add(&run.lines, -1, LackLine(run.rows).c_str(), 0, 0);
    for (const ProtectionRow& r : run.rows)
        strl_add(&run.lines, -1, RowLine(r).c_str(), r.measure, 0);
    lb_replace_list(run.idx, kListProtMeasures, run.lines);
    const int n = strl_count(run.lines);
    cursor = std::clamp(cursor, 0, std::max(0, n - 1));
    if (n > 0) lb_select(run.idx, kListProtMeasures, cursor);
    lb_set_cursor(run.idx, kListProtMeasures, cursor);
}

void Rebuild(ListRun& run, int cursor) {
    WaitShow(kTextWait);
    // Uses the stored period but the default user as typed right now. To apply changed date
    // fields, call ReadPeriod first.
    run.rows = ProtectionCollect(run.period, ContextOf(run).default_user);
    WaitClose();
    ShowRows(run, cursor);
}

void EditCurrent(ListRun& run) {
    const int pos = std::max(0, lb_current(run.idx, kListProtMeasures));
    const StrNode* e = strl_nth(run.lines, pos);
    // Value 0 is the summary line, which has no record to open.
    if (!e || e->a <= 0) {
        Bell();
        return;
    }
    PflanzenschutzSatz(e->a);
    // Rebuilt whatever the record dialog returned, with the cursor on the same line. Agent, crop
    // and plot data are shared between measures, so one completed record can change the marks of
    // other rows as well.
    Rebuild(run, pos);
}

// Writes the rows of the period in the fields (the list then shows them) into the file named.
void Export(ListRun& run) {
    // Typed in code page 850, named on the file system in UTF-8.
    const std::string path = Utf8(Trimmed(PrompterText(run.idx, kPrmProtFile)));
    if (path.empty()) {
        MessageBox(kTextProtNoFile, "", kBoxOk);
        return;
    }
    // Name and period are checked before the overwrite question, so the user is not asked about a
    // file that could not be written anyway.
    if (!ReadPeriod(run)) return;
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe) {
        std::fclose(probe);
        if (MessageBox(kTextOverwriteFile, "", kBoxYesNo) != kButtonYes) return;
    }
    // Collected afresh just before writing, so that the file, the list and the counts in the
    // closing message all come from the same rows.
    Rebuild(run, std::max(0, lb_current(run.idx, kListProtMeasures)));
    const bool json = btn_get(run.idx, kRadioProtJson) == 1;
    if (!ProtectionWriteFile(path, run.rows, json)) {
        MessageBox(kTextProtWriteError, "", kBoxOk);
        return;
    }
    const ProtectionLackCount c = ProtectionCountLacks(run.rows);
    MessageBox(0, Fill(Text(kTextProtExported), {static_cast<int>(run.rows.size()), c.rows}),
               kBoxOk);
}

// "OK": the default user is stored when it changed.
void StoreDefaultUser(const ListRun& run) {
    // The settings are read first and only the user is replaced, so whatever else they hold is
    // written back unchanged.
    ExtraSettings s;
    ExtraGet(0, s);
    const std::string typed = ContextOf(run).default_user;
    if (typed == s.default_user) return;
    s.default_user = typed;
    // The container is created only if there is something to put in it; clearing the user does not
    // bring one into being.
    if (!ExtraIsOpen() && ExtraHasData(s) && ExtraPrepare() != kDbOk) return;
    TxBegin();
    if (ExtraPut(s) == kDbOk)
        TxCommit();
    else
        TxAbort();
}

int ListCallback(int message, Event* ev, void* user) {
    ListRun& run = *static_cast<ListRun*>(user);
    const auto opened = +[](ListRun& run) {
        btn_set_default(run.idx, kButtonProtEdit, 1);
        btn_set(run.idx, kRadioAllPeriods, 1);
        btn_set(run.idx, kRadioProtCsv, 1);
        ShowPeriodFields(run, false);
        prm_set(run.idx, kCtlExtraDefaultUser, run.default_user.c_str());
        ctl_focus(run.idx, kListProtMeasures, 1);
        Rebuild(run, 1);
    };
    if (const int common = DialogCommonMessage(message, run, opened)) return common;
    if (!ev) return DLG_STAY;
    // Done before the event is handled, so that the date fields already match the radio buttons
    // when a button such as "Anzeigen" reads the period. Paint events are passed over, as they
    // change no choice.
    if ((*ev)[0] != EVT_PAINT) FollowPeriodChoice(run);
    switch ((*ev)[0]) {
    case EVT_LIST:
        if ((*ev)[2] == kListProtMeasures && ((*ev)[5] & LB_NOTE_DCLICK)) EditCurrent(run);
        return DLG_STAY;
    case EVT_BUTTON:
        switch (DialogPressedButton(ev)) {
        case kButtonProtShow:
            if (ReadPeriod(run)) Rebuild(run, 1);
            return DLG_STAY;
        case kButtonProtEdit:
            EditCurrent(run);
            return DLG_STAY;
        case kButtonProtExport:
            Export(run);
            return DLG_STAY;
        case kButtonOk:
            StoreDefaultUser(run);
            return DLG_OK;
        case kButtonCancel:
            return DLG_CANCEL;
        case kButtonHelp:
            ShellHelp(kTopicPflanzenschutzAufzeichnung);
            return DLG_STAY;
        default:
            return DLG_STAY;
        }
    default:
        return DLG_STAY;
    }
}

// ---- the record dialog ---------------------------------------------------------------------

struct RecordRun {
    // The measure is only shown; the four extra records are what the dialog edits. The one form
    // state serves all four, in RecordShow as in RecordCollect. RecordStore writes the agent, crop
    // and plot data only when their owner is above 0.
    int idx = 0;
    bool started = false;
    Measure measure;
    MeasureHead head;
    MeasureExtra mx;
    AgentExtra ax;
    CropExtra cx;
    PlotExtra px;
    FormState form;
};

// In the order of the use values from kUseOpenField to kUseSeed: the index is the value minus
// kUseOpenField, both when showing and when reading.
constexpr int kUseRadios[] = {kRadioUseOpenField, kRadioUseEnclosed, kRadioUseSeed};

// A field of the measure itself: shown (its beginning when longer than the field), never read.
void ShowFixed(int idx, int id, std::string text) {
    // The field refuses a text that is too long for it, so one character is dropped from the end
    // until it is taken. The test for empty ends the loop if even the empty text is refused.
    while (prm_set(idx, id, text.c_str()) != 0 && !text.empty())
        text.pop_back();
    ctl_disable(idx, id, 1, 1);
}

std::string Number(double v, const char* format) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

void RecordShow(RecordRun& run) {
    const int idx = run.idx;
    const MeasureHead& h = run.head;
    char date[16];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", h.day % 100, h.month % 100,
                  h.year % 10000);
    ShowFixed(idx, kPrmProtDate, date);
    Plot plot;
    ShowFixed(idx, kPrmProtPlot, RecFind(kKeyPlotNumber, h.plot, plot) == kDbOk ? plot.name : "");
    Crop crop;
    const bool have_crop = RecFind(kKeyCropNumber, h.crop, crop) == kDbOk;
    ShowFixed(idx, kPrmProtCrop, have_crop ? crop.name : "");
    ShowFixed(idx, kPrmProtAgent, BlockGet(run.measure, treatment::agent_name));
    ShowFixed(idx, kPrmProtRate,
              Number(BlockGet(run.measure, treatment::rate), "%.3g") + " " +
                  CodeText(BlockGet(run.measure, treatment::unit)));
    ShowFixed(idx, kPrmProtWater, Number(BlockGet(run.measure, treatment::water), "%.6g"));
    ShowFixed(idx, kPrmProtCropArea, have_crop ? Number(crop.area, "%.2f") : "");
    FormShow(run.form, idx, run.mx);
    FormShow(run.form, idx, run.ax);
    FormShow(run.form, idx, run.cx);
    FormShow(run.form, idx, run.px);
    // The range test keeps the index inside the three radio buttons. Without a known use none is
    // switched on.
    if (run.px.use_type >= kUseOpenField && run.px.use_type <= kUseSeed)
        btn_set(idx, kUseRadios[run.px.use_type - kUseOpenField], 1);
}

void RecordCollect(RecordRun& run) {
    FormRead(run.form, run.idx, run.mx);
    FormRead(run.form, run.idx, run.ax);
    FormRead(run.form, run.idx, run.cx);
    FormRead(run.form, run.idx, run.px);
    // When no radio button is on, the use keeps the value it was loaded with.
    for (int i = 0; i < 3; ++i)
        if (btn_get(run.idx, kUseRadios[i]) == 1)
            run.px.use_type = static_cast<std::int16_t>(kUseOpenField + i);
    run.mx.user = Trimmed(run.mx.user);
    run.mx.start_time = Entered(run.mx.start_time);
    run.mx.bbch = Entered(run.mx.bbch);
    run.ax.authorisation = Trimmed(run.ax.authorisation);
    run.cx.eppo_code = Trimmed(run.cx.eppo_code);
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // code page 850 letters above 127 can be. A code typed in small letters is stored in capitals.
    for (char& c : run.cx.eppo_code)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    run.px.location = Trimmed(run.px.location);
}

// The control of the first field whose value cannot be stored; 0 when all can.
int RecordInvalid(const RecordRun& run) {
    const std::string& t = run.mx.start_time;
    if (!t.empty()) {
        int hh = -1, mm = -1;
        char rest = 0;
        // Exactly two conversions must succeed: "8:30" gives 2, "8:30x" gives 3 through the
        // trailing character, "8" gives 1. The ranges then refuse "24:00" and "8:60".
        if (std::sscanf(t.c_str(), "%d:%d%c", &hh, &mm, &rest) != 2 || hh < 0 || hh > 23 ||
            mm < 0 || mm > 59)
            return kCtlExtraStartTime;
    }
    const std::string& b = run.mx.bbch;
    if (!b.empty() && !std::all_of(b.begin(), b.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return kCtlExtraBbch;
    // The negated comparison refuses a value that is not a number as well as a negative one; 0 is
    // allowed and makes RowOf fall back on the crop's area.
    if (!(run.mx.treated_area >= 0)) return kCtlExtraArea;
    return 0;
}

// A start time as "HH:MM", a stage with two digits, whatever the user left out.
void Normalise(RecordRun& run) {
    // Call only after RecordInvalid has returned 0: hour and minute are then within range and fit
    // the small buffer. "8:5" becomes "08:05", and the stage "9" becomes "09".
    if (!run.mx.start_time.empty()) {
        int hh = 0, mm = 0;
        std::sscanf(run.mx.start_time.c_str(), "%d:%d", &hh, &mm);
        char buf[8];
        std::snprintf(buf, sizeof buf, "%02d:%02d", hh, mm);
        run.mx.start_time = buf;
    }
    if (run.mx.bbch.size() == 1) run.mx.bbch = "0" + run.mx.bbch;
}

int RecordStore(RecordRun& run) {
    const bool anything = ExtraHasData(run.mx) || ExtraHasData(run.ax) ||
                          ExtraHasData(run.cx) || ExtraHasData(run.px);
    if (anything && !ExtraIsOpen() && ExtraPrepare() != kDbOk) return DLG_STAY;
    TxBegin();
    const std::string keep = DbMeasureRemark();
    // The measure is looked up again inside the transaction, so that no extra data are stored for
    // one deleted since the dialog opened. The record read is not used further, and the shared
    // remark is put back as it was.
    Measure m;
    const int found = RecFind(kKeyMeasureNumber, run.head.number, m);
    DbMeasureRemark() = keep;
    if (found != kDbOk) {
        TxAbort();
        MessageBox(kTextProtMeasureGone, "", kBoxOk);
        return DLG_CANCEL;
    }
    // Stops at the first failure, and the abort then takes back the parts already written: either
    // all of the extra data are stored or none. On failure the dialog stays open with the input.
    int rc = ExtraPut(run.mx);
    if (rc == kDbOk && run.ax.owner > 0) rc = ExtraPut(run.ax);
    if (rc == kDbOk && run.cx.owner > 0) rc = ExtraPut(run.cx);
    if (rc == kDbOk && run.px.owner > 0) rc = ExtraPut(run.px);
    if (rc != kDbOk) {
        TxAbort();
        return DLG_STAY;
    }
    TxCommit();
    return DLG_OK;
}

void RecordOpened(RecordRun& run) {
    btn_set_default(run.idx, kButtonOk, 1);
    RecordShow(run);
    ctl_focus(run.idx, kCtlExtraUser, 1);
}

int RecordCallback(int message, Event* ev, void* user) {
    RecordRun& run = *static_cast<RecordRun*>(user);
    if (const int common = DialogCommonMessage(message, run, RecordOpened)) return common;
    if (DialogPressedButton(ev) == 0)
        return DLG_STAY;
    switch ((*ev)[3]) {
    case kButtonOk: {
        // The order matters: collecting trims the fields, the check needs trimmed texts,
        // normalising needs checked ones, and only the normalised values are stored.
        RecordCollect(run);
        if (const int bad = RecordInvalid(run)) {
            Bell();
            ctl_focus(run.idx, bad, 1);
            return DLG_STAY;
        }
        Normalise(run);
        return RecordStore(run);
    }
    case kButtonCancel:
        return DLG_CANCEL;
    case kButtonHelp:
        ShellHelp(kTopicPflanzenschutzSatz);
        return DLG_STAY;
    default:
        return DLG_STAY;
    }
}

} // namespace

// ---- rows ----------------------------------------------------------------------------------

bool ProtectionParseDate(std::string_view text, CalendarDate* out) {
    // One pass over the text, with a colon or a point moving on to the next part and blanks
    // skipped. "15.3.27" gives the parts 15, 3 and 27 with 2, 1 and 2 digits.
    int part[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int at = 0;
    for (char c : text) {
        if (c == ':' || c == '.') {
            // Refusing a third separator also keeps the index within the two arrays.
            if (++at > 2) return false;
        } else if (c >= '0' && c <= '9') {
            // At most four digits a part, so the value cannot exceed 9999 or overflow.
            if (++digits[at] > 4) return false;
            part[at] = part[at] * 10 + (c - '0');
        } else if (c != ' ') {
            return false;
        }
    }
    if (at != 2 || digits[0] == 0 || digits[1] == 0 || digits[2] == 0) return false;
    // The year's digits are counted rather than judged by value, so "0027" is the year 27 while
    // "27" goes through YearFromClockCount.
    if (digits[2] != 2 && digits[2] != 4) return false;
    const int day = part[0], month = part[1];
    if (day < 1 || day > 31 || month < 1 || month > 12) return false;
    const int year = digits[2] == 2 ? YearFromClockCount(part[2]) : part[2];
    *out = CalendarDate{day, month, year};
    return true;
}

std::vector<ProtectionRow> ProtectionCollect(const ProtectionPeriod& period,
                                             const std::string& default_user) {
    const Context ctx{default_user};
    std::vector<ProtectionRow> rows;
    // The remark is shared state outside this function, so it is saved before the measures are
    // read and put back after the loop.
    const std::string keep = DbMeasureRemark();
    Measure m;
    int rc = kDbNotFound;
    if (period.all) {
        rc = RecFirst(kFileMeasure, kKeyMeasureDate, m);
    } else {
        MeasureHead from;
        from.year = static_cast<std::uint16_t>(period.from.year);
        from.month = static_cast<std::uint16_t>(period.from.month);
        from.day = static_cast<std::uint16_t>(period.from.day);
        // Starts at the first measure on or after the first day instead of walking through all
        // earlier ones. The loop relies on the date order of this key.
        rc = RecFindFrom(kKeyMeasureDate, from, m);
    }
    for (; rc == kDbOk; rc = RecNext(kFileMeasure, kKeyMeasureDate, m)) {
        const MeasureHead h = MeasureHeadGet(m);
        // In date order nothing after this measure can fall into the period, so the walk ends
        // here.
        if (!period.all && Ordered(CalendarDate{h.day, h.month, h.year}) > Ordered(period.to))
            break;
        if (h.kind != kMeasureTreatment || !InPeriod(h, period)) continue;
        rows.push_back(RowOf(m, ctx));
    }
    DbMeasureRemark() = keep;
    return rows;
}

bool ProtectionWriteFile(const std::string& path, const std::vector<ProtectionRow>& rows,
                         bool json) {
    const std::string text = json ? ProtectionJson(rows) : ProtectionCsv(rows);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // Buffered data may reach the disk only on closing, so a full disk can show up here although
    // fwrite succeeded. The file is closed in either case, and an incomplete one is removed so
    // that it is not taken for a finished export.
    const bool closed = std::fclose(f) == 0;
    if (written && closed) return true;
    std::remove(path.c_str());
    return false;
}

std::string ProtectionDefaultUser() {
    ExtraSettings s;
    ExtraGet(0, s);
    return s.default_user;
}

int PflanzenschutzAufzeichnung() {
    ListRun run;
    run.default_user = ProtectionDefaultUser();
    run.idx = DialogLoad(kDlgPflanzenschutz);
    vp_set_title(run.idx, Text(kTextProtTitle), 0);
    // The box starts without a list; the opening step in ListCallback collects the rows and hands
    // it the first one.
    lb_set_list(run.idx, kListProtMeasures, nullptr);
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, run.idx, ListCallback);
    vp_destroy(run.idx);
    strl_delete(&run.lines, -1);
    return result;
}

void ProtectionCommand(int) {
    PflanzenschutzAufzeichnung();
}

int PflanzenschutzSatz(std::int32_t number) {
    RecordRun run;
    const std::string keep = DbMeasureRemark();
    const int rc = RecFind(kKeyMeasureNumber, number, run.measure);
    DbMeasureRemark() = keep;
    if (rc != kDbOk) {
        MessageBox(kTextProtMeasureGone, "", kBoxOk);
        return -1;
    }
    run.head = MeasureHeadGet(run.measure);
    ExtraGet(number, run.mx);
    const std::int32_t agent = BlockGet(run.measure, treatment::agent);
    // Only numbers above 0 name a record. Number 0 must not be looked up here, as the general
    // settings are kept under it.
    if (agent > 0) ExtraGet(agent, run.ax);
    if (run.head.crop > 0) ExtraGet(run.head.crop, run.cx);
    if (run.head.plot > 0) ExtraGet(run.head.plot, run.px);
    run.idx = DialogLoad(kDlgPflanzenschutzSatz);
    vp_set_title(run.idx, Text(kTextProtRecordTitle), 0);
    dlg_set_modal(run.idx, DLG_MODAL_MODE);
    const int result = dlg_run(&run, run.idx, RecordCallback);
    vp_destroy(run.idx);
    return result;
}
