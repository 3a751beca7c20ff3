/*
 * Builds help files in memory as a fixed-width index followed by the topics' lines.
 */
#include "help_files.h"

#include <cstdio>
#include <fstream>

namespace {
// Gives 11 bytes for values of up to ten digits, which the offset sums below rely on.
std::string Number(long v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%10ld\n", v);
    return buf;
}
} // namespace

std::string HelpFileBytes(int width, const std::vector<TopicText>& topics) {
    // Offsets count from the start of the file, so the index size must be known first: 22 for two
    // numbers, then name, title, two line ends and 33 for three numbers. One topic "a", "A" gives
    // 59.
    long offset = 22;
    for (const TopicText& t : topics)
        offset += static_cast<long>(t.name.size() + t.title.size() + 2 + 33);
    std::string index = Number(width) + Number(static_cast<long>(topics.size()));
    std::string texts;
    for (const TopicText& t : topics) {
        std::string text;
        for (const std::string& l : t.lines)
            text += l + "\n";
        index += t.name + "\n" + t.title + "\n" + Number(offset + static_cast<long>(texts.size())) +
                 Number(0) + Number(static_cast<long>(t.lines.size()));
        texts += text;
    }
    return index + texts;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TopicText NumberedTopic(const std::string& name, const std::string& title, int n) {
    TopicText t{name, title, {}};
    for (int i = 1; i <= n; ++i)
        t.lines.push_back("Zeile " + std::to_string(i));
    return t;
}
