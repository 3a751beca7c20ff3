// A stand-in for the on-screen messages: records every call in order and answers message boxes
// from a script. Installed for the lifetime of the object; one at a time.
#pragma once

#include "records/messages.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct MessageCall {
    enum Fn { box, status, wait, wait_close } fn;
    int id = 0;
    std::string text; // literal text as given (code page 850)
    int kind = 0;     // message box kind
    int answer = 0;   // button the box returned
};

class MessageRecorder {
  public:
    MessageRecorder() {
        before_ = MessagesInstall(&kTable);
        current() = this;
    }
    ~MessageRecorder() {
        MessagesInstall(before_);
        current() = nullptr;
    }
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Queues the button of the next message box; boxes beyond the script get `fallback`.
    void Answer(int button) { script.push_back(button); }

    std::vector<MessageCall> calls;
    std::deque<int> script;
    int fallback = kButtonNo;
    int waits_open = 0; // WaitShow minus WaitClose

    std::vector<MessageCall> Of(MessageCall::Fn fn) const {
        std::vector<MessageCall> out;
        for (const MessageCall& c : calls)
            if (c.fn == fn) out.push_back(c);
        return out;
    }
    std::vector<int> BoxIds() const {
        std::vector<int> out;
        for (const MessageCall& c : calls)
            if (c.fn == MessageCall::box) out.push_back(c.id);
        return out;
    }
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> out;
        for (const MessageCall& c : calls)
            if (c.fn == MessageCall::status) out.push_back(c.text);
        return out;
    }

  private:
    static MessageRecorder*& current() {
        static MessageRecorder* r = nullptr;
        return r;
    }
    static int Box(int id, std::string_view text, int kind) {
        MessageRecorder* r = current();
        int answer = r->fallback;
        if (!r->script.empty()) {
            answer = r->script.front();
            r->script.pop_front();
        } else if (kind != kBoxYesNo && kind != kBoxOkCancel) {
            answer = kButtonOk; // a notice has only one button
        }
        r->calls.push_back({MessageCall::box, id, std::string(text), kind, answer});
        return answer;
    }
    static void Status(int id, std::string_view text) {
        current()->calls.push_back({MessageCall::status, id, std::string(text), 0, 0});
    }
    static void Wait(int id) {
        current()->waits_open++;
        current()->calls.push_back({MessageCall::wait, id, {}, 0, 0});
    }
    static void WaitEnd() {
        if (current()->waits_open > 0) current()->waits_open--;
        current()->calls.push_back({MessageCall::wait_close, 0, {}, 0, 0});
    }
    static constexpr MessageFunctions kTable = {Box, Status, Wait, WaitEnd, nullptr};

    const MessageFunctions* before_ = nullptr;
};
