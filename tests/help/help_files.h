// Small help files for the tests, written in the help file's own format.
#pragma once

#include <string>
#include <vector>

struct TopicText {
    std::string name;  // code page 850
    std::string title;
    std::vector<std::string> lines; // with their control bytes
};

// The bytes of an indexed help file holding the topics in this order.
std::string HelpFileBytes(int width, const std::vector<TopicText>& topics);
// Writes bytes to path (replacing it).
void WriteBytes(const std::string& path, const std::string& bytes);
// A topic of n lines "Zeile 1" ... "Zeile n".
TopicText NumberedTopic(const std::string& name, const std::string& title, int n);
