/*
 * Holds the static table of every command-line option and of the sections grouping them, read
 * through OptionTable and OptionGroups, as option_docs.cpp does for --help, the manual and the
 * completions. Each OptionSpec carries its spellings, value kind with bounds or choices, section,
 * texts in the markup option_docs converts, flags for synopsis, repetition and single use, and an
 * apply callback that writes the parsed value into use.options. Table order is synopsis order, the
 * order within a section, and completion order. --help and --version act by throwing a UsageError
 * flagged for help or version.
 */
#include "cli/option_table.h"

#include <array>

namespace vlmk {
namespace {

// Listed in this order by the completions and the manual; these strings are what the apply
// functions compare values against.
constexpr std::array<std::string_view, 2> kRulesChoices{"browser", "window"};
// The choices of --resolve: its apply maps "browser" to the browser rules and any other value, so
// "plain", to the window rules.
constexpr std::array<std::string_view, 2> kResolveChoices{"browser", "plain"};

// An attribute name as the tokenizer writes it: ASCII letters in lower case,
// and none of what ends a name in a tag.
std::string attributeName(std::string_view spelled, std::string_view name) {
    std::string lower;
    for (char c : name) {
        // Refused are whitespace (space, tab, LF, CR, FF), /, >, =, NUL, both quotes and <, the
        // characters listed here as ending a name in a tag.
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>' ||
            c == '=' || c == '\0' || c == '"' || c == '\'' || c == '<') {
            throw UsageError{std::string(spelled) + ": '" + std::string(name) +
                             "' is not an attribute name"};
        }
        // Adding 32 maps A to Z onto a to z in ASCII; every other byte, non-ASCII ones included,
        // is kept as it is.
        lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    // The empty check follows the loop, so an empty value gets its own message, "--attr needs an
    // attribute name".
    if (lower.empty()) throw UsageError{std::string(spelled) + " needs an attribute name"};
    return lower;
}

// Upper bound of -j; the texts of --jobs spell it out as 256, so changing it means changing them
// as well.
constexpr long kMaxJobs = 256;
// Upper bound of --timeout, in seconds; its texts spell it out as 86400 as well.
constexpr long kMaxTimeout = 86400;

// The order here is the order of sections in --help and in the manual's OPTIONS; each option finds
// its section through its group field, and the array's size must equal the number of entries. Only
// the Scripts section has a note: it is printed after that section's options, stripped of markup
// for --help and converted to roff for the manual.
constexpr std::array<OptionGroupInfo, 6> kGroups{{
    {OptionGroup::Links, "Links", ""},
    {OptionGroup::Entries, "Entries", ""},
    {OptionGroup::Downloads, "Downloads", ""},
    {OptionGroup::Results, "Results", ""},
    {OptionGroup::Scripts, "Output for scripts",
     "These change standard output only: with `-o` or `--csv` they are a usage error. "
     "`-0` ends each of their lines with a NUL byte."},
    {OptionGroup::Information, "Information", ""},
}};

// Designated initializers must follow OptionSpec's member order, and members not named take their
// defaults. An apply reads what its kind gives: use.value for text, file and choice values,
// use.number for numbers, use.negated for a negation spelling. Texts use the markup of
// option_docs: backquotes for code, asterisks for names, a blank line between paragraphs, four
// leading spaces for a display line. Short names here are l, j, o, 0, h and V; the bash script
// builds its cluster test from them.
const std::array kOptions{
    OptionSpec{
        .longName = "href",
        .negation = "no-href",
        .negationSummary = "do not collect href values",
        .group = OptionGroup::Links,
        .summary = "collect href values (default on)",
        .details = "Collect the values of `href` attributes, or do not (default: collect "
                   "them).",
        .apply = [](const OptionUse& use) { use.options.href = !use.negated; },
    },
    OptionSpec{
        .longName = "src",
        .negation = "no-src",
        .negationSummary = "do not collect src values (the default)",
        .group = OptionGroup::Links,
        .summary = "collect src values (default off)",
        .details = "Collect the values of `src` attributes, or do not (default: do not).",
        .apply = [](const OptionUse& use) { use.options.src = !use.negated; },
    },
    OptionSpec{
        .longName = "attr",
        .argument = "NAME",
        .value = ValueKind::Text,
        .group = OptionGroup::Links,
        .summary = "also collect the values of attribute NAME (browser rules; repeatable)",
        .details = "Also collect the values of the attribute *NAME* (any case) of every "
                   "element, as `--href` does for `href`; repeat it for more. `srcset` and "
                   "`imagesrcset` give one row for each candidate URL. With the browser rules "
                   "only.",
        .repeats = true,
        .apply =
            [](const OptionUse& use) {
                // Each use appends one checked, lower-cased name, so repeated uses add names in
                // command order; a name given twice is kept twice.
                use.options.attributes.push_back(attributeName(use.spelled, use.value));
            },
    },
    OptionSpec{
        .longName = "rules",
        .argument = "browser|window",
        .value = ValueKind::Choice,
        .choices = kRulesChoices,
        .group = OptionGroup::Links,
        .summary = "browser: the links a browser follows, as it resolves them (default); "
                   "window: the window's rules, byte for byte",
        .details =
            "With `browser` (the default), a document is read as a browser reads it: its "
            "encoding from a byte-order mark, the `Content-Type` header or a `<meta>` in its "
            "head (else UTF-8 when it is valid UTF-8, else windows-1252), its tags as the "
            "browser's HTML tokenizer finds them, so values in comments, scripts and other "
            "text elements are no links, character references decoded; each value becomes "
            "the absolute URL a browser follows, resolved against the document's first "
            "`<base href>` or else its address: where a web document finally came from "
            "after redirects, the `file:` URL of a local one. Rows come in document order. "
            "A value that does not resolve gives no text row (in JSON its *link* is null). "
            "A web document's own address is its first row, as it was given.\n"
            "\n"
            "With `window`, rows follow the rules of the window, byte for byte: every "
            "`href=` or `src=` followed by a quote, anywhere in the bytes, joined to the "
            "address of a web document by fixed text rules; all `href` rows of a document "
            "come before its `src` rows.",
        .apply =
            [](const OptionUse& use) {
                // Only "window" selects the window rules; every other value gives the browser
                // rules.
                use.options.rules = use.value == "window" ? LinkRules::Window : LinkRules::Browser;
            },
    },
    OptionSpec{
        .longName = "list",
        .shortName = 'l',
        .argument = "FILE",
        .value = ValueKind::File,
        .group = OptionGroup::Entries,
        .summary = "read entries from FILE, one per line (- for standard input)",
        .details =
            "Read entries from *FILE*, one per line, at the place where the option stands "
            "among the entries; `-` reads standard input. A line ends at CR, LF or CR LF; "
            "empty lines are skipped, a byte-order mark at the start is ignored, and a line "
            "is taken byte for byte. A relative name of an existing file is taken against the "
            "current folder. Any other line is a web address, except one that begins with "
            "`./` or `../` or ends in `.htm`, `.html`, `.warc` or `.warc.gz`: it names a file, "
            "and is never fetched. The list is read as the run goes: rows come out before it "
            "has ended, and documents are prepared ahead only from lines already read. A line "
            "holding a NUL byte or longer than 1 MiB stops the run there with an error (the "
            "rows of the lines before it are printed, result files are left as they were).",
        .repeats = true,
        .apply =
            [](const OptionUse& use) {
                // Each -l adds a List input in command order, so a list keeps its place among the
                // entries around it; the name is stored as given, "-" included.
                use.options.inputs.push_back({EntryInput::Kind::List, std::string(use.value)});
            },
    },
    OptionSpec{
        .longName = "files",
        .group = OptionGroup::Entries,
        .summary = "print the entries that would be read, one per line (with -0: each ended "
                   "by a NUL byte), without reading them",
        .details = "Print the entries that would be read, byte for byte, one per line (with "
                   "`-0`, each ended by a NUL byte), folders expanded, without reading them "
                   "or writing result files.",
        .apply = [](const OptionUse& use) { use.options.listOnly = true; },
    },
    OptionSpec{
        .longName = "jobs",
        .shortName = 'j',
        .argument = "N",
        .value = ValueKind::Number,
        .low = 1,
        .high = kMaxJobs,
        .group = OptionGroup::Downloads,
        .summary = "web documents downloaded ahead at once, 1 to 256 (default 4)",
        .details = "Web documents downloaded ahead at once, from 1 to 256 (default 4). The "
                   "output never depends on it.",
        .apply = [](const OptionUse& use) { use.options.jobs = static_cast<int>(use.number); },
    },
    OptionSpec{
        .longName = "timeout",
        .argument = "SECONDS",
        .value = ValueKind::Number,
        .low = 1,
        .high = kMaxTimeout,
        .group = OptionGroup::Downloads,
        .summary = "connecting, or a download that stalls, fails after this long (default 60)",
        .details = "Connecting to a server (TLS included), or a download that moves fewer "
                   "than 100 bytes a second, fails after this long, from 1 to 86400 "
                   "(default 60).",
        .apply = [](const OptionUse& use) { use.options.timeout = use.number; },
    },
    OptionSpec{
        .longName = "output",
        .shortName = 'o',
        .argument = "FILE",
        .value = ValueKind::File,
        .group = OptionGroup::Results,
        .summary = "write the results text file (CR LF line ends) instead",
        .details = "Write the results text file instead of printing the rows: each row "
                   "followed by CR LF. An existing file keeps its content until the run is "
                   "complete; then it is replaced, keeping its owner, group, mode, ACL and "
                   "`user.*` attributes. Given once at most, as is `--csv`.",
        .once = true,
        .apply = [](const OptionUse& use) { use.options.textFile = std::string(use.value); },
    },
    OptionSpec{
        .longName = "csv",
        .argument = "FILE",
        .value = ValueKind::File,
        .group = OptionGroup::Results,
        .summary = "write the comma-delimited results file instead",
        .details = "Write the comma-delimited results file instead of printing the rows: "
                   "every row followed by a comma, then CR LF. It may not be the file of "
                   "`-o` (a usage error).",
        .once = true,
        .apply = [](const OptionUse& use) { use.options.csvFile = std::string(use.value); },
    },
    OptionSpec{
        .longName = "null",
        .shortName = '0',
        .group = OptionGroup::Results,
        .summary = "end each row with a NUL byte instead of a line feed (standard output "
                   "only)",
        .details = "End each printed row with a NUL byte instead of a line feed. Standard "
                   "output only: with `-o` or `--csv` it is a usage error.",
        .apply = [](const OptionUse& use) { use.options.nulEnds = true; },
    },
    OptionSpec{
        .longName = "with-source",
        .group = OptionGroup::Scripts,
        .summary = "put each row's document and a tab before it",
        .details = "Put the row's document and a tab before each printed row: the absolute "
                   "path of a local document, as it is; the normalised address of a web "
                   "document, the one downloaded.",
        .apply = [](const OptionUse& use) { use.options.withSource = true; },
    },
    OptionSpec{
        .longName = "json",
        .group = OptionGroup::Scripts,
        .summary = "print JSON Lines: {document, kind, value, link} for each row, {document, "
                   "status, reason, error} for an entry not read",
        .details =
            "Print JSON Lines: one object a row,\n"
            "\n"
            "    {\"document\": ..., \"kind\": \"href\"|\"src\", \"value\": ..., \"link\": ...}\n"
            "\n"
            "where *value* is the attribute value as found and *link* the row; a web "
            "document's own address is the row of kind `document`, with the address as "
            "both value and link. An entry that could not be read gives\n"
            "\n"
            "    {\"document\": ..., \"status\": \"not-found\"|\"unreadable\", \"reason\": ...,\n"
            "     \"error\": ...}\n"
            "\n"
            "with the description also shown on standard error; the exit status is "
            "unchanged. *reason* is a stable code: for `not-found`, `http-status` (with "
            "`\"http_status\": 404`, say), `refused`, `timeout`, `tls`, `dns`, `too-large`, "
            "`redirects` or `protocol` (an unsupported scheme, a reset, an empty or broken "
            "reply); `local` for what failed on this machine, which is every `unreadable` "
            "entry. Strings are UTF-8: a byte that is not part of valid UTF-8 is taken "
            "as its windows-1252 character, as in every row.",
        .apply = [](const OptionUse& use) { use.options.json = true; },
    },
    OptionSpec{
        .longName = "unique",
        .group = OptionGroup::Scripts,
        .summary = "print each row (each link) the first time only",
        .details = "Print each row only the first time it occurs in the run, order otherwise "
                   "unchanged; with `--with-source` or `--json`, a row counts as seen by its "
                   "link alone.",
        .apply = [](const OptionUse& use) { use.options.unique = true; },
    },
    OptionSpec{
        .longName = "resolve",
        .argument = "browser|plain",
        .value = ValueKind::Choice,
        .choices = kResolveChoices,
        .group = OptionGroup::Links,
        .summary = "the old spelling of --rules browser|window, for one more release",
        .details = "The old spelling of `--rules browser` and `--rules window` (`plain`), kept "
                   "for one more release: it says so on standard error.",
        .apply =
            [](const OptionUse& use) {
                // Any value other than "browser", so "plain", selects the window rules.
                const bool browser = use.value == "browser";
                use.options.rules = browser ? LinkRules::Browser : LinkRules::Window;
                // The notice is added to options.notices; spelled as --resolve with plain it reads
                // "--resolve plain is an old spelling: use --rules window".
                use.options.notices.push_back(
                    std::string(use.spelled) + " " + std::string(use.value) +
                    " is an old spelling: use --rules " + (browser ? "browser" : "window"));
            },
    },
    OptionSpec{
        .longName = "help",
        .shortName = 'h',
        .group = OptionGroup::Information,
        .summary = "print this help and exit",
        .details = "Print a summary of the options and exit.",
        .inSynopsis = false,
        .apply = [](const OptionUse&) { throw UsageError{.message = {}, .help = true}; },
    },
    OptionSpec{
        .longName = "version",
        .shortName = 'V',
        .group = OptionGroup::Information,
        .summary = "print the version and the licence and exit",
        .details = "Print the version and the name of the licence, and exit.",
        .inSynopsis = false,
        .apply = [](const OptionUse&) { throw UsageError{.message = {}, .version = true}; },
    },
};

}  // namespace

// A view of the static array, valid for the whole run; iterating it gives table order.
std::span<const OptionSpec> OptionTable() { return kOptions; }

// A view of the static section array, in section order.
std::span<const OptionGroupInfo> OptionGroups() { return kGroups; }

// An entry with no long name spells as an empty string, not as a bare "--".
std::string LongSpelling(const OptionSpec& option) {
    return option.longName.empty() ? std::string() : "--" + std::string(option.longName);
}

// shortName 0 means the option has none; 'l' gives "-l".
std::string ShortSpelling(const OptionSpec& option) {
    return option.shortName == 0 ? std::string() : std::string{'-', option.shortName};
}

}  // namespace vlmk
