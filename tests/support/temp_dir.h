// The one temporary-directory helper of the tests: a fresh directory that is removed with
// everything in it (also files made read-only by a test) when the helper goes, and optionally
// the working directory while it lives.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
  public:
    // A new directory under $TMPDIR (or /tmp) whose name begins with "gartling-<tag>-".
    explicit TempDir(const std::string& tag = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Removes everything inside, keeping the directory.
    void Empty() const;

  private:
    std::string path_;
};

// Makes `dir` the working directory until it goes; then the one before again.
class WorkingDir {
  public:
    explicit WorkingDir(const std::filesystem::path& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

  private:
    std::filesystem::path before_;
};
