#include <csignal>
#include <string>
#include <vector>

#include "cli/cli.h"

int main(int argc, char** argv) {
    // A closed reader of standard output ends the tool quietly, with success.
    std::signal(SIGPIPE, SIG_IGN);
    return vlmk::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc));
}
