/*
 * Turns a command line into Options in a single pass of Parser over the arguments. Each argument
 * is an entry, the "--" end marker, a long option or a cluster of short ones. Options are found in
 * OptionTable by exact name. use() checks their values and then calls the row's apply, and once
 * everything is read checkCombinations rejects mixes that conflict. The shared position at_ lets
 * nextValue take the following argument as a value, and every error is a UsageError that quotes
 * the option as it was spelled.
 */
#include "cli/arguments.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "cli/option_table.h"
#include "platform/result_file.h"

namespace vlmk {
namespace {

// The parse of one command line: the options so far, and how each row was
// last spelled (empty: not given).
class Parser {
public:
    explicit Parser(const std::vector<std::string>& arguments)
        : arguments_(arguments), spelled_(OptionTable().size()) {}

    Options parse();

private:
    void longOption(const std::string& argument);
    void shortOptions(const std::string& argument);
    // Applies `option`, spelled `spelled`, with `value` when it takes one.
    void use(const OptionSpec& option, std::string_view spelled, std::string_view value,
             bool negated = false);
    // The argument after the current one, as the value of `spelled`.
    std::string_view nextValue(const OptionSpec& option, std::string_view spelled);
    void checkCombinations() const;
    std::string_view spelling(std::string_view longName) const;

    const std::vector<std::string>& arguments_;
    std::size_t at_ = 0;
    std::vector<std::string> spelled_;
    Options options_;
};

// `text` for a message of one line: control characters become "?".
std::string shown(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

std::string argumentName(const OptionSpec& option) {
    return option.value == ValueKind::Choice ? "a value" : std::string(option.argument);
}

Options Parser::parse() {
    bool optionsEnded = false;
    for (at_ = 0; at_ < arguments_.size(); ++at_) {
        const std::string& argument = arguments_[at_];
        // A lone "-" is shorter than two characters, so it is taken as an entry too.
        if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
            // An empty entry names no document.
            if (!argument.empty()) options_.inputs.push_back({EntryInput::Kind::Entry, argument});
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument.starts_with("--")) {
            longOption(argument);
        } else {
            // Anything else that starts with a single '-' is a cluster of short options.
            shortOptions(argument);
        }
    }
    checkCombinations();
    return std::move(options_);
}

void Parser::longOption(const std::string& argument) {
    const std::size_t equals = argument.find('=');
    // The first '=' splits name from value: "--output=a=b.txt" gives spelled "--output" and value
    // "a=b.txt".
    const std::string_view spelled = std::string_view(argument).substr(0, equals);
    const std::string_view name = spelled.substr(2);
    for (const OptionSpec& option : OptionTable()) {
        // A negation name applies the option with negated set, and it takes no value even when the
        // option itself does.
        const bool negated = !option.negation.empty() && name == option.negation;
        if (name != option.longName && !negated) continue;
        const bool inlineValue = equals != std::string::npos;
        if (option.argument.empty() || negated) {
            if (inlineValue) throw UsageError{std::string(spelled) + " takes no value"};
            use(option, spelled, {}, negated);
        } else {
            use(option, spelled,
                inlineValue ? std::string_view(argument).substr(equals + 1)
                            : nextValue(option, spelled));
        }
        return;
    }
    // Only exact names match; no abbreviation is accepted.
    throw UsageError{"unknown option " + shown(spelled)};
}

void Parser::shortOptions(const std::string& argument) {
    // "-0j2": flags, then at most one option with a value, which takes the
    // rest of the argument or, when nothing is left, the next one.
    for (std::size_t k = 1; k < argument.size(); ++k) {
        const auto table = OptionTable();
        const auto option = std::find_if(table.begin(), table.end(), [&](const OptionSpec& o) {
            // The shortName != 0 test keeps options without a short name from matching a NUL byte
            // in the argument.
            return o.shortName != 0 && o.shortName == argument[k];
        });
        const std::string spelled{'-', argument[k]};
        if (option == table.end()) throw UsageError{"unknown option " + shown(spelled)};
        if (option->argument.empty()) {
            use(*option, spelled, {});
            continue;
        }
        use(*option, spelled,
            k + 1 < argument.size() ? std::string_view(argument).substr(k + 1)
                                    : nextValue(*option, spelled));
        return;
    }
}

std::string_view Parser::nextValue(const OptionSpec& option, std::string_view spelled) {
    if (at_ + 1 >= arguments_.size()) {
        // Choice options say "needs a value"; the others name their argument placeholder.
        throw UsageError{std::string(spelled) + " needs " + argumentName(option)};
    }
    // Advancing at_ makes the parse loop skip the argument used up here; whatever follows becomes
    // the value, even text that starts with '-'.
    return arguments_[++at_];
}

void Parser::use(const OptionSpec& option, std::string_view spelled, std::string_view value,
                 bool negated) {
    // The option's row in OptionTable, found by its address, keys its spelling, so a once-only
    // option given once by its long name and once by its short name is still refused as given
    // twice.
    std::string& before = spelled_[static_cast<std::size_t>(&option - OptionTable().data())];
    if (option.once && !before.empty()) throw UsageError{std::string(spelled) + " given twice"};
    before = spelled;

    long number = 0;
    if (option.value == ValueKind::Number) {
        // from_chars must use up the whole value and accepts neither blanks nor a '+' sign, and
        // overflow sets an error too; with low 1 and high 8, "9", "3x" and " 3" are all refused.
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
        if (error != std::errc() || end != value.data() + value.size() || number < option.low ||
            number > option.high) {
            throw UsageError{std::string(spelled) + ": '" + shown(value) +
                             "' is not a whole number from " + std::to_string(option.low) + " to " +
                             std::to_string(option.high)};
        }
    }
    if (option.value == ValueKind::Choice &&
        std::find(option.choices.begin(), option.choices.end(), value) == option.choices.end()) {
        std::string choices;
        for (std::string_view choice : option.choices) {
            // Builds "'a' or 'b' or 'c'" from the choices.
            choices += choices.empty() ? "'" : " or '";
            choices += choice;
            choices += "'";
        }
        throw UsageError{std::string(spelled) + ": " + choices + ", not '" + shown(value) + "'"};
    }
    // number stays 0 for options that take no number.
    option.apply(OptionUse{.options = options_,
                           .spelled = spelled,
                           .value = value,
                           .number = number,
                           .negated = negated});
}

// How the row of `longName` was last spelled, for messages about it.
std::string_view Parser::spelling(std::string_view longName) const {
    const auto table = OptionTable();
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Empty when the option was not given.
        if (table[i].longName == longName) return spelled_[i];
    }
    return {};
}

void Parser::checkCombinations() const {
    const Options& o = options_;
    // Each message names the option as the user spelled it, through spelling().
    if (!o.attributes.empty() && o.rules == LinkRules::Window) {
        throw UsageError{std::string(spelling("attr")) + " works with the browser rules only"};
    }
    // The checks below apply only when rows go to a file.
    if (!o.textFile && !o.csvFile) return;
    if (o.nulEnds) {
        throw UsageError{std::string(spelling("null")) +
                         " ends the rows of standard output only: not with -o or --csv"};
    }
    if (o.withSource || o.json || o.unique) {
        // When more than one is given, json is named first, then with-source, then unique.
        throw UsageError{std::string(spelling(o.json         ? "json"
                                              : o.withSource ? "with-source"
                                                             : "unique")) +
                         " changes standard output only: not with -o or --csv"};
    }
    // Two writers of one file: one would lose the other's rows, or mix them.
    if (o.textFile && o.csvFile && SameRegularResultFile(*o.textFile, *o.csvFile)) {
        throw UsageError{std::string(spelling("output")) + " and --csv name the same file"};
    }
}

}  // namespace

Options ParseArguments(const std::vector<std::string>& arguments) {
    // Builds a fresh Parser for each call; every element, the first included, is parsed as an
    // argument.
    return Parser(arguments).parse();
}

}  // namespace vlmk
