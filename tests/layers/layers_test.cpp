// The layers of the source tree, read from its #include lines: a file
// includes files of its own folder and of the layers below it, never one
// beside it or above it; Qt only in the window; a folder's detail/ only from
// within that folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace vlmk {
namespace {

namespace fs = std::filesystem;

// Every folder of src/ and its layer, bottom up: UTF-8; addresses, and the
// system; the HTML reader and the WARC reader; the extraction engine; what
// the commands stand on (their hosts' interfaces, the settings file's text,
// the folder walk);
// the commands and the window's logic; the two front ends. A folder may
// include the folders of lower layers; two folders of one layer know
// nothing of each other.
const std::map<std::string, int>& layers() {
    static const std::map<std::string, int> layers = {
        {"unicode", 0}, {"url", 1},     {"platform", 1},     {"html", 2}, {"warc", 2},
        {"engine", 3},  {"host", 4},    {"settings", 4},     {"walk", 4}, {"inputs", 5},
        {"results", 5}, {"samples", 5}, {"window_logic", 5}, {"app", 6},  {"cli", 6},
    };
    return layers;
}

struct Include {
    std::string file;  // from src/
    int line;
    std::string target;
    bool angled;
};

std::vector<Include> includesUnder(const fs::path& src) {
    static const std::regex include(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() ||
            (extension != ".h" && extension != ".cpp" && extension != ".inc")) {
            continue;
        }
        std::ifstream in(entry.path());
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            std::smatch match;
            if (std::regex_search(text, match, include)) {
                found.push_back(
                    {fs::relative(entry.path(), src).string(), number, match[2], match[1] == "<"});
            }
        }
    }
    return found;
}

// The first folder of `path` ("engine" of "engine/detail/x.h").
std::string topFolder(const std::string& path) { return path.substr(0, path.find('/')); }

// What is wrong with `include`, or nothing.
std::string fault(const Include& include) {
    const std::string from = topFolder(include.file);
    if (include.angled) {
        const bool qt = include.target.starts_with('Q');
        return qt && from != "app" ? "Qt outside the window" : "";
    }
    const std::string to = topFolder(include.target);
    const auto target = layers().find(to);
    if (to == include.target || target == layers().end()) return "";  // not a folder of src/
    const std::size_t detail = include.target.find("/detail/");
    if (detail != std::string::npos && from != to) return "another folder's detail/";
    if (from == to) return "";
    const int own = layers().at(from);
    if (target->second > own) return "a folder above " + from;
    if (target->second == own) return "a folder beside " + from;
    return "";
}

TEST(Layers, IncludesPointDown) {
    const fs::path src = fs::path(VLMK_SOURCE_DIR) / "src";
    for (const auto& entry : fs::directory_iterator(src)) {
        if (!entry.is_directory()) continue;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(layers().contains(name)) << "src/" << name << " has no layer";
    }
    const std::vector<Include> includes = includesUnder(src);
    ASSERT_FALSE(includes.empty());
    for (const Include& include : includes) {
        if (!layers().contains(topFolder(include.file))) continue;  // reported above
        const std::string why = fault(include);
        EXPECT_EQ(why, "") << "src/" << include.file << ":" << include.line << " includes "
                           << include.target;
    }
}

// The rule itself, on includes made up for it.
TEST(Layers, TheRuleTellsDownFromUpAndBeside) {
    struct Case {
        const char* file;
        const char* target;
        bool angled;
        const char* fault;
    };
    const Case cases[] = {
        {"engine/scanner.cpp", "engine/scanner.h", false, ""},
        {"engine/scanner.cpp", "platform/failure.h", false, ""},
        {"engine/scanner.cpp", "unicode/utf8.h", false, ""},
        {"cli/cli.cpp", "walk/folder_walk.h", false, ""},
        {"engine/extraction.cpp", "engine/detail/job.h", false, ""},
        {"engine/detail/job.h", "platform/download.h", false, ""},
        {"html/links.cpp", "generated.inc", false, ""},
        {"platform/download.cpp", "curl/curl.h", true, ""},
        {"app/form1.cpp", "QWidget", true, ""},
        {"engine/scanner.cpp", "host/dialogs.h", false, "a folder above engine"},
        {"platform/tempfile.cpp", "engine/report.h", false, "a folder above platform"},
        {"url/url.cpp", "platform/failure.h", false, "a folder beside url"},
        {"inputs/add_files.cpp", "results/list_text.h", false, "a folder beside inputs"},
        {"cli/cli.cpp", "app/form1.h", false, "a folder beside cli"},
        {"app/form1.cpp", "cli/cli.h", false, "a folder beside app"},
        {"cli/cli.cpp", "engine/detail/job.h", false, "another folder's detail/"},
        {"results/copy_list.cpp", "QClipboard", true, "Qt outside the window"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fault({c.file, 1, c.target, c.angled}), c.fault) << c.file << " " << c.target;
    }
}

}  // namespace
}  // namespace vlmk
