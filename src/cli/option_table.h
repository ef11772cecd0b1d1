// The options of vellumark-cli: one row each, the only place an option is
// defined. The parser (arguments.h), `--help`, the OPTIONS section and
// synopsis of the manual page and the shell completions (option_docs.h) are
// all made from these rows, so adding an option is one row plus its effect.
//
// A row's texts:
// - `summary`: its line in `--help`, without a final full stop (wrapped to
//   the terminal width by the help text).
// - `details`: its paragraph in the manual page, in a light markup:
//   `code` is set in bold (options, literal values), *name* in italics
//   (placeholders); a blank line starts a new paragraph, and a paragraph
//   whose lines begin with four spaces is shown as it is, indented.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "cli/arguments.h"

namespace vlmk {

// The sections of `--help` and of the manual page's OPTIONS, in this order.
enum class OptionGroup { Links, Entries, Downloads, Results, Scripts, Information };

struct OptionGroupInfo {
    OptionGroup group;
    std::string_view title;  // "Results"
    std::string_view note;   // a sentence after the section's options; may be empty
};

// What an option's value is, for the completions.
enum class ValueKind {
    None,    // a flag
    File,    // a file name (completed as one)
    Number,  // a whole number (nothing to complete)
    Text,    // a word of the user's (nothing to complete)
    Choice,  // one of `choices`
};

// One use of an option on the command line, handed to its effect.
struct OptionUse {
    Options& options;
    std::string_view spelled;  // as written: "-j", "--jobs", "--no-href"
    std::string_view value;    // empty for a flag
    long number;               // a Number option's value, within its bounds
    bool negated;              // spelled with the row's `negation`
};

struct OptionSpec {
    std::string_view longName;  // without "--": "list"
    char shortName = 0;         // 'l'; 0: none
    // A second long name that turns the option off ("no-href"); empty: none.
    std::string_view negation = {};
    // What the negation does, for the completions that list it alone.
    std::string_view negationSummary = {};
    // The value's name in texts ("FILE"); empty for a flag.
    std::string_view argument = {};
    ValueKind value = ValueKind::None;
    // The values a Choice option takes, as written on the command line.
    std::span<const std::string_view> choices = {};
    // Whole numbers a Number option takes, inclusive.
    long low = 0;
    long high = 0;
    OptionGroup group = OptionGroup::Information;
    std::string_view summary = {};
    std::string_view details = {};
    // Given twice: a usage error (rather than the last one counting).
    bool once = false;
    // Each use adds to the others (an -l list), rather than the last one
    // counting.
    bool repeats = false;
    // In the synopsis; false for the options that only print information.
    bool inSynopsis = true;
    // Applies one use, whose value the parser has checked: a Number within
    // its bounds, a Choice one of the choices. May throw UsageError.
    void (*apply)(const OptionUse& use);
};

// Every option, in the order of `--help`.
std::span<const OptionSpec> OptionTable();

// The sections, in order.
std::span<const OptionGroupInfo> OptionGroups();

// "--list" for the row's long name, "-l" for its short name; "" when it has
// none.
std::string LongSpelling(const OptionSpec& option);
std::string ShortSpelling(const OptionSpec& option);

}  // namespace vlmk
