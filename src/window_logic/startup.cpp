/*
 * Runs the start-up steps that need no window: trimming the title from the product name, checking
 * connectivity, and a home-page visit on a drawn 7. The ping runner, message box and shell are
 * passed in by the caller, so each step can run against fakes.
 */
#include "window_logic/startup.h"

#include <algorithm>
#include <ctime>
#include <random>

#include "platform/command_output.h"

namespace vlmk {
namespace {

// Characters, not bytes, of UTF-8 text.
std::size_t characterCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Counts every byte that is not a continuation byte (10xxxxxx), so "é", two bytes, counts
        // as one character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    }
    return count;
}

}  // namespace

std::string deriveAppTitle(std::string_view productName) {
    std::string_view title = productName;
    // The do-while drops the last word before the first length test, so "A B" gives "A" even
    // though it is short.
    do {
        const std::size_t space = title.rfind(' ');
        if (space == std::string_view::npos) break;
        title = title.substr(0, space);
    } while (characterCount(title) > 40);
    return std::string(title);
}

std::string runPing(const std::string& host, EventLoop* events) {
    std::function<void()> yield;
    // Without an event loop the yield stays empty.
    if (events != nullptr) yield = [events] { events->yield(); };
    return GetCommandOutput("ping", PingArguments(host), true, false, yield);
}

void checkOnline(const std::string& host, const PingRunner& ping, MessageBox& messages) {
    std::string output;
    // An invalid host leaves the output empty, and output with no reply brings the warning.
    if (IsValidPingHost(host)) output = ping(host);
    if (!OutputShowsReply(output)) messages.information(kOnlineWarning);
}

int drawOneInHundred() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The seed runs from 0 to 86399, so two starts within the same second draw the same number.
    const unsigned seconds =
        static_cast<unsigned>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
    std::mt19937 generator(seconds);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // generate_canonical may round up to 1.0; the draw stays within 1 to 100.
    return std::min(100, static_cast<int>(uniform(generator) * 100) + 1);
}

bool visitHomePage(const std::string& address, int drawn, ShellOpener& shell) {
    if (address.empty() || drawn != 7) return false;
    shell.openAddress(address);
    return true;
}

}  // namespace vlmk
