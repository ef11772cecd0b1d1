// Hands an address or a folder to the desktop (the browser, the file
// manager). Never builds or runs a command line.
#pragma once

#include <string>

namespace vlmk {

class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Opens a web address in the default browser; false when the desktop
    // refused it.
    virtual bool openAddress(const std::string& address) = 0;
    // Shows a folder in the file manager; false when the desktop refused it.
    virtual bool openFolder(const std::string& path) = 0;
};

}  // namespace vlmk
