// The start tags the HTML tokenizer (src/html/tokenizer.h) finds in a
// document, as text that html5lib_tokens.py writes the same way for html5lib:
// one line a start tag, its name ("svg:" or "math:" before a foreign
// element's), then a tab and "name=value" for each attribute in the order
// written, a repeated name dropped after its first. Backslash and ASCII
// controls in names and values are escaped (\\, \t, \n, \r, \xHH). The
// document is UTF-8, a byte that is no part of a character read as U+FFFD.
//
//     html_tokens [--scripting-off] FILE...   prints the tokens of each file
//     html_tokens --batch                      reads documents from standard
//         input, each "LENGTH SCRIPTING\n" then LENGTH bytes (SCRIPTING 1 or
//         0), and writes the tokens of each as "LENGTH\n" then LENGTH bytes
//     html_tokens --check FOLDER...            compares the tokens of every
//         NAME.html with NAME.tokens beside it, fed at once and in small
//         blocks; a .tokens file that begins with a line "# scripting off"
//         is of the tokenizer without scripting, and lines beginning with
//         "#" are comments. Fails on any difference, or when there is no
//         case.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "html/decoder.h"
#include "html/tokenizer.h"

namespace {

using vlmk::html::Tokenizer;

void appendEscaped(std::string_view text, std::string& out) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 15]);
        } else {
            out.push_back(c);
        }
    }
}

class Lines : public vlmk::html::TagSink {
public:
    void startTag(const vlmk::html::StartTag& tag) override {
        if (tag.ns == vlmk::html::Namespace::Svg) text += "svg:";
        if (tag.ns == vlmk::html::Namespace::MathMl) text += "math:";
        appendEscaped(tag.name, text);
        for (const vlmk::html::Attribute& attribute : tag.attributes) {
            text.push_back('\t');
            appendEscaped(attribute.name, text);
            text.push_back('=');
            appendEscaped(attribute.value, text);
        }
        text.push_back('\n');
    }
    std::string text;
};

// The tokens of `document`, fed in blocks of `block` bytes (0: at once).
std::string tokens(std::string_view document, bool scripting, std::size_t block = 0) {
    std::string text;
    vlmk::html::Decoder decoder(vlmk::html::Encoding::Utf8);
    decoder.decode(document, text);
    decoder.finish(text);
    Lines lines;
    Tokenizer tokenizer(lines, {.scripting = scripting, .everyTag = true, .everyAttribute = true});
    tokenizer.keepLines(false);
    const std::string_view all(text);
    const std::size_t step = block == 0 ? std::max<std::size_t>(all.size(), 1) : block;
    for (std::size_t at = 0; at < all.size(); at += step) tokenizer.feed(all.substr(at, step));
    tokenizer.finish();
    return std::move(lines.text);
}

bool readFile(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int batch() {
    std::string header;
    while (std::getline(std::cin, header)) {
        std::size_t length = 0;
        int scripting = 1;
        if (std::sscanf(header.c_str(), "%zu %d", &length, &scripting) != 2) return 2;
        std::string document(length, '\0');
        if (!std::cin.read(document.data(), static_cast<std::streamsize>(length))) return 2;
        const std::string text = tokens(document, scripting != 0);
        std::cout << text.size() << '\n' << text << std::flush;
    }
    return 0;
}

int check(int argc, char** argv) {
    std::size_t cases = 0;
    std::size_t failures = 0;
    for (int i = 2; i < argc; ++i) {
        std::vector<std::filesystem::path> inputs;
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            if (entry.path().extension() == ".html") inputs.push_back(entry.path());
        }
        std::sort(inputs.begin(), inputs.end());
        for (const std::filesystem::path& input : inputs) {
            std::filesystem::path expectedPath = input;
            expectedPath.replace_extension(".tokens");
            std::string document;
            std::string expected;
            if (!readFile(input, document) || !readFile(expectedPath, expected)) {
                std::printf("%s: no %s beside it\n", input.c_str(), expectedPath.c_str());
                ++failures;
                continue;
            }
            ++cases;
            const bool scripting = !expected.starts_with("# scripting off\n");
            std::string lines;
            for (std::size_t at = 0; at < expected.size();) {
                std::size_t end = expected.find('\n', at);
                end = end == std::string::npos ? expected.size() : end + 1;
                if (expected[at] != '#') lines.append(expected, at, end - at);
                at = end;
            }
            for (const std::size_t block : {0, 1, 2, 3, 7, 64}) {
                const std::string found = tokens(document, scripting, block);
                if (found != lines) {
                    std::printf("%s (blocks of %zu bytes):\n--- expected\n%s--- found\n%s",
                                input.c_str(), block, lines.c_str(), found.c_str());
                    ++failures;
                    break;
                }
            }
        }
    }
    std::printf("%zu cases, %zu failures\n", cases, failures);
    return failures == 0 && cases > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string_view(argv[1]) == "--batch") return batch();
    if (argc >= 3 && std::string_view(argv[1]) == "--check") return check(argc, argv);
    bool scripting = true;
    int first = 1;
    if (argc >= 2 && std::string_view(argv[1]) == "--scripting-off") {
        scripting = false;
        first = 2;
    }
    if (first >= argc) {
        std::fprintf(
            stderr, "usage: html_tokens [--scripting-off] FILE... | --batch | --check FOLDER...\n");
        return 2;
    }
    int status = 0;
    for (int i = first; i < argc; ++i) {
        std::string document;
        if (!readFile(argv[i], document)) {
            std::fprintf(stderr, "html_tokens: cannot read %s\n", argv[i]);
            status = 1;
            continue;
        }
        std::fputs(tokens(document, scripting).c_str(), stdout);
    }
    return status;
}
