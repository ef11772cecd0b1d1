#include "cli/arguments.h"

#include <charconv>

#include "platform/result_file.h"

namespace vlmk {

const std::string_view kUsage =
    "usage: vellumark-cli [--href|--no-href] [--src|--no-src] [-l FILE] [-j N]\n"
    "                     [--timeout SECONDS] [-o FILE] [--csv FILE] [-0] [--files]\n"
    "                     [--with-source] [--json] [--unique]\n"
    "                     [--resolve browser|plain] [ENTRY...]\n"
    "\n"
    "Prints the links of every ENTRY (a local file or a web address), one per line.\n"
    "A folder stands for every *.htm* file of its tree (breadth first, names\n"
    "beginning with ~ and hidden writable files left out).\n"
    "  --href, --no-href   collect href values (default on)\n"
    "  --src, --no-src     collect src values (default off)\n"
    "  -l FILE             read entries from FILE, one per line (- for standard input)\n"
    "  -j N                downloads in flight (default 4)\n"
    "  --timeout SECONDS   connecting, or a download that stalls, fails after this\n"
    "                      long (default 60)\n"
    "  -o FILE             write the results text file (CR LF line ends) instead\n"
    "  --csv FILE          write the comma-delimited results file instead\n"
    "  -0                  end each row with a NUL byte instead of a line feed\n"
    "  --files             print the entries that would be read, one per line (with\n"
    "                      -0: NUL-terminated), without reading them\n"
    "  --with-source       put each row's document and a tab before it\n"
    "  --json              print JSON Lines: {document, kind, value, link} for each\n"
    "                      row, {document, status, error} for an entry not read\n"
    "  --unique            print each row (each link) the first time only\n"
    "  --resolve browser   rows are the absolute addresses a browser follows\n"
    "  --resolve plain     rows follow the window's rules (default)\n"
    "-0, --with-source, --json and --unique change standard output only: not\n"
    "with -o or --csv. -o and --csv are each given once at most.\n"
    "Examples:\n"
    "  vellumark-cli --with-source site/ | awk -F'\\t' '{print $1}' | uniq -c\n"
    "  vellumark-cli --json -l urls.txt | jq -r 'select(.status) | .document'\n"
    "  vellumark-cli --unique --src site/ | sort > assets.txt\n"
    "  vellumark-cli --resolve browser -0 page.html | xargs -0 -n 50 echo\n"
    "Exit status: 0 every entry was read, 1 some entry or folder failed, 2 usage\n"
    "error.\n";

namespace {

long parseNumber(std::string_view option, std::string_view text, long low, long high) {
    long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError{std::string(option) + ": invalid number '" + std::string(text) + "'"};
    }
    return value;
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& arguments) {
    Options options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            // An empty entry names no document.
            if (!argument.empty()) options.inputs.push_back({EntryInput::Kind::Entry, argument});
            continue;
        }
        std::string name = argument;
        std::optional<std::string> inlineValue;
        if (argument.starts_with("--")) {
            std::size_t eq = argument.find('=');
            if (eq != std::string::npos) {
                name = argument.substr(0, eq);
                inlineValue = argument.substr(eq + 1);
            }
        } else if (argument.size() > 2 &&
                   (argument[1] == 'l' || argument[1] == 'j' || argument[1] == 'o')) {
            name = argument.substr(0, 2);
            inlineValue = argument.substr(2);
        }
        auto value = [&]() -> std::string {
            if (inlineValue) return *inlineValue;
            if (i + 1 >= arguments.size()) throw UsageError{name + " needs a value"};
            return arguments[++i];
        };
        auto flag = [&] {
            if (inlineValue) throw UsageError{name + " takes no value"};
        };
        if (name == "--") {
            flag();
            optionsEnded = true;
        } else if (name == "--href") {
            flag();
            options.href = true;
        } else if (name == "--no-href") {
            flag();
            options.href = false;
        } else if (name == "--src") {
            flag();
            options.src = true;
        } else if (name == "--no-src") {
            flag();
            options.src = false;
        } else if (name == "-0") {
            flag();
            options.nulEnds = true;
        } else if (name == "--files") {
            flag();
            options.listOnly = true;
        } else if (name == "--with-source") {
            flag();
            options.withSource = true;
        } else if (name == "--json") {
            flag();
            options.json = true;
        } else if (name == "--unique") {
            flag();
            options.unique = true;
        } else if (name == "--resolve") {
            const std::string rule = value();
            if (rule != "browser" && rule != "plain") {
                throw UsageError{"--resolve: 'browser' or 'plain', not '" + rule + "'"};
            }
            options.resolveBrowser = rule == "browser";
        } else if (name == "-l") {
            options.inputs.push_back({EntryInput::Kind::List, value()});
        } else if (name == "-j") {
            options.jobs = static_cast<int>(parseNumber(name, value(), 1, 256));
        } else if (name == "--timeout") {
            options.timeout = parseNumber(name, value(), 1, 86400);
        } else if (name == "-o" || name == "--csv") {
            std::optional<std::string>& file = name == "-o" ? options.textFile : options.csvFile;
            if (file) throw UsageError{name + " given twice"};
            file = value();
        } else if (name == "-h" || name == "--help") {
            throw UsageError{{}, /*help=*/true};
        } else {
            throw UsageError{"unknown option " + name};
        }
    }
    if ((options.textFile || options.csvFile) && options.nulEnds) {
        throw UsageError{"-0 ends the rows of standard output only: not with -o or --csv"};
    }
    if ((options.textFile || options.csvFile) &&
        (options.withSource || options.json || options.unique)) {
        throw UsageError{std::string(options.json ? "--json" : options.withSource ? "--with-source"
                                                                                 : "--unique") +
                         " changes standard output only: not with -o or --csv"};
    }
    // Two writers of one file: one would lose the other's rows, or mix them.
    if (options.textFile && options.csvFile &&
        SameRegularResultFile(*options.textFile, *options.csvFile)) {
        throw UsageError{"-o and --csv name the same file"};
    }
    return options;
}

}  // namespace vlmk
