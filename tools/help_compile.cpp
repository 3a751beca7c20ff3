// Compiles the help text source (UTF-8, readable) into the indexed help file the viewer reads
// (code page 850): gartling-help-compile SOURCE OUTPUT.
//
// Source format:
//   # ...                 a comment line
//   @width N              line width of the help file (default 78; before the first topic)
//   @topic NAME TITLE     starts a topic; NAME is the name dialogs open, TITLE the shown title
// Inside a topic:
//   an empty line         an empty line
//   text lines            a paragraph: joined and wrapped to the width
//   - text                a list item, wrapped with its continuation lines indented by two
//     (two blanks) text   continues the list item above
//   | text                a line taken as it stands (not wrapped)
//   ==heading==           a heading line, also taken as it stands
// Inline: ==text== style A (headings, keys), **text** style B (emphasis), [[Text|TARGET]] a
// link shown as Text, [[TARGET]] a link shown as the target topic's title. TARGET is a topic of
// this file, "file!topic" or "file!" (a plain text file). A backslash takes the next character
// literally. Every output line starts with one blank as margin.
//
// The compiler refuses (exit status 1, a message naming the line) what the viewer could not show
// as written: characters without a code page 850 form, names or titles too long, duplicate topic
// names, links to topics that are not in the file, lines that do not fit the width.
#include "ui/res_cp850.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kNameMax = 31;
constexpr int kTitleMax = 79;
constexpr int kLineMax = 255;

struct Failure {
    int line;
    std::string what;
};

[[noreturn]] void fail(int line, const std::string& what) {
    throw Failure{line, what};
}

// UTF-8 to code page 850.
std::string to_cp850(const std::string& u, int line) {
    std::string out;
    std::size_t i = 0;
    while (i < u.size()) {
        std::size_t len = 0;
        const long cp = res_utf8_at(u.data(), u.size(), i, len);
        if (cp < 0) fail(line, "malformed UTF-8");
        const int b = res_cp850_byte(static_cast<uint32_t>(cp));
        if (b < 32 || b == 127) fail(line, "a character without a code page 850 form");
        out.push_back(static_cast<char>(b));
        i += len;
    }
    return out;
}

struct SourceLine {
    int number;
    std::string text; // code page 850
};

struct Topic {
    int line;
    std::string name;
    std::string title;
    std::vector<SourceLine> body;
    std::vector<std::string> out; // compiled lines
};

// One visible cell of a paragraph: its character, style (0 normal, 1 A, 2 B) and link (-1 none).
struct Cell {
    char ch;
    int style;
    int link;
};

struct Paragraph {
    std::vector<Cell> cells;
    std::vector<std::string> targets; // by link number
    std::vector<int> target_lines;
};

const std::map<std::string, const Topic*>* g_topics = nullptr;

std::string link_text_of(const std::string& target, int line) {
    if (target.find('!') != std::string::npos) fail(line, "a link to another file needs a text");
    auto it = g_topics->find(target);
    if (it == g_topics->end()) fail(line, "link to a topic that does not exist: " + target);
    return it->second->title;
}

void check_target(const std::string& target, int line) {
    const std::size_t bang = target.find('!');
    const std::string file = bang == std::string::npos ? "" : target.substr(0, bang);
    const std::string topic = bang == std::string::npos ? target : target.substr(bang + 1);
    if (file.size() > 127 || topic.size() > static_cast<std::size_t>(kNameMax))
        fail(line, "link target too long: " + target);
    if (file.empty() && topic.empty()) fail(line, "empty link target");
    if (file.empty() && !g_topics->count(topic))
        fail(line, "link to a topic that does not exist: " + topic);
}

// Appends the inline text of one source line (code page 850) to the paragraph.
void parse_inline(const std::string& s, int line, Paragraph* p) {
    int style = 0;
    std::size_t i = 0;
    auto add = [&](char c, int st, int link) { p->cells.push_back(Cell{c, st, link}); };
    while (i < s.size()) {
        const char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            add(s[i + 1], style, -1);
            i += 2;
            continue;
        }
        if (s.compare(i, 2, "==") == 0 || s.compare(i, 2, "**") == 0) {
            const int st = c == '=' ? 1 : 2;
            if (style != 0 && style != st) fail(line, "styles cannot nest");
            style = style == st ? 0 : st;
            i += 2;
            continue;
        }
        if (s.compare(i, 2, "[[") == 0) {
            const std::size_t close = s.find("]]", i + 2);
            if (close == std::string::npos) fail(line, "link without \"]]\"");
            const std::string inner = s.substr(i + 2, close - i - 2);
            const std::size_t bar = inner.find('|');
            std::string target = bar == std::string::npos ? inner : inner.substr(bar + 1);
            std::string text = bar == std::string::npos ? link_text_of(target, line)
                                                        : inner.substr(0, bar);
            check_target(target, line);
            if (text.empty()) fail(line, "link without text");
            const int link = static_cast<int>(p->targets.size());
            p->targets.push_back(target);
            p->target_lines.push_back(line);
            for (char t : text)
                add(t, 0, link);
            i = close + 2;
            continue;
        }
        add(c, style, -1);
        ++i;
    }
    if (style != 0) fail(line, "style not closed on its line");
}

// A word: cells that are not broken apart (a link with its blanks counts as one word).
struct Word {
    std::size_t from, to; // cells [from, to)
    int width() const { return static_cast<int>(to - from); }
};

std::vector<Word> words_of(const Paragraph& p) {
    std::vector<Word> out;
    std::size_t i = 0, n = p.cells.size();
    while (i < n) {
        while (i < n && p.cells[i].ch == ' ' && p.cells[i].link < 0) ++i;
        if (i >= n) break;
        const std::size_t from = i;
        while (i < n && !(p.cells[i].ch == ' ' && p.cells[i].link < 0)) ++i;
        out.push_back(Word{from, i});
    }
    return out;
}

// Encodes cells [from, to) of a paragraph (blanks between words as given) behind a prefix.
std::string encode(const Paragraph& p, const std::vector<std::pair<std::size_t, std::size_t>>& runs,
                   const std::string& prefix) {
    std::string out = " " + prefix;
    int style = 0; // 0 normal, 1 A (byte 3), 2 B (byte 4), 3 C (byte 5, links)
    int link = -1;
    auto to_style = [&](int st) {
        if (st == style) return;
        if (st == 0)
            out.push_back(static_cast<char>(2 + style));
        else
            out.push_back(static_cast<char>(2 + st));
        style = st;
    };
    auto end_link = [&] {
        if (link < 0) return;
        to_style(0);
        out += '\x07' + p.targets[static_cast<std::size_t>(link)] + '\x07';
        link = -1;
    };
    bool first_run = true;
    for (auto [from, to] : runs) {
        if (!first_run) {
            // A style that goes on in the next word covers the blank between them as well.
            const Cell& after = p.cells[from];
            const bool keep = link < 0 && after.link < 0 && after.style != 0 && after.style == style;
            if (!keep) {
                end_link();
                to_style(0);
            }
            out.push_back(' ');
        }
        first_run = false;
        for (std::size_t i = from; i < to; ++i) {
            const Cell& c = p.cells[i];
            if (c.link != link) {
                end_link();
                if (c.link >= 0) {
                    to_style(0);
                    out.push_back('\x06');
                    link = c.link;
                }
            }
            to_style(link >= 0 ? 3 : c.style);
            out.push_back(c.ch);
        }
    }
    end_link();
    to_style(0);
    return out;
}

// Wraps a paragraph to `width` visible columns (the margin blank not counted).
void wrap(const Paragraph& p, int width, const std::string& first, const std::string& next,
          int line, std::vector<std::string>* out) {
    const std::vector<Word> words = words_of(p);
    std::vector<std::pair<std::size_t, std::size_t>> runs;
    int used = 0;
    const std::string* prefix = &first;
    auto flush = [&] {
        out->push_back(encode(p, runs, *prefix));
        runs.clear();
        used = 0;
        prefix = &next;
    };
    for (const Word& w : words) {
        const int room = width - static_cast<int>(prefix->size());
        if (w.width() > room) fail(line, "a word or link longer than the line");
        const int need = runs.empty() ? w.width() : used + 1 + w.width();
        if (need > room) flush();
        used = runs.empty() ? w.width() : used + 1 + w.width();
        runs.emplace_back(w.from, w.to);
    }
    if (!runs.empty() || words.empty()) flush();
}

void compile_topic(Topic& t, int width) {
    const int room = width - 1; // the margin
    std::size_t i = 0;
    const auto& b = t.body;
    auto is_list = [](const std::string& s) { return s.size() >= 2 && s[0] == '-' && s[1] == ' '; };
    // A line of one heading (==...==) stands on its own, as a verbatim line does.
    auto is_heading = [](const std::string& s) {
        return s.size() >= 4 && s.compare(0, 2, "==") == 0 && s.compare(s.size() - 2, 2, "==") == 0;
    };
    auto is_verbatim = [&](const std::string& s) { return (!s.empty() && s[0] == '|') || is_heading(s); };
    auto is_blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    while (i < b.size()) {
        const std::string& s = b[i].text;
        const int line = b[i].number;
        if (is_blank(s)) {
            t.out.push_back("");
            ++i;
        } else if (is_verbatim(s)) {
            Paragraph p;
            if (is_heading(s))
                parse_inline(s, line, &p);
            else
                parse_inline(s.size() > 1 && s[1] == ' ' ? s.substr(2) : s.substr(1), line, &p);
            if (static_cast<int>(p.cells.size()) > room) fail(line, "line longer than the width");
            std::vector<std::pair<std::size_t, std::size_t>> runs;
            if (!p.cells.empty()) runs.emplace_back(0, p.cells.size());
            t.out.push_back(encode(p, runs, ""));
            ++i;
        } else {
            const bool list = is_list(s);
            Paragraph p;
            parse_inline(list ? s.substr(2) : s, line, &p);
            ++i;
            while (i < b.size()) {
                const std::string& n = b[i].text;
                if (is_blank(n) || is_verbatim(n) || is_list(n)) break;
                if (list && n.compare(0, 2, "  ") != 0) break;
                p.cells.push_back(Cell{' ', 0, -1});
                parse_inline(list ? n.substr(2) : n, b[i].number, &p);
                ++i;
            }
            wrap(p, room, list ? "- " : "", list ? "  " : "", line, &t.out);
        }
    }
    while (!t.out.empty() && t.out.back().empty())
        t.out.pop_back();
    for (const std::string& l : t.out)
        if (l.size() > static_cast<std::size_t>(kLineMax))
            fail(t.line, "a compiled line longer than 255 bytes in " + t.name);
}

std::string number_line(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10ld\n", v);
    return buf;
}

int run(const char* source, const char* output) {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
        std::cerr << source << ": cannot be read\n";
        return 1;
    }
    std::vector<Topic> topics;
    int width = 78;
    std::string raw;
    int number = 0;
    while (std::getline(in, raw)) {
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        if (!raw.empty() && raw[0] == '#') continue;
        const std::string s = to_cp850(raw, number);
        if (s.compare(0, 7, "@width ") == 0) {
            if (!topics.empty()) fail(number, "@width after the first topic");
            width = std::atoi(s.c_str() + 7);
            if (width < 20 || width > 256) fail(number, "width out of range");
            continue;
        }
        if (s.compare(0, 7, "@topic ") == 0) {
            std::istringstream words(s.substr(7));
            Topic t;
            t.line = number;
            words >> t.name;
            std::getline(words >> std::ws, t.title);
            if (t.name.empty() || t.title.empty()) fail(number, "@topic needs a name and a title");
            if (t.name.size() > static_cast<std::size_t>(kNameMax)) fail(number, "name too long");
            if (t.title.size() > static_cast<std::size_t>(kTitleMax)) fail(number, "title too long");
            topics.push_back(std::move(t));
            continue;
        }
        if (!s.empty() && s[0] == '@') fail(number, "unknown directive");
        if (topics.empty()) {
            if (s.find_first_not_of(' ') != std::string::npos) fail(number, "text before the first topic");
            continue;
        }
        topics.back().body.push_back(SourceLine{number, s});
    }
    if (topics.empty()) fail(number, "no topic");
    std::map<std::string, const Topic*> by_name;
    for (const Topic& t : topics)
        if (!by_name.emplace(t.name, &t).second) fail(t.line, "topic name used twice: " + t.name);
    g_topics = &by_name;
    for (Topic& t : topics)
        compile_topic(t, width);

    // The index has a fixed size, so every offset is known before the texts are written.
    long offset = static_cast<long>(2 * number_line(0).size());
    for (const Topic& t : topics)
        offset += static_cast<long>(t.name.size() + 1 + t.title.size() + 1 + 3 * number_line(0).size());
    std::string index = number_line(width) + number_line(static_cast<long>(topics.size()));
    std::string texts;
    for (const Topic& t : topics) {
        std::string text;
        for (const std::string& l : t.out)
            text += l + "\n";
        index += t.name + "\n" + t.title + "\n" + number_line(offset + static_cast<long>(texts.size())) +
                 number_line(static_cast<long>(text.size())) +
                 number_line(static_cast<long>(t.out.size()));
        texts += text;
    }
    const std::string tmp = std::string(output) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << index << texts;
        if (!out) {
            std::cerr << tmp << ": cannot be written\n";
            return 1;
        }
    }
    if (std::rename(tmp.c_str(), output) != 0) {
        std::cerr << output << ": cannot be written\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: gartling-help-compile SOURCE OUTPUT\n";
        return 2;
    }
    try {
        return run(argv[1], argv[2]);
    } catch (const Failure& f) {
        std::cerr << argv[1] << ":" << f.line << ": " << f.what << "\n";
        return 1;
    }
}
