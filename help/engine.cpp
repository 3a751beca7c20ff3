// The help engine over stdio files. Numbers and names of the index are parsed strictly (a damaged
// index makes the open fail); every count read from a file is checked against the file's size
// before anything is reserved for it, so a foreign file costs at most its own size in memory.
#include "help/engine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <sys/stat.h>

namespace {

// Handles are recognised by the address of this text, not by its characters; see valid().
constexpr const char* kHelpTag = "FM_Help";
constexpr int kTabWidth = 8;

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One topic: offset is the byte where its text starts and lines how many lines follow. A plain
// file has a single entry with an empty name and offset 0.
struct Entry {
    std::string name;
    std::string title;
    long offset = 0;
    long spare = 0;
    int lines = 0;
};

// Stays open as long as a visit needs it, because topic text is read from f on demand. When uses
// falls to 0, release() destroys it.
struct HelpFile {
    std::string path; // as opened; open files are told apart by it
    bool plain = false;
    int width = 0;
    std::vector<Entry> index;
    int uses = 0; // history entries on this file
    FilePtr f;
};

// The file is borrowed from HelpHandle::files. That list holds pointers, so a HelpFile keeps its
// address when the list grows.
struct Visit {
    HelpFile* file;
    int topic; // index entry
};

// Indexed by the style 0 to 3 of walk_line. The attribute sits in the high byte and the low byte
// is left zero for the character: 0x0700 with 'A' gives 0x0741.
struct Attrs {
    uint16_t cell[4] = {0x0700, 0x7000, 0x0400, 0x0100};
};
// Shared by all handles: a change shows in lines rendered afterwards, not in cells already filled.
Attrs g_attrs;

// One line of a file without its line end (and without a carriage return before it); at most
// keep characters are kept, the rest of the line is read past. False at the end of the file.
bool read_line(std::FILE* f, std::string* out, std::size_t keep) {
    out->clear();
    int c = std::getc(f);
    // The end counts only before the first character, so a last line without a line end is still
    // delivered, and a final line end adds no empty line.
    if (c == EOF) return false;
    bool cut = false;
    while (c != EOF && c != '\n') {
        if (out->size() < keep)
            out->push_back(static_cast<char>(c));
        else
            cut = true;
        c = std::getc(f);
    }
    // On a cut line the last character kept isn't the line's last one, so a carriage return there
    // is text and stays.
    if (!cut && !out->empty() && out->back() == '\r') out->pop_back();
    return true;
}

// A decimal number alone on its line (blanks around it allowed), as the index writes them.
bool read_number(std::FILE* f, long* out) {
    std::string s;
    if (!read_line(f, &s, 64)) return false;
    std::size_t i = 0, n = s.size();
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    bool neg = false;
    if (i < n && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    const std::size_t digits = i;
    long v = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        // Ten digits are the limit, so v reaches 9999999999 at most, which a 64-bit long holds; an
        // eleventh digit refuses the line.
        if (i - digits >= 10) return false;
        v = v * 10 + (s[i++] - '0');
    }
    // Blanks or a sign alone are no number.
    if (i == digits) return false;
    while (i < n && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i != n) return false;
    *out = neg ? -v : v;
    return true;
}

void trim_right(std::string* s) {
    while (!s->empty() && (s->back() == ' ' || s->back() == '\t' || s->back() == '\0'))
        s->pop_back();
}

// Opens a regular file only: a name that leads to a pipe or a device would block or never end.
FilePtr open_regular(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return FilePtr(std::fopen(path.c_str(), "rb"));
}

// Checks the opened file itself, since the path may have come to name something else after
// open_regular looked at it. -1 means no usable size.
long file_size(std::FILE* f) {
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long>(st.st_size);
}

// Reads the width, the entry count and then the entries. Any line that doesn't fit refuses the
// whole file, and FilePtr closes it on each early return.
std::unique_ptr<HelpFile> open_indexed(const std::string& path) {
    FilePtr f = open_regular(path);
    if (!f) return nullptr;
    const long size = file_size(f.get());
    if (size < 0) return nullptr;
    auto hf = std::make_unique<HelpFile>();
    hf->path = path;
    long width = 0, count = 0;
    if (!read_number(f.get(), &width) || !read_number(f.get(), &count)) return nullptr;
    if (width < 1 || width > kHelpPlainWidth) return nullptr;
    // An entry takes five lines, at least eight bytes.
    if (count < 1 || count > size / 8 + 1) return nullptr;
    hf->width = static_cast<int>(width);
    // The count has been held to size / 8 + 1 by now, so a file of 80 bytes can make this reserve
    // 11 entries at most.
    hf->index.reserve(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        Entry e;
        long lines = 0;
        if (!read_line(f.get(), &e.name, kHelpNameMax) ||
            !read_line(f.get(), &e.title, kHelpTitleMax) || !read_number(f.get(), &e.offset) ||
            !read_number(f.get(), &e.spare) || !read_number(f.get(), &lines))
            return nullptr;
        trim_right(&e.name);
        trim_right(&e.title);
        // Each line but the last needs at least its line end, one byte. With size 100 and offset
        // 90 at most 11 lines are believed.
        if (e.offset < 0 || e.offset > size || lines < 0 || lines > size - e.offset + 1)
            return nullptr;
        e.lines = static_cast<int>(lines);
        hf->index.push_back(std::move(e));
    }
    hf->f = std::move(f);
    return hf;
}

// Makes a text without an index look like a help file with one topic, so that the rest of the
// engine needs no second path for it.
std::unique_ptr<HelpFile> open_plain(const std::string& path, std::string_view shown_name) {
    FilePtr f = open_regular(path);
    if (!f || file_size(f.get()) < 0) return nullptr;
    auto hf = std::make_unique<HelpFile>();
    hf->path = path;
    hf->plain = true;
    hf->width = kHelpPlainWidth;
    Entry e;
    e.title.assign(shown_name.substr(0, kHelpTitleMax));
    std::string line;
    long lines = 0;
    // With keep 0 no text is stored; the pass just counts lines.
    while (read_line(f.get(), &line, 0)) {
        if (lines == 0x7FFFFFFF) return nullptr;
        ++lines;
    }
    // read_line reports a read error like the end of the file, so without this check a partial
    // count would be taken.
    if (std::ferror(f.get())) return nullptr;
    e.lines = static_cast<int>(lines);
    hf->index.push_back(std::move(e));
    hf->f = std::move(f);
    return hf;
}

bool readable(const std::string& path) {
    return open_regular(path) != nullptr;
}

} // namespace

// After HelpOpen the history has at least one visit, and HelpBack and HelpForgetOldest keep it so;
// current() and the direct uses of history.back() rely on that. lines and loaded belong to the
// last visit.
struct HelpHandle {
    const char* tag = kHelpTag;
    HelpLookup lookup = nullptr;
    std::vector<std::unique_ptr<HelpFile>> files; // in the order they were opened
    std::vector<Visit> history;
    std::vector<std::string> lines;
    bool loaded = false;
};

namespace {

bool valid(const HelpHandle* h) {
    return h != nullptr && h->tag == kHelpTag;
}

std::string looked_up(const HelpHandle* h, std::string_view name) {
    return h->lookup ? h->lookup(name) : std::string(name);
}

// The path a link's file name stands for, "" when it cannot be had.
std::string resolve(const HelpHandle* h, const std::string& name) {
    // A name such as "$HELP:more.txt" is searched for. With HELP set to "/a;/b" the order is the
    // looked-up name, /a/more.txt, /b/more.txt; the first readable one wins.
    if (name.empty() || name[0] != '$') return looked_up(h, name);
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos || name.size() >= 256) return {};
    const std::string var = name.substr(1, colon - 1);
    const std::string file = name.substr(colon + 1);
    const char* value = var.empty() ? nullptr : std::getenv(var.c_str());
    // An unset variable fails the link at once, even if the lookup alone would have found the
    // file.
    if (!value || std::string_view(value).size() + file.size() >= 256) return {};
    std::string first = looked_up(h, file);
    if (readable(first)) return first;
    // DOS lists directories with ';', this platform with ':'; either separates here.
    std::string_view rest(value);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of(";:");
        const std::string_view dir = rest.substr(0, end);
        // An empty part, as in "/a::/b", is skipped and doesn't stand for the current directory.
        if (!dir.empty()) {
            std::string path(dir);
            if (path.back() != '/') path += '/';
            path += file;
            if (readable(path)) return path;
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

// Names must match exactly, and of equal names in one index the first wins. A plain file answers
// to the empty name alone.
int find_topic(const HelpFile& f, const std::string& name) {
    if (f.plain) return name.empty() ? 0 : -1;
    for (std::size_t i = 0; i < f.index.size(); ++i)
        if (f.index[i].name == name) return static_cast<int>(i);
    return -1;
}

// Call it after the visit has left the history: the last use closes and frees the file, and a
// remaining Visit would point to nothing.
void release(HelpHandle* h, HelpFile* file) {
    if (--file->uses > 0) return;
    auto it = std::find_if(h->files.begin(), h->files.end(),
                           [file](const std::unique_ptr<HelpFile>& p) { return p.get() == file; });
    if (it != h->files.end()) h->files.erase(it);
}

const Entry* current(const HelpHandle* h) {
    if (h->history.empty()) return nullptr;
    const Visit& v = h->history.back();
    return &v.file->index[static_cast<std::size_t>(v.topic)];
}

// A link target's text between its two bytes 7; false when it is no usable target.
bool parse_target(std::string_view t, std::string* file, std::string* topic) {
    // "a.hlp!Start" gives file and topic, "Start" a topic to look for in the open files,
    // "readme.txt!" a file shown as plain text. A lone "!" names nothing and is refused.
    const std::size_t bang = t.find('!');
    std::string_view f = bang == std::string_view::npos ? std::string_view() : t.substr(0, bang);
    std::string_view n = bang == std::string_view::npos ? t : t.substr(bang + 1);
    if (f.size() > kHelpFileNameMax || n.size() > kHelpNameMax) return false;
    if (f.empty() && n.empty()) return false;
    file->assign(f);
    topic->assign(n);
    return true;
}

// Walks a line as the renderer does: cell(col, ch, style) for every visible cell, and the links
// in order when links is not null.
template <class Cell> void walk_line(const std::string& s, Cell&& cell, std::vector<HelpLink>* links) {
    // Control bytes and targets take no column. In "See ", 6, "here", 7, "Start", 7 the mark is
    // set at column 4 and the first 7 comes at column 8, so the link covers columns 4 to 7.
    int style = 0, col = 0;
    int mark = -1;       // column after the last 6, -1 for none
    int floor = 0;       // a link's text never reaches back over the previous target
    int word = -1;       // first column of the last word
    int last_solid = -1; // last visible non-blank column
    bool in_blank = true;
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        switch (b) {
        case 3:
        case 4:
        case 5: {
            // Bytes 3, 4 and 5 switch styles 1, 2 and 3 on; the same byte again goes back to 0,
            // and another one replaces the style without nesting.
            const int st = b - 2;
            style = style == st ? 0 : st;
            continue;
        }
        case 12:
            style = 0;
            continue;
        case 10:
            continue;
        case 6:
            mark = col;
            continue;
        case 7: {
            const std::size_t close = s.find('\x07', i + 1);
            if (close == std::string::npos) return; // an open target hides the rest
            if (links) {
                HelpLink l;
                int first = -1, last = -1;
                if (mark >= 0) {
                    // A marked text is taken whole, blanks included. A 6 directly before the 7
                    // gives last < first and is dropped below.
                    first = mark, last = col - 1;
                } else if (word >= floor && last_solid >= word) {
                    // Without a mark the last word is the link, minus blanks after it: "go Index "
                    // gives columns 3 to 7.
                    first = word, last = last_solid;
                }
                if (first >= floor && last >= first &&
                    parse_target(std::string_view(s).substr(i + 1, close - i - 1), &l.file,
                                 &l.topic)) {
                    l.first = first;
                    l.last = last;
                    links->push_back(std::move(l));
                }
            }
            // Start afresh after a target, accepted or not, so that the next link can't claim text
            // before it and text following directly counts as a new word.
            mark = -1;
            floor = col;
            word = -1;
            in_blank = true;
            // The loop's own increment then steps past the closing 7.
            i = close;
            continue;
        }
        case 9: {
            // To the next multiple of 8, at least one column: from 3 to 8, from 8 to 16.
            const int to = (col / kTabWidth + 1) * kTabWidth;
            while (col < to)
                cell(col++, ' ', style);
            in_blank = true;
            continue;
        }
        default:
            break;
        }
        const int ch = b == 0 ? ' ' : b;
        if (ch == ' ') {
            in_blank = true;
        } else {
            if (in_blank) word = col;
            in_blank = false;
            last_solid = col;
        }
        cell(col++, ch, style);
    }
}

} // namespace

// Takes element 0 of each pair for colour and element 1 otherwise. The low byte is cleared because
// rendering ORs the character into it.
void HelpSetAttributes(const AttrPair attrs[4], int colour) {
    if (!attrs) return;
    const int e = colour ? 0 : 1;
    for (int i = 0; i < 4; ++i)
        g_attrs.cell[i] = static_cast<uint16_t>(attrs[i].cell[e] & 0xFF00);
}

// The name goes through the lookup alone; the "$" form works in links, not here. On failure *out
// is null, unless out itself was null.
int HelpOpen(HelpHandle** out, std::string_view file, HelpLookup lookup) {
    if (!out) return -1;
    *out = nullptr;
    try {
        auto h = std::make_unique<HelpHandle>();
        h->lookup = lookup;
        auto hf = open_indexed(looked_up(h.get(), file));
        if (!hf) return -1;
        hf->uses = 1;
        // Topic 0 exists because open_indexed refuses an index without entries.
        h->history.push_back(Visit{hf.get(), 0});
        h->files.push_back(std::move(hf));
        *out = h.release();
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int HelpClose(HelpHandle** h) {
    if (!h || !valid(*h)) return -1;
    (*h)->tag = nullptr;
    delete *h;
    *h = nullptr;
    return 0;
}

// Finds the target first and changes the handle last, so a failed jump leaves history and loaded
// lines as they were. On success the new topic's lines still have to be loaded.
int HelpGoTo(HelpHandle* h, const HelpLink& link) {
    if (!valid(h)) return -1;
    try {
        HelpFile* file = nullptr;
        int topic = -1;
        std::unique_ptr<HelpFile> opened;
        if (!link.file.empty()) {
            const std::string path = resolve(h, link.file);
            if (path.empty()) return -1;
            // A file without a topic is shown as plain text. One path can be open in both forms at
            // once, so the search compares the form too.
            const bool plain = link.topic.empty();
            for (auto& f : h->files)
                if (f->path == path && f->plain == plain) file = f.get();
            if (!file) {
                opened = plain ? open_plain(path, link.file) : open_indexed(path);
                if (!opened) return -1;
                file = opened.get();
            }
            topic = find_topic(*file, link.topic);
        } else {
            // A bare topic is looked for in the indexed files in the order they were opened, not
            // in the current file first.
            for (auto& f : h->files) {
                if (f->plain) continue;
                topic = find_topic(*f, link.topic);
                if (topic >= 0) {
                    file = f.get();
                    break;
                }
            }
        }
        if (!file || topic < 0) return -1; // a file opened for it goes again with `opened`
        // Reserved beforehand so that adding the visit can't run out of memory after the file has
        // been added, which would leave a file with no uses in the list.
        h->history.reserve(h->history.size() + 1);
        if (opened) h->files.push_back(std::move(opened));
        h->history.push_back(Visit{file, topic});
        ++file->uses;
        h->lines.clear();
        h->loaded = false;
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// The first visit can't be left. The lines are dropped with the visit, so the caller loads them
// again for the topic returned to.
int HelpBack(HelpHandle* h) {
    if (!valid(h) || h->history.size() < 2) return -1;
    HelpFile* file = h->history.back().file;
    h->history.pop_back();
    h->lines.clear();
    h->loaded = false;
    release(h, file);
    return 0;
}

// Keeps the start topic at index 0 and removes the one after it: A, B, C becomes A, C. Three
// visits are needed so that the current one, whose lines may be loaded, isn't removed.
int HelpForgetOldest(HelpHandle* h) {
    if (!valid(h) || h->history.size() < 3) return -1;
    HelpFile* file = h->history[1].file;
    h->history.erase(h->history.begin() + 1);
    release(h, file);
    return 0;
}

// Collects the lines in a local list and hands them over at the end; a failure leaves the handle's
// earlier lines in place.
int HelpLoadLines(HelpHandle* h) {
    if (!valid(h)) return -1;
    const Visit& v = h->history.back();
    const Entry& e = v.file->index[static_cast<std::size_t>(v.topic)];
    std::FILE* f = v.file->f.get();
    try {
        std::vector<std::string> lines;
        // A topic over 4096 lines grows as it is read instead of reserving by its stated count.
        lines.reserve(static_cast<std::size_t>(std::min(e.lines, 4096)));
        if (std::fseek(f, e.offset, SEEK_SET) != 0) return -1;
        std::string line;
        for (int i = 0; i < e.lines; ++i) {
            // A file that ends before the promised number of lines is an error, not a shorter
            // topic.
            if (!read_line(f, &line, kHelpLineMax)) return -1;
            lines.push_back(line);
        }
        // An error in the middle of a line still yields that line, so it shows up only here.
        // Clearing it keeps it from failing the next load.
        if (std::ferror(f)) {
            std::clearerr(f);
            return -1;
        }
        h->lines = std::move(lines);
        h->loaded = true;
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int HelpUnloadLines(HelpHandle* h) {
    if (!valid(h)) return -1;
    // Swapping with an empty list gives the memory back, which clear() need not do.
    std::vector<std::string>().swap(h->lines);
    h->loaded = false;
    return 0;
}

// Comes from the index, so it works before the lines are loaded.
int HelpLineCount(HelpHandle* h, int* out) {
    if (!valid(h) || !out) return -1;
    *out = current(h)->lines;
    return 0;
}

int HelpTitle(HelpHandle* h, std::string* out) {
    if (!valid(h) || !out) return -1;
    try {
        *out = current(h)->title;
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 0;
}

int HelpLineWidth(HelpHandle* h, int* out) {
    if (!valid(h) || !out) return -1;
    *out = h->history.back().file->width;
    return 0;
}

int HelpRenderLine(HelpHandle* h, int line, uint16_t* cells, int n) {
    if (!valid(h) || !cells || n < 0 || !h->loaded || line < 0 ||
        line >= static_cast<int>(h->lines.size()))
        return -1;
    const int width = std::min(n, h->history.back().file->width);
    // All n cells are filled, also those beyond the file's width, so the caller gets no leftovers.
    for (int i = 0; i < n; ++i)
        cells[i] = static_cast<uint16_t>(g_attrs.cell[0] | ' ');
    walk_line(
        h->lines[static_cast<std::size_t>(line)],
        [&](int col, int ch, int style) {
            // Text past the width is walked but not stored.
            if (col < width) cells[col] = static_cast<uint16_t>(g_attrs.cell[style] | ch);
        },
        nullptr);
    return 0;
}

// Direction 0 asks for the link under the column, positive for the next, negative for the
// previous. Finding none is no error: the result is 0 and *out stays a default HelpLink.
int HelpFindLink(HelpHandle* h, int line, int column, int direction, HelpLink* out) {
    if (!valid(h) || !out || !h->loaded) return -1;
    *out = HelpLink{};
    const int count = static_cast<int>(h->lines.size());
    if (line < 0 || line >= count) return 0;
    auto ignore = [](int, int, int) {};
    try {
        std::vector<HelpLink> links;
        auto links_of = [&](int l) {
            links.clear();
            walk_line(h->lines[static_cast<std::size_t>(l)], ignore, &links);
        };
        auto take = [&](int l, const HelpLink& k) {
            *out = k;
            out->line = l;
        };
        links_of(line);
        if (direction == 0) {
            for (const HelpLink& k : links)
                if (column >= k.first && column <= k.last) return take(line, k), 0;
            return 0;
        }
        if (direction > 0) {
            // Strictly greater, so passing a found link's first column moves on to the next one,
            // and column -1 includes a link at column 0.
            for (const HelpLink& k : links)
                if (k.first > column) return take(line, k), 0;
            for (int l = line + 1; l < count; ++l) {
                links_of(l);
                if (!links.empty()) return take(l, links.front()), 0;
            }
            return 0;
        }
        // Walks from the right to get the nearest earlier link: with links at 2 and 10 and column
        // 10 it takes the one at 2.
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            if (it->first < column) return take(line, *it), 0;
        for (int l = line - 1; l >= 0; --l) {
            links_of(l);
            if (!links.empty()) return take(l, links.back()), 0;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

// Lists files in the order they were opened; a name found in two files appears twice.
int HelpTopicNames(HelpHandle* h, std::vector<std::string>* out) {
    if (!valid(h) || !out) return -1;
    out->clear();
    for (const auto& f : h->files)
        if (!f->plain)
            for (const Entry& e : f->index)
                out->push_back(e.name);
    return 0;
}

int HelpOpenFiles(HelpHandle* h) {
    return valid(h) ? static_cast<int>(h->files.size()) : -1;
}

// Counts the start topic too, so a newly opened handle gives 1.
int HelpHistorySize(HelpHandle* h) {
    return valid(h) ? static_cast<int>(h->history.size()) : -1;
}
