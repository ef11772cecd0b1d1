// Domain to ASCII through ICU's UTS #46 implementation.
#include <unicode/uidna.h>

#include <array>
#include <string>
#include <string_view>

#include "url/host.h"

namespace vlmk::url::detail {
namespace {

// Opens the UTS #46 converter once, on the first call, with non-transitional processing and the
// bidi and ContextJ checks. A failed open is kept as null, so every later domainToAscii call
// refuses its domain.
const UIDNA* idna() {
    static const UIDNA* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UIDNA* opened = uidna_openUTS46(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status);
        return U_SUCCESS(status) ? opened : nullptr;
    }();
    return instance;
}

// Errors that address parsing does not count: hyphens anywhere (CheckHyphens
// off) and the lengths of DNS (VerifyDnsLength off, so "a..b" is a domain).
constexpr std::uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

bool domainToAscii(std::string_view domain, std::string& out) {
    const UIDNA* converter = idna();
    // Keeps the size within the int32_t length ICU takes.
    if (converter == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX / 4)) {
        return false;
    }
    // A 256-byte stack buffer serves most domains; only a longer result needs the heap string.
    std::array<char, 256> local;
    char* dest = local.data();
    std::string large;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length =
        uidna_nameToASCII_UTF8(converter, domain.data(), static_cast<std::int32_t>(domain.size()),
                               dest, static_cast<std::int32_t>(local.size()), &info, &status);
    // ICU reports the length it needs; the call is repeated into a string of that size, with info
    // and status reset because ICU does nothing when given a failing status.
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        large.resize(static_cast<std::size_t>(length));
        dest = large.data();
        info = UIDNA_INFO_INITIALIZER;
        status = U_ZERO_ERROR;
        length = uidna_nameToASCII_UTF8(converter, domain.data(),
                                        static_cast<std::int32_t>(domain.size()), dest, length,
                                        &info, &status);
    }
    // Any error outside kIgnoredErrors, such as a bidi error, refuses the domain; an empty label
    // passes.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredErrors) != 0) return false;
    out.assign(dest, static_cast<std::size_t>(length));
    return true;
}

}  // namespace vlmk::url::detail
