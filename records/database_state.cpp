#include "records/database_internal.h"

#include "records/messages.h"
#include "store/errors.h"
#include "ui/cp850.h"
#include "ui/resources.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void DefaultExit(std::string_view text, int status) {
    DbState& d = DbStateGet();
    if (d.open && d.close_database) d.close_database();
    // The refusal to create a database ends without a word.
    if (status != 255) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
    std::exit(status);
}

int ClockYear() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The clock counts years from 1900; counts below 90 are read as 20xx.
    return tm.tm_year < 90 ? 2000 + tm.tm_year : 1900 + tm.tm_year;
}

} // namespace

DbState& DbStateGet() {
    static DbState d;
    return d;
}

bool DbIsOpen() {
    return DbStateGet().open;
}
const std::string& DbDirectory() {
    return DbStateGet().dir;
}
std::string& DbMasterRemark() {
    return DbStateGet().master_remark;
}
std::string& DbMeasureRemark() {
    return DbStateGet().measure_remark;
}
void DbSetTodayYear(int year) {
    DbStateGet().today_year = year;
}

int DbTodayYear() {
    DbState& d = DbStateGet();
    if (d.today_year == 0) d.today_year = ClockYear();
    return d.today_year;
}

std::int32_t RecLastAddedNumber() {
    return DbStateGet().last_added;
}

DbExitFn DbSetExit(DbExitFn fn) {
    DbState& d = DbStateGet();
    DbExitFn before = d.exit_fn ? d.exit_fn : DefaultExit;
    d.exit_fn = fn;
    return before;
}

void DbExit(std::string_view text, int status) {
    DbExitFn fn = DbStateGet().exit_fn;
    (fn ? fn : DefaultExit)(text, status);
    std::exit(status); // an installed function that returns still ends the process
}

std::string DbText(int id) {
    if (const char* t = res_text(res_header, id)) return t;
    const char* msg = "";
    int line = 0;
    res_error(&msg, &line);
    std::string out = msg ? msg : "";
    out += " line: ";
    out += std::to_string(line);
    DbExit(out, 1);
}

std::string DbFill(std::string_view text, int a, int b) {
    std::string out;
    int filled = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (filled < 2 && text[i] == '%' && i + 1 < text.size() && text[i + 1] == 'd') {
            out += std::to_string(filled++ == 0 ? a : b);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

void DbFatal(int text_id, int error, int file) {
    // The store's errors the user must act on (another program has the database, the log
    // belongs to another file) are told in words, not as a number.
    const int told = error == gartling::store::kErrInUse       ? kTextDatabaseInUse
                     : error == gartling::store::kErrLogForeign ? kTextLogForeign
                                                                : 0;
    const std::string text = told ? DbText(told) : DbFill(DbText(text_id), error, file);
    MessageBox(0, text, kBoxOk);
    DbExit("", 1);
}
