// vellumark-cli-docs: writes what the build makes from the option table.
//
//     vellumark-cli-docs man TEMPLATE OUTPUT   the manual page (option_docs.h)
//     vellumark-cli-docs bash|zsh|fish OUTPUT  a completion script
//
// Exit status 0, or 2 with a message for a wrong command line or a file
// that cannot be read or written.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "cli/option_docs.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text;
    std::string output;
    if (what == "man" && argc == 4) {
        std::ifstream in(argv[2], std::ios::binary);
        std::ostringstream page;
        page << in.rdbuf();
        if (!in) {
            std::cerr << "vellumark-cli-docs: cannot read " << argv[2] << "\n";
            return 2;
        }
        text = vlmk::ManualPage(page.str(), VLMK_VERSION);
        output = argv[3];
    } else if ((what == "bash" || what == "zsh" || what == "fish") && argc == 3) {
        text = what == "bash"  ? vlmk::BashCompletion()
               : what == "zsh" ? vlmk::ZshCompletion()
                               : vlmk::FishCompletion();
        output = argv[2];
    } else {
        std::cerr << "usage: vellumark-cli-docs man TEMPLATE OUTPUT | bash|zsh|fish OUTPUT\n";
        return 2;
    }
    if (!writeFile(output, text)) {
        std::cerr << "vellumark-cli-docs: cannot write " << output << "\n";
        return 2;
    }
    return 0;
}
