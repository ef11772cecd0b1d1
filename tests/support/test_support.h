// Helpers shared by the test suites: scratch folders, files, and a loopback
// HTTP server.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vlmk::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(std::string_view name) const;

private:
    std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
// Writes a file, creating the folders on its path first.
void writeFileAt(const std::string& path, std::string_view bytes);
std::string readFile(const std::string& path);
// Names of the entries of a folder ("." and ".." left out), sorted.
std::vector<std::string> listFolder(const std::string& path);

// A graph of links below the existing folder `top`: `levels` times
// "mkdir a; ln -s a b; cd a" (2^levels paths lead to the deepest folder),
// with a file "N.htm" in the folder of each level N, the top's (0)
// included. Returns those files' paths through the real folders, top down.
std::vector<std::string> makeLinkLadder(const std::string& top, int levels);

// tests/support/http_server.py, started on 127.0.0.1 on a free port and
// stopped when the object goes. Routes are listed in the script.
class LoopbackServer {
public:
    explicit LoopbackServer(std::string_view extraArguments = "");
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" + path
    std::string url(std::string_view path) const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace vlmk::test
