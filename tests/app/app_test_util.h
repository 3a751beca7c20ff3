// Helpers for the application tests: a fresh working directory per test, file contents, and an
// independent UTF-8 -> code page 850 conversion (the C library's iconv) to check ours against.
#pragma once

#include "records/messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <ftw.h>
#include <iconv.h>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace apptest {

// Makes a fresh temporary directory the working directory; restores the old one at the end.
class InTempDir : public ::testing::Test {
  protected:
    void SetUp() override {
        tmp_ = std::make_unique<TempDir>("app");
        cwd_ = std::make_unique<WorkingDir>(tmp_->path());
        dir_ = tmp_->path();
    }
    void TearDown() override {
        cwd_.reset();
        tmp_.reset();
    }
    std::string dir_;

  private:
    std::unique_ptr<TempDir> tmp_;
    std::unique_ptr<WorkingDir> cwd_;
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

inline bool file_exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Converts between UTF-8 and code page 850 with iconv; "" plus a failure when it cannot.
inline std::string iconv_convert(const std::string& in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
        return {};
    }
    std::string out(in.size() * 4 + 4, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1))
        ADD_FAILURE() << "iconv failed on: " << in;
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}
inline std::string to_cp850(const std::string& utf8) {
    return iconv_convert(utf8, "CP850", "UTF-8");
}
inline std::string to_utf8(const std::string& cp850) {
    return iconv_convert(cp850, "UTF-8", "CP850");
}

// Records the message boxes and answers each with a fixed button.
struct BoxRecorder {
    struct Box {
        int id;
        std::string text;
        int kind;
    };
    static inline std::vector<Box> boxes;
    static int box(int id, std::string_view text, int kind) {
        boxes.push_back({id, std::string(text), kind});
        return kButtonOk;
    }
    const MessageFunctions table{box, nullptr, nullptr, nullptr, nullptr};
    const MessageFunctions* previous;
    BoxRecorder() : previous(MessagesInstall(&table)) { boxes.clear(); }
    ~BoxRecorder() { MessagesInstall(previous); }
};

} // namespace apptest
