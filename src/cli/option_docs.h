// The texts made from the option table (option_table.h): `--help`,
// `--version`, the manual page's synopsis and OPTIONS section, and the
// completion scripts of bash, zsh and fish. The manual page and the
// completions are written at build time by vellumark-cli-docs
// (docs_main.cpp).
#pragma once

#include <string>
#include <string_view>

namespace vlmk {

inline constexpr std::string_view kProgramName = "vellumark-cli";

// The text of --help: the synopsis, what the tool does, every option of the
// table under its section's title, examples and the exit status; lines of at
// most 80 columns.
std::string HelpText();

// The text of --version: the program, its version and its licence.
std::string VersionText();

// The reply to a usage error: "vellumark-cli: MESSAGE" and the line that
// points to --help.
std::string UsageErrorText(std::string_view message);

// The manual page: `page` (roff) with "@SYNOPSIS@", "@OPTIONS@" and
// "@VERSION@" each on a line of its own, or within one for the version,
// replaced by the synopsis, the OPTIONS section's body and `version`.
std::string ManualPage(std::string_view page, std::string_view version);

// The completion scripts, for bash-completion's completions folder, zsh's
// vendor-completions folder and fish's vendor_completions.d.
std::string BashCompletion();
std::string ZshCompletion();
std::string FishCompletion();

// `text` of the table's markup (option_table.h) as plain text and as roff.
std::string PlainText(std::string_view text);
std::string RoffText(std::string_view text);

}  // namespace vlmk
