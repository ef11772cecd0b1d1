/*
 * Changes process-wide state for a scope, the environment and the current folder, and puts it back
 * in each destructor; also builds the string of all non-NUL bytes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "support/test_support.h"

namespace vlmk::test {

std::string allBytes() {
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
    return bytes;
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
    // previous_ is set only when the variable exists, so one that held an empty value is restored
    // empty, not unset.
    if (const char* old = std::getenv(name)) previous_ = old;
    setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

ScopedCurrentFolder::ScopedCurrentFolder(const std::string& folder)
    : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (saved_ < 0) throw std::runtime_error("cannot open the current folder");
    if (chdir(folder.c_str()) != 0) {
        // A throwing constructor runs no destructor, so the descriptor is closed here.
        close(saved_);
        throw std::runtime_error("cannot enter " + folder);
    }
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    if (fchdir(saved_) != 0) std::abort();  // every later test would run elsewhere
    close(saved_);
}

}  // namespace vlmk::test
