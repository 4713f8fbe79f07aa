// Temporary files the tool makes (the port's settings file, a trace for the clock, an export
// before it is complete): removed when they go out of scope, at exit, and on an interrupt.
#pragma once

#include <string>

namespace qvx_tool {

class TemporaryFile {
  public:
    // A new empty file beside `near` (a path in the directory wanted) or, with near empty, in
    // the temporary directory. Throws Failure when it cannot be made.
    TemporaryFile(const std::string &stem, const std::string &suffix, const std::string &near = "");
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile &) = delete;
    TemporaryFile &operator=(const TemporaryFile &) = delete;

    const std::string &path() const { return path_; }
    // Renames the file over `target`: it is no longer temporary. Throws Failure when the
    // rename fails (the file is then removed as usual).
    void commit(const std::string &target);

  private:
    std::string path_;
    int slot_ = -1;
};

} // namespace qvx_tool
