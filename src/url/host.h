// Hosts of addresses: domains (through domain to ASCII), IPv4 addresses in
// every form the Standard reads, IPv6 addresses and the opaque hosts of
// non-special schemes.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "url/url.h"

namespace vlmk::url::detail {

// Parses the host text `input` (as written in the address, "[...]" for
// IPv6) into its serialisation `out` and its kind. `special`: the address's
// scheme is special (a non-special one gets an opaque host). `wholeAddress`:
// the host is part of an address that names its scheme, where the browser
// checks the characters of an opaque host more strictly (see host.cpp) than
// in a reference ("//host/x"). Returns false when it is no host; `out` is
// then unspecified.
bool parseHost(std::string_view input, bool special, bool wholeAddress, std::string& out,
               HostKind& kind);

// Whether the last label of a domain (a final empty one left out) is a
// number, which makes the whole domain an IPv4 address or a failure.
bool endsInNumber(std::string_view domain);
// Reads `input` as an IPv4 address ("127.0.0.1", "0x7f.1", "2130706433").
bool parseIpv4(std::string_view input, std::uint32_t& address);
void appendIpv4(std::string& out, std::uint32_t address);

using Ipv6Address = std::array<std::uint16_t, 8>;
// Reads `input` (without the brackets) as an IPv6 address.
bool parseIpv6(std::string_view input, Ipv6Address& address);
// The compressed form, without brackets.
void appendIpv6(std::string& out, const Ipv6Address& address);

// Domain to ASCII by UTS #46 (ICU): non-transitional, bidi and joiner rules
// checked, hyphens and lengths not. `domain` is UTF-8 with at least one
// non-ASCII byte. False when the domain is refused.
bool domainToAscii(std::string_view domain, std::string& out);

}  // namespace vlmk::url::detail
