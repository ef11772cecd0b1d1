// The parts of the start-up sequence that need no window: the application
// title, the connectivity check and the home-page visit.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "engine/run_host.h"
#include "host/shell_opener.h"

namespace vlmk {

inline constexpr const char* kProductName = "Vellumark";
inline constexpr const char* kFormLoadLocation = "in Vellumark2021/08/31.Form1.Form_Load ";
inline constexpr const char* kOnlineWarning = "You must be online to use this software accurately.";

// Settings keys of the connectivity check and the home-page visit, with their
// defaults. An empty HomePage switches the visit off; the project has no home
// page, so none is opened unless the user sets one.
inline constexpr const char* kPingHostKey = "PingHost";
inline constexpr const char* kDefaultPingHost = "1.1.1.1";
inline constexpr const char* kHomePageKey = "HomePage";
inline constexpr const char* kDefaultHomePage = "";

// The application title for `productName`: the last word is removed (at
// least once, and again while the rest is longer than 40 characters). A name
// without a space has no word to remove and is kept whole.
std::string deriveAppTitle(std::string_view productName);

// Runs one ping of a host and returns what it wrote.
using PingRunner = std::function<std::string(const std::string& host)>;

// `ping -c 1 -W 3 -- host` through GetCommandOutput, standard output only,
// yielding to `events` (when given) before every read.
std::string runPing(const std::string& host, EventLoop* events);

// Online exactly when the output of a ping of `host` holds a reply line;
// otherwise the warning. A host that ping must not be given (see
// IsValidPingHost) is never pinged: the check then has no answer, which
// warns, as does a ping that wrote nothing.
void checkOnline(const std::string& host, const PingRunner& ping, MessageBox& messages);

// A whole number from 1 to 100, drawn with the generator seeded from the
// seconds since midnight.
int drawOneInHundred();

// Opens `address` through `shell` when `drawn` is 7 and `address` is not
// empty. Returns whether it asked the shell.
bool visitHomePage(const std::string& address, int drawn, ShellOpener& shell);

}  // namespace vlmk
