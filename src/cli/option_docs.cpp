/*
 * Builds every text made from the option table: the --help page, the version and usage-error
 * lines, the roff manual page with its synopsis and OPTIONS body spliced in, and the bash, zsh and
 * fish completion scripts. Each generator walks OptionTable() in table order; help and the manual
 * also walk OptionGroups(), so options appear under their section's title in section order. Option
 * texts use a small markup (backquotes for code, asterisks for names, blank lines between
 * paragraphs, four leading spaces for a display line), which PlainText strips and RoffText turns
 * into roff. None of the functions keeps state between calls.
 */
#include "cli/option_docs.h"

#include <vector>

#include "cli/option_table.h"

#ifndef VLMK_VERSION
#error "VLMK_VERSION: the project's version, set by the build"
#endif

namespace vlmk {
namespace {

// The width every --help paragraph is wrapped to by wrapWords; only a single word wider than it
// makes a longer line.
constexpr std::size_t kHelpWidth = 80;
// Where the summaries of --help start, unless an option's name is longer.
constexpr std::size_t kSummaryColumn = 27;

// HelpText wraps this at its spaces into one unindented paragraph, so it is written as one run of
// words with single spaces.
constexpr std::string_view kAbout =
    "Prints the links of every ENTRY (a local file or a web address), one per line. A folder "
    "stands for every *.htm* file of its tree (breadth first, names beginning with ~ and "
    "hidden writable files left out). An ENTRY that names no existing file is a web address "
    "only when it is written with its scheme (http://...); a list line may leave it out.";

// Appended to --help as it stands, unwrapped: its line ends and two-space indents are final, and
// its last line feed puts the exit status on a line of its own.
constexpr std::string_view kExamples =
    "Examples:\n"
    "  vellumark-cli --with-source site/ | awk -F'\\t' '{print $1}' | uniq -c\n"
    "  vellumark-cli --json -l urls.txt | jq -r 'select(.status) | .document'\n"
    "  vellumark-cli --unique --src site/ | sort > assets.txt\n"
    "  vellumark-cli -0 --attr srcset page.html | xargs -0 -n 50 echo\n"
    "  vellumark-cli --rules window --src site/ > rows.txt\n";

// Wrapped like kAbout; it closes the --help text.
constexpr std::string_view kExitStatus =
    "Exit status: 0 every entry was read, 1 some entry or folder failed, 2 usage error.";

// `words` in lines of at most `width` columns, joined by spaces: the first
// line after `first`, the others after `indent` spaces. A word longer than a
// line stands alone.
std::string wrapWords(const std::vector<std::string>& words, std::size_t width,
                      std::string_view first, std::size_t indent) {
    // The prefix `first` is copied as it is and counted into the column, so it takes room on the
    // first line; no space is put between it and the first word, so a prefix must end in its own
    // space or padding, as HelpText's do.
    std::string out(first);
    std::size_t column = out.size();
    // lineEmpty starts true, so the first word goes right after `first` even when `first` already
    // passes the width. Example: width 10, first "ab", words "cdef" and "ghijk": "abcdef" reaches
    // column 6; 6 + 1 + 5 = 12 > 10, so "ghijk" starts a new line after `indent` spaces.
    bool lineEmpty = true;
    for (const std::string& word : words) {
        // A break is taken only once a word is on the line, so an overlong word never leaves an
        // empty line before it.
        if (!lineEmpty && column + 1 + word.size() > width) {
            out += '\n';
            out.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out;
}

// `text` wrapped at its spaces (see wrapWords).
std::string wrap(std::string_view text, std::size_t width, std::string_view first,
                 std::size_t indent) {
    std::vector<std::string> words;
    // Only spaces split words: a line feed stays inside its word and counts toward the width.
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        // space == 0 is a leading or repeated space and gives no empty word, so runs of spaces
        // become one; at npos, substr takes the rest of the text as the last word.
        if (space != 0) words.emplace_back(text.substr(0, space));
        if (space == std::string_view::npos) break;
        text.remove_prefix(space + 1);
    }
    return wrapWords(words, width, first, indent);
}

// Whether an option takes a value is read from its placeholder text alone, not from its ValueKind.
bool takesValue(const OptionSpec& option) { return !option.argument.empty(); }

std::string negationSpelling(const OptionSpec& option) {
    // The table stores the negation without dashes: "no-href" becomes "--no-href".
    return "--" + std::string(option.negation);
}

// The synopsis items: "[--href|--no-href]", "[-l FILE]", ..., "[ENTRY...]".
std::vector<std::string> synopsisItems() {
    std::vector<std::string> items;
    for (const OptionSpec& option : OptionTable()) {
        // Entries with inSynopsis false, --help and --version in this table, are left out of the
        // synopsis.
        if (!option.inSynopsis) continue;
        std::string name = option.shortName != 0 ? ShortSpelling(option) : LongSpelling(option);
        if (!option.negation.empty()) name += "|" + negationSpelling(option);
        // The placeholder joins its option inside the same brackets, so wrapWords never separates
        // the two.
        if (takesValue(option)) name += " " + std::string(option.argument);
        items.push_back("[" + name + "]");
    }
    items.push_back("[ENTRY...]");
    return items;
}

// The names of an option as --help and the manual page head it:
// "-l, --list", "--href, --no-href".
std::vector<std::string> headNames(const OptionSpec& option) {
    // The order is short, long, then negation; help, the manual, allSpellings and the zsh script
    // all use this one order.
    std::vector<std::string> names;
    if (option.shortName != 0) names.push_back(ShortSpelling(option));
    names.push_back(LongSpelling(option));
    if (!option.negation.empty()) names.push_back(negationSpelling(option));
    return names;
}

// Every spelling of every option, in table order.
std::vector<std::string> allSpellings() {
    // The bash script offers these for any word that begins with a dash, negations included.
    std::vector<std::string> names;
    for (const OptionSpec& option : OptionTable()) {
        for (const std::string& name : headNames(option)) names.push_back(name);
    }
    return names;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        // The separator goes before every item but the first, tested by whether anything is
        // written yet; so an empty first item also leaves out the separator before the second.
        if (!out.empty()) out += separator;
        out += item;
    }
    return out;
}

// Paragraphs of the table's markup: separated by blank lines.
std::vector<std::string_view> paragraphs(std::string_view text) {
    std::vector<std::string_view> parts;
    while (!text.empty()) {
        // Splits only at two line feeds in a row: "a\n\nb" gives "a" and "b", while three line
        // feeds leave a leading line feed on the next paragraph. A trailing pair ends the loop
        // with no empty last paragraph.
        const std::size_t end = text.find("\n\n");
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text = text.substr(end + 2);
    }
    return parts;
}

// A display paragraph, like the JSON examples of --json, starts with four spaces; RoffText prints
// it unfilled.
bool isDisplay(std::string_view paragraph) { return paragraph.starts_with("    "); }

// One line or run of text in roff: code in bold, names in italics, minus
// signs where code holds a hyphen, backslashes escaped, and nothing a
// formatter would take for a request at the start.
std::string roffInline(std::string_view text) {
    std::string out;
    // code and name record whether a backquote or asterisk run is open; each mark toggles its
    // state and switches font, and both close with \fR, the roman font.
    bool code = false;
    bool name = false;
    for (char c : text) {
        if (c == '`') {
            out += code ? "\\fR" : "\\fB";
            code = !code;
        } else if (c == '*' && !code) {
            out += name ? "\\fR" : "\\fI";
            name = !name;
        } else if (c == '\\') {
            // A backslash is roff's escape character; \e prints a literal one.
            out += "\\e";
        } else if (c == '-' && code) {
            // Only hyphens inside code become \- minus signs; elsewhere they stay ordinary
            // hyphens.
            out += "\\-";
        } else if (c == '\n') {
            // A line feed inside a filled paragraph becomes a space, so the paragraph is emitted
            // as one roff text line.
            out += ' ';
        } else {
            out += c;
        }
    }
    // A line starting with a dot or an apostrophe would be read as a request; the zero-width \& in
    // front prevents that. The test runs on the converted text, so a line opening with a backquote
    // already starts with \fB.
    if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
    return out;
}

// A name of an option in roff: bold, its hyphens minus signs.
std::string roffName(std::string_view name) {
    // The \fB prefix and the \fR suffix are three characters each; roffSynopsis cuts them off by
    // those lengths.
    std::string out = "\\fB";
    for (char c : name) {
        if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    return out + "\\fR";
}

// The value of an option in roff: a placeholder in italics, or its choices
// in bold.
std::string roffArgument(const OptionSpec& option) {
    // For --rules a choice value becomes \fBbrowser\fR|\fBwindow\fR; any other value kind shows
    // its placeholder in italics.
    if (option.value != ValueKind::Choice) return "\\fI" + std::string(option.argument) + "\\fR";
    std::string out;
    for (std::string_view choice : option.choices) {
        if (!out.empty()) out += "|";
        out += roffName(choice);
    }
    return out;
}

std::string roffSynopsis() {
    // Each item is a .RB line, whose words alternate roman and bold, so brackets and bars stay
    // roman and spellings bold. Example: -l gives ".RB [ \-l" and then ".IR FILE ]", setting FILE
    // in italics and the closing bracket in roman.
    std::string out = ".B " + std::string(kProgramName) + "\n";
    for (const OptionSpec& option : OptionTable()) {
        if (!option.inSynopsis) continue;
        std::string name = option.shortName != 0 ? ShortSpelling(option) : LongSpelling(option);
        // substr(3) drops roffName's leading \fB; the resize below drops its trailing \fR.
        out += ".RB [ " + roffName(name).substr(3);
        out.resize(out.size() - 3);  // the macro sets the font
        if (!option.negation.empty()) {
            std::string negation = roffName(negationSpelling(option));
            // substr(3, size - 6) drops both font codes of the negation, so --href gives ".RB [
            // \-\-href | \-\-no\-href".
            out += " | " + negation.substr(3, negation.size() - 6);
        }
        if (!takesValue(option)) {
            out += " ]\n";
        } else if (option.value == ValueKind::Choice) {
            // Choices go on a .BR line, whose words alternate bold and roman: ".BR browser |
            // window ]" sets each choice bold and the bars and bracket roman. Choices are written
            // as they are, not through roffName.
            out += "\n.BR";
            for (std::size_t i = 0; i < option.choices.size(); ++i) {
                if (i > 0) out += " |";
                out += " " + std::string(option.choices[i]);
            }
            out += " ]\n";
        } else {
            out += "\n.IR " + std::string(option.argument) + " ]\n";
        }
    }
    // .RI alternates roman and italic: "[" roman, ENTRY italic, "...]" roman.
    return out + ".RI [ ENTRY ...]\n";
}

std::string roffOptions() {
    std::string out;
    // Sections come in OptionGroups order and, inside each, options in table order, found by
    // scanning the whole table once per section.
    for (const OptionGroupInfo& group : OptionGroups()) {
        out += ".SS " + std::string(group.title) + "\n";
        for (const OptionSpec& option : OptionTable()) {
            if (option.group != group.group) continue;
            // .TP takes the next line as the tag, here the names and value, and the lines after it
            // as the indented body from RoffText. Example: "\fB\-l\fR, \fB\-\-list\fR \fIFILE\fR".
            out += ".TP\n";
            std::vector<std::string> names;
            for (const std::string& name : headNames(option)) names.push_back(roffName(name));
            out += join(names, ", ");
            if (takesValue(option)) out += " " + roffArgument(option);
            out += "\n" + RoffText(option.details);
        }
        // A section's note follows its last option as a plain .PP paragraph, outside the tagged
        // items.
        if (!group.note.empty()) out += ".PP\n" + RoffText(group.note);
    }
    return out;
}

// `text` in single quotes for bash, zsh and fish: a quote inside ends the
// quoted text, is escaped, and starts it again.
std::string shellQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') {
            // Example: it's becomes 'it'\''s'.
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// `text` in single quotes for fish, which escapes within them.
std::string fishQuoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        // Inside fish single quotes a backslash escapes a quote or another backslash: it's becomes
        // 'it\'s'.
        if (c == '\'' || c == '\\') out += '\\';
        out += c;
    }
    return out + "'";
}

// A summary as zsh's _arguments takes a description in brackets.
std::string zshDescription(std::string_view text) {
    std::string out;
    for (char c : PlainText(text)) {
        // Markup is stripped first; then the brackets that delimit a description, the colon that
        // separates action fields, and the backslash each get a backslash.
        if (c == '[' || c == ']' || c == ':' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string PlainText(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Every backquote and asterisk goes, even one meant literally: "*NAME*" becomes "NAME",
        // "`-0`" becomes "-0".
        if (c != '`' && c != '*') out += c;
    }
    return out;
}

std::string RoffText(std::string_view text) {
    std::string out;
    bool first = true;
    for (std::string_view paragraph : paragraphs(text)) {
        // Each paragraph after the first opens with .IP, so it continues at the indent of the .TP
        // body it belongs to.
        if (!first) out += ".IP\n";
        first = false;
        if (!isDisplay(paragraph)) {
            out += roffInline(paragraph) + "\n";
            continue;
        }
        // .nf turns filling off so each display line stays a line; the .fi after the loop turns
        // filling back on.
        out += ".nf\n";
        while (!paragraph.empty()) {
            const std::size_t end = paragraph.find('\n');
            std::string_view line = paragraph.substr(0, end);
            // The four-space display indent is cut off; min keeps a shorter line, such as an empty
            // one, from being cut past its end.
            line.remove_prefix(std::min<std::size_t>(4, line.size()));
            // Each display line goes through roffInline on its own, so the start of every line is
            // checked for a request.
            out += roffInline(line) + "\n";
            if (end == std::string_view::npos) break;
            paragraph.remove_prefix(end + 1);
        }
        out += ".fi\n";
    }
    return out;
}

std::string HelpText() {
    // Items stay whole: "[-l FILE]" is not broken at its space.
    const std::string usage = "usage: " + std::string(kProgramName) + " ";
    // The indent equals the prefix length, so later synopsis lines line up under the first item.
    std::string out = wrapWords(synopsisItems(), kHelpWidth, usage, usage.size());
    out += "\n\n" + wrap(kAbout, kHelpWidth, "", 0) + "\n";
    for (const OptionGroupInfo& group : OptionGroups()) {
        out += "\n" + std::string(group.title) + ":\n";
        for (const OptionSpec& option : OptionTable()) {
            if (option.group != group.group) continue;
            std::string head = "  " + join(headNames(option), ", ");
            if (takesValue(option)) head += " " + std::string(option.argument);
            // A head needs at least two spaces before the summary column. "  --resolve
            // browser|plain" is 25 columns: 25 + 2 = 27 is not above 27, so it is padded to column
            // 27 and its summary follows on the same line; a head of 26 or more takes a line of
            // its own, and its summary starts at column 27 below it.
            if (head.size() + 2 > kSummaryColumn) {
                out += head + "\n";
                head = std::string(kSummaryColumn, ' ');
            } else {
                head.resize(kSummaryColumn, ' ');
            }
            // The summary is wrapped with the padded head as its first-line prefix and its later
            // lines indented to the summary column.
            out += wrap(PlainText(option.summary), kHelpWidth, head, kSummaryColumn) + "\n";
        }
        // A section note runs across the full width, unindented, after the section's options.
        if (!group.note.empty()) out += wrap(PlainText(group.note), kHelpWidth, "", 0) + "\n";
    }
    out += "\n" + std::string(kExamples);
    out += wrap(kExitStatus, kHelpWidth, "", 0) + "\n";
    return out;
}

std::string VersionText() {
    // VLMK_VERSION must expand to a string; the #error at the top stops a build that does not
    // define it.
    return std::string(kProgramName) + " " + VLMK_VERSION +
           "\n"
           "Released under the MIT licence: free to use, copy, modify and share,\n"
           "with no warranty.\n";
}

std::string UsageErrorText(std::string_view message) {
    // Two lines: "vellumark-cli: MESSAGE", then "Try 'vellumark-cli --help'.".
    return std::string(kProgramName) + ": " + std::string(message) + "\nTry '" +
           std::string(kProgramName) + " --help'.\n";
}

std::string ManualPage(std::string_view page, std::string_view version) {
    std::string out;
    // The page is taken line by line; a last line without a line feed gets one, and a page ending
    // in a line feed gets no extra empty line.
    while (!page.empty()) {
        const std::size_t end = page.find('\n');
        std::string line(page.substr(0, end));
        page = end == std::string_view::npos ? std::string_view() : page.substr(end + 1);
        // A placeholder is matched only as a whole line with nothing else on it, and that line is
        // replaced, not kept.
        if (line == "@SYNOPSIS@") {
            out += roffSynopsis();
            continue;
        }
        if (line == "@OPTIONS@") {
            out += roffOptions();
            continue;
        }
        // Every @VERSION@ in a line is replaced, each search starting again at the line's start; 9
        // is the placeholder's length.
        for (std::size_t at; (at = line.find("@VERSION@")) != std::string::npos;) {
            line.replace(at, 9, version);
        }
        out += line + "\n";
    }
    return out;
}

std::string BashCompletion() {
    // Options are sorted by value kind into case patterns: file values complete file names, number
    // and text values complete nothing, and each choice option gets its own line with its words.
    std::vector<std::string> files, numbers, flags;
    std::string choices;
    // These collect short names for the script's cluster test. With this table they are "0hV" and
    // "ljo", so the regex ^-[0hV]*([ljo])$ reads a previous word such as -0l as -l, whose value is
    // a file.
    std::string flagLetters, valueLetters;
    for (const OptionSpec& option : OptionTable()) {
        std::vector<std::string> names;
        if (option.shortName != 0) names.push_back(ShortSpelling(option));
        names.push_back(LongSpelling(option));
        if (option.shortName != 0) {
            (takesValue(option) ? valueLetters : flagLetters) += option.shortName;
        }
        switch (option.value) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                // One option's names become one case alternative, such as -l|--list; negations are
                // never among them, since only value kinds get a pattern.
                files.push_back(join(names, "|"));
                break;
            case ValueKind::Number:
            case ValueKind::Text:
                numbers.push_back(join(names, "|"));
                break;
            case ValueKind::Choice: {
                std::vector<std::string> words(option.choices.begin(), option.choices.end());
                choices += "        " + join(names, "|") + ") _vellumark_cli_words " +
                           shellQuoted(join(words, " ")) + "; return ;;\n";
                break;
            }
        }
    }
    // In the script, a -- before the cursor makes every later word a file. The three --name=value
    // cases cover COMP_WORDBREAKS splitting at = (cur or prev is "=") and cur holding the whole
    // word, where prefix keeps "--name=" so compgen puts it back in front of each reply.
    std::string out =
        "# bash completion for vellumark-cli, made from its table of options.\n"
        "\n"
        "_vellumark_cli_words()\n"
        "{\n"
        "    COMPREPLY=($(compgen -P \"$prefix\" -W \"$1\" -- \"$cur\"))\n"
        "}\n"
        "\n"
        "_vellumark_cli_files()\n"
        "{\n"
        "    compopt -o filenames 2>/dev/null\n"
        "    local IFS=$'\\n'\n"
        "    COMPREPLY=($(compgen -P \"$prefix\" -f -- \"$cur\"))\n"
        "}\n"
        "\n"
        "_vellumark_cli()\n"
        "{\n"
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev= option= prefix= i\n"
        "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
        "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
        "        if [[ ${COMP_WORDS[i]} == -- ]]; then\n"
        "            _vellumark_cli_files\n"
        "            return\n"
        "        fi\n"
        "    done\n"
        "    # \"--name=value\", split at \"=\" when COMP_WORDBREAKS holds it, or whole.\n"
        "    if [[ $cur == = && $prev == --* ]]; then\n"
        "        option=$prev cur=\n"
        "    elif [[ $prev == = ]] && (( COMP_CWORD > 1 )); then\n"
        "        option=${COMP_WORDS[COMP_CWORD-2]}\n"
        "    elif [[ $cur == --*=* ]]; then\n"
        "        option=${cur%%=*} prefix=${cur%%=*}= cur=${cur#*=}\n"
        "    elif [[ $prev =~ ^-[" +
        flagLetters + "]*([" + valueLetters +
        "])$ ]]; then\n"
        "        option=-${BASH_REMATCH[1]}\n"
        "    elif [[ $prev == --* ]]; then\n"
        "        option=$prev\n"
        "    fi\n"
        "    case $option in\n";
    // Each list is written only when it is not empty, since an empty pattern would leave a bare )
    // in the case statement.
    if (!files.empty())
        out += "        " + join(files, "|") + ") _vellumark_cli_files; return ;;\n";
    if (!numbers.empty()) out += "        " + join(numbers, "|") + ") COMPREPLY=(); return ;;\n";
    out += choices;
    // With no value-taking option before the cursor, a word starting with a dash completes to any
    // spelling and any other word to a file name.
    out +=
        "    esac\n"
        "    if [[ $cur == -* ]]; then\n"
        "        _vellumark_cli_words " +
        shellQuoted(join(allSpellings(), " ")) +
        "\n"
        "        return\n"
        "    fi\n"
        "    _vellumark_cli_files\n"
        "}\n"
        "\n"
        "complete -F _vellumark_cli vellumark-cli\n";
    return out;
}

std::string ZshCompletion() {
    // _arguments -s lets single-letter options be stacked and -S makes -- end the options; each
    // spec below is one quoted word continued by a backslash.
    std::string out =
        "#compdef vellumark-cli\n"
        "# zsh completion for vellumark-cli, made from its table of options.\n"
        "\n"
        "_arguments -s -S \\\n";
    for (const OptionSpec& option : OptionTable()) {
        // Both descriptions are built for every option; the negation's is used only for the
        // negation spelling.
        const std::string description = "[" + zshDescription(option.summary) + "]";
        const std::string negationDescription = "[" + zshDescription(option.negationSummary) + "]";
        std::string action;
        switch (option.value) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                // Actions follow the description: ":FILE:_files" completes files, a blank action
                // after the placeholder shows it and completes nothing, and a parenthesised list
                // offers the choices.
                action = ":" + std::string(option.argument) + ":_files";
                break;
            case ValueKind::Number:
            case ValueKind::Text:
                action = ":" + std::string(option.argument) + ": ";
                break;
            case ValueKind::Choice: {
                std::vector<std::string> words(option.choices.begin(), option.choices.end());
                action = ":value:(" + join(words, " ") + ")";
                break;
            }
        }
        // Options that only print end the command line; a list may come
        // again; the others exclude their other spellings.
        std::vector<std::string> names = headNames(option);
        std::string exclusion;
        // Examples: '(- *)-h[print this help and exit]' excludes every other option and entry;
        // '*-l+[read entries ...]:FILE:_files' may repeat; '(--href --no-href)--no-href[do not
        // collect href values]' excludes the other spellings.
        if (!option.inSynopsis) {
            exclusion = "(- *)";
        } else if (option.repeats) {
            exclusion = "*";
        } else {
            exclusion = "(" + join(names, " ") + ")";
        }
        auto completionWord = [&](const std::string& name) {
            std::string word = exclusion;
            word += name;
            // Without a negation this compares against "--", which no spelling equals; the
            // negation spelling gets its own description and no value.
            if (name == negationSpelling(option)) {
                word += negationDescription;
            } else {
                // = lets a long option take its value after = or as the next word; + lets a short
                // one take it attached or as the next word.
                if (takesValue(option)) word += name.starts_with("--") ? "=" : "+";
                word += description;
                word += action;
            }
            return shellQuoted(word);
        };
        for (const std::string& name : names) out += "    " + completionWord(name) + " \\\n";
    }
    // The last spec completes any number of entries as files and ends the command, so it has no
    // trailing backslash.
    out += "    '*:entry:_files'\n";
    return out;
}

std::string FishCompletion() {
    std::string out = "# fish completion for vellumark-cli, made from its table of options.\n";
    for (const OptionSpec& option : OptionTable()) {
        std::string line = "complete -c vellumark-cli";
        // -s and -l give fish the short and the long spelling on one line.
        if (option.shortName != 0) line += " -s " + std::string{option.shortName};
        line += " -l " + std::string(option.longName);
        switch (option.value) {
            case ValueKind::None:
                break;
            case ValueKind::File:
                // -r requires a value and -F offers files for it; -x requires a value and offers
                // no files; -a supplies the choices.
                line += " -r -F";
                break;
            case ValueKind::Number:
            case ValueKind::Text:
                line += " -x";
                break;
            case ValueKind::Choice: {
                std::vector<std::string> words(option.choices.begin(), option.choices.end());
                line += " -x -a " + fishQuoted(join(words, " "));
                break;
            }
        }
        out += line + " -d " + fishQuoted(PlainText(option.summary)) + "\n";
        // A negation gets a line of its own with only -l, since it has no short spelling and takes
        // no value.
        if (!option.negation.empty()) {
            out += "complete -c vellumark-cli -l " + std::string(option.negation) + " -d " +
                   fishQuoted(PlainText(option.negationSummary)) + "\n";
        }
    }
    return out;
}

}  // namespace vlmk
