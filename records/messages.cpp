/*
 * Sends each message to the user through one process-wide table of function pointers, which starts
 * out as a silent table. MessagesInstall swaps the pointer to it; the five calling functions read
 * that pointer anew on each call and take a null entry from the silent table instead.
 */
#include "records/messages.h"

namespace {

int QuietBox(int, std::string_view, int kind) {
    switch (kind) {
    case kBoxYesNo:
        return kButtonNo;
    case kBoxOkCancel:
        return kButtonCancel;
    default:
        return kButtonOk;
    }
}
void QuietStatus(int, std::string_view) {}
void QuietWait(int) {}
void QuietWaitClose() {}
void QuietProgress(std::string_view) {}

constexpr MessageFunctions kQuiet = {QuietBox, QuietStatus, QuietWait, QuietWaitClose,
                                     QuietProgress};

// Never null, so the callers below dereference it unchecked. Only the pointer is kept, not a copy:
// an installed table must stay alive until another replaces it.
const MessageFunctions* installed = &kQuiet;

} // namespace

const MessageFunctions* MessagesInstall(const MessageFunctions* table) {
    const MessageFunctions* before = installed;
    installed = table ? table : &kQuiet;
    return before;
}

const MessageFunctions& MessagesDefault() {
    return kQuiet;
}

int MessageBox(int text_id, std::string_view text, int kind) {
    auto fn = installed->message_box ? installed->message_box : kQuiet.message_box;
    return fn(text_id, text, kind);
}

void StatusShow(int text_id, std::string_view text) {
    auto fn = installed->status_show ? installed->status_show : kQuiet.status_show;
    fn(text_id, text);
}

void WaitShow(int text_id) {
    auto fn = installed->wait_show ? installed->wait_show : kQuiet.wait_show;
    fn(text_id);
}

void WaitClose() {
    auto fn = installed->wait_close ? installed->wait_close : kQuiet.wait_close;
    fn();
}

void WaitProgress(std::string_view text) {
    auto fn = installed->wait_progress ? installed->wait_progress : kQuiet.wait_progress;
    fn(text);
}
