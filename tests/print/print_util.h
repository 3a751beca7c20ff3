// Helpers of the print tests: a fresh working directory with the installed prologue, reports of
// numbered lines, the pages of a text print, and ghostscript.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Makes a fresh empty working directory for the test (and goes back on destruction).
class PrintDir {
  public:
    PrintDir();
    ~PrintDir();
    PrintDir(const PrintDir&) = delete;
    PrintDir& operator=(const PrintDir&) = delete;
    std::filesystem::path path;
    // Copies the program's data/Header.ps into the working directory.
    void InstallPrologue() const;

  private:
    std::filesystem::path before_;
};

// "Zeile 1" ... "Zeile n".
std::vector<std::string> NumberedLines(int n);

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& bytes);

// A text print cut into its pages: each page's text without its closing form feed. A print
// that does not end with a form feed gets a last page with what follows the last one.
std::vector<std::string> TextPages(const std::string& print);
// The report lines of a text page (behind the header and the empty line), CR LF removed.
std::vector<std::string> PageLines(const std::string& page);

// The prologue as it is installed.
std::string InstalledPrologue();

// Whether ghostscript is on this machine.
bool HaveGhostscript();
// Runs ghostscript over a PostScript file with the given device and output file; its exit
// status, and its messages in *messages.
int Ghostscript(const std::filesystem::path& ps, const std::string& device,
                const std::filesystem::path& out, std::string* messages,
                const std::string& extra = "");
