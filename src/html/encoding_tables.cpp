/*
 * Builds decoding tables for the single-byte and the CJK encodings by asking ICU converters for
 * one code at a time, then overwriting the entries listed in the arrays below where ICU's tables
 * differ. IcuTable wraps one converter and decodes one byte sequence to one code point, 0 meaning
 * none. Each accessor builds its table on first use, once, through a function-local static or
 * std::call_once, and returns a reference to it from then on. A converter ICU lacks throws
 * std::runtime_error from that first call. An entry of 0 means its pointer or byte maps to
 * nothing.
 */
#include "html/encoding_tables.h"

#include <unicode/ucnv.h>

#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <stdexcept>
#include <string>

namespace vlmk::html::detail {
namespace {

// One ICU converter, asked for one code at a time.
class IcuTable {
public:
    // Opens the named converter, throwing std::runtime_error when ICU cannot. The STOP callback
    // turns invalid or unmappable input into an error instead of a substitute character, and
    // codePoint reads that error as 0.
    explicit IcuTable(const char* name) {
        UErrorCode error = U_ZERO_ERROR;
        converter_ = ucnv_open(name, &error);
        if (U_FAILURE(error)) {
            throw std::runtime_error(std::string("ICU has no converter ") + name);
        }
        ucnv_setToUCallBack(converter_, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &error);
    }
    // Closes the converter; copying is deleted so that it is closed exactly once.
    ~IcuTable() { ucnv_close(converter_); }
    IcuTable(const IcuTable&) = delete;
    IcuTable& operator=(const IcuTable&) = delete;

    // The one code point the whole of `bytes` decodes to; 0 when they
    // decode to none, to more than one, or only in part.
    char32_t codePoint(std::initializer_list<unsigned char> bytes) {
        // Room for four bytes, the most any caller passes.
        char input[4];
        std::size_t length = 0;
        for (unsigned char byte : bytes) input[length++] = static_cast<char>(byte);
        UChar output[4];
        UChar* target = output;
        const char* source = input;
        UErrorCode error = U_ZERO_ERROR;
        // Reset so that no state left from the previous sequence carries into this one.
        ucnv_reset(converter_);
        // flush is true: these bytes are the whole input, so a sequence they leave incomplete is
        // an error.
        ucnv_toUnicode(converter_, &target, output + 4, &source, input + length, nullptr, true,
                       &error);
        // Rejects every error, including output longer than four UTF-16 units, and input that ICU
        // did not consume entirely.
        if (U_FAILURE(error) || source != input + length) return 0;
        const std::ptrdiff_t units = target - output;
        // A single unit that is not a surrogate is the code point itself.
        if (units == 1 && (output[0] < 0xD800 || output[0] > 0xDFFF)) return output[0];
        // A high surrogate followed by a low one combine: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600. Any other pair or count gives 0.
        if (units == 2 && output[0] >= 0xD800 && output[0] <= 0xDBFF && output[1] >= 0xDC00 &&
            output[1] <= 0xDFFF) {
            return 0x10000 + ((char32_t{output[0]} - 0xD800) << 10) + (output[1] - 0xDC00);
        }
        return 0;
    }

private:
    UConverter* converter_ = nullptr;
};

// The BMP Private Use Area, U+E000 to U+F8FF; the EUC-KR and Big5 indexes leave entries that ICU
// maps here empty.
bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// A pointer into an index and the code point stored there in place of ICU's.
struct Entry {
    std::uint16_t pointer;
    char16_t codePoint;
};

// Index gb18030 entries that ICU's GB18030-2005 table maps otherwise; the
// Private Use code points it maps them to (U+E5E5 aside) are still written
// as those codes.
struct Gb18030Entry {
    std::uint16_t pointer;
    char16_t codePoint;
    // The Private Use code point ICU gives for this pointer, or 0 for none; gb18030PrivateUseCodes
    // lists the nonzero ones.
    char16_t privateUse;
};
constexpr Gb18030Entry kGb18030Entries[] = {
    {6555, 0x3000, 0},       {7182, 0xFE10, 0xE78D},  {7183, 0xFE12, 0xE78E},
    {7184, 0xFE11, 0xE78F},  {7185, 0xFE13, 0xE790},  {7186, 0xFE14, 0xE791},
    {7187, 0xFE15, 0xE792},  {7188, 0xFE16, 0xE793},  {7201, 0xFE17, 0xE794},
    {7202, 0xFE18, 0xE795},  {7208, 0xFE19, 0xE796},  {23775, 0x9FB4, 0xE81E},
    {23783, 0x9FB5, 0xE826}, {23788, 0x9FB6, 0xE82B}, {23789, 0x9FB7, 0xE82C},
    {23795, 0x9FB8, 0xE832}, {23812, 0x9FB9, 0xE843}, {23829, 0x9FBA, 0xE854},
    {23845, 0x9FBB, 0xE864},
};

// Index big5 entries that ICU's Big5-HKSCS table lacks or maps to the
// Private Use Area.
constexpr Entry kBig5Entries[] = {
    {1008, 0x9F97},  {1016, 0x9F96},  {1099, 0x31C0},  {1100, 0x31C1},  {1101, 0x31C2},
    {1102, 0x31C3},  {1103, 0x31C4},  {1105, 0x31C5},  {1108, 0x31C6},  {1109, 0x31C7},
    {1112, 0x31C8},  {1114, 0x31C9},  {1115, 0x31CA},  {1116, 0x31CB},  {1117, 0x31CC},
    {1119, 0x31CD},  {1120, 0x31CE},  {1170, 0x23DA},  {1171, 0x23DB},  {1730, 0x9FA6},
    {1772, 0x9FA7},  {1779, 0x9FA8},  {1812, 0x9FA9},  {1814, 0x9FAA},  {1816, 0x9FAB},
    {1821, 0x9FAC},  {1844, 0x9FAD},  {1845, 0x9FAE},  {1847, 0x9FAF},  {1866, 0x9FB2},
    {1892, 0x9FB3},  {2082, 0x7BB8},  {2088, 0x7C06},  {2103, 0x7CCE},  {2114, 0x7DD2},
    {2123, 0x7E1D},  {2148, 0x8005},  {2151, 0x8028},  {2221, 0x83C1},  {2239, 0x84A8},
    {2244, 0x840F},  {2303, 0x89A6},  {2304, 0x89A9},  {2354, 0x8D77},  {2400, 0x90FD},
    {2413, 0x92B9},  {2477, 0x975C},  {2498, 0x97FF},  {2605, 0x9F16},  {2673, 0x8503},
    {2746, 0x5159},  {2747, 0x515B},  {2748, 0x515D},  {2749, 0x515E},  {2771, 0x936E},
    {2780, 0x7479},  {2990, 0x6D67},  {3087, 0x799B},  {3259, 0x9097},  {3301, 0x975D},
    {3436, 0x701E},  {3451, 0x5B28},  {4136, 0x7201},  {4138, 0x77D7},  {4141, 0x7E87},
    {4182, 0x99D6},  {4206, 0x91D4},  {4220, 0x60DE},  {4230, 0x6FB6},  {4241, 0x8F36},
    {4258, 0x4FBB},  {4273, 0x71DF},  {4279, 0x9104},  {4282, 0x9DF0},  {4294, 0x83CF},
    {4329, 0x5C10},  {4330, 0x79E3},  {4349, 0x5A67},  {4419, 0x8F0B},  {4422, 0x7B51},
    {4494, 0x62D0},  {4624, 0x6062},  {4694, 0x75F9},  {4708, 0x6C4A},  {4742, 0x9B2E},
    {4748, 0x9F17},  {4815, 0x50ED},  {4828, 0x5F0C},  {4902, 0x880F},  {4922, 0x62CE},
    {4982, 0x7468},  {4992, 0x7162},  {4997, 0x7250},  {5432, 0x2400},  {5433, 0x2401},
    {5434, 0x2402},  {5435, 0x2403},  {5436, 0x2404},  {5437, 0x2405},  {5438, 0x2406},
    {5439, 0x2407},  {5440, 0x2408},  {5441, 0x2409},  {5442, 0x240A},  {5443, 0x240B},
    {5444, 0x240C},  {5445, 0x240D},  {5446, 0x240E},  {5447, 0x240F},  {5448, 0x2410},
    {5449, 0x2411},  {5450, 0x2412},  {5451, 0x2413},  {5452, 0x2414},  {5453, 0x2415},
    {5454, 0x2416},  {5455, 0x2417},  {5456, 0x2418},  {5457, 0x2419},  {5458, 0x241A},
    {5459, 0x241B},  {5460, 0x241C},  {5461, 0x241D},  {5462, 0x241E},  {5463, 0x241F},
    {5464, 0x2421},  {10942, 0x5EF4}, {10946, 0x65E0}, {10948, 0x7676}, {10950, 0x96B6},
    {10957, 0x3003}, {10958, 0x4EDD}, {11204, 0x31CF}, {11210, 0x9FB0}, {11212, 0x9FB1},
    {19028, 0x5029}, {19035, 0x507D}, {19088, 0x5305}, {19096, 0x5344}, {19112, 0x537F},
    {19162, 0x5605}, {19240, 0x5A77}, {19299, 0x5E75}, {19305, 0x5ED0}, {19326, 0x5F58},
    {19355, 0x60A4}, {19398, 0x6490}, {19439, 0x6674}, {19454, 0x675E}, {19553, 0x6C9C},
    {19554, 0x6E1D}, {19557, 0x6E2F}, {19611, 0x716E}, {19643, 0x732A}, {19672, 0x745C},
    {19697, 0x74E9}, {19748, 0x7809}};

// ISO-8859-16, bytes 0xA0-0xFF (0x80-0x9F are the C1 controls).
constexpr char16_t kIso8859_16[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB,
    0x0179, 0x00AD, 0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7,
    0x017E, 0x010D, 0x0219, 0x00BB, 0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102,
    0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9, 0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF,
    0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A, 0x0170, 0x00D9, 0x00DA, 0x00DB,
    0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107, 0x00E6, 0x00E7,
    0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

// A byte of a single-byte table that ICU's converter maps otherwise.
struct ByteEntry {
    Encoding encoding;
    unsigned char byte;
    char16_t codePoint;  // 0: none
};
constexpr ByteEntry kSingleByteEntries[] = {
    {Encoding::Koi8U, 0xAE, 0x045E},  {Encoding::Koi8U, 0xBE, 0x040E},
    {Encoding::Windows874, 0xDB, 0},  {Encoding::Windows874, 0xDC, 0},
    {Encoding::Windows874, 0xDD, 0},  {Encoding::Windows874, 0xDE, 0},
    {Encoding::Windows874, 0xFC, 0},  {Encoding::Windows874, 0xFD, 0},
    {Encoding::Windows874, 0xFE, 0},  {Encoding::Windows874, 0xFF, 0},
    {Encoding::Windows1253, 0xAA, 0}, {Encoding::Windows1255, 0xCA, 0x05BA},
};

// The ICU converter behind each single-byte table; ISO-8859-8 and ISO-8859-8-I share one. Every
// other encoding gets nullptr, including ISO-8859-16 and x-user-defined, which
// buildSingleByteTable fills without ICU.
const char* singleByteConverter(Encoding encoding) {
    switch (encoding) {
        case Encoding::Ibm866:
            return "ibm-866_P100-1995";
        case Encoding::Iso8859_2:
            return "ibm-912_P100-1995";
        case Encoding::Iso8859_3:
            return "ibm-913_P100-2000";
        case Encoding::Iso8859_4:
            return "ibm-914_P100-1995";
        case Encoding::Iso8859_5:
            return "ibm-915_P100-1995";
        case Encoding::Iso8859_6:
            return "ibm-1089_P100-1995";
        case Encoding::Iso8859_7:
            return "ibm-9005_X110-2007";
        case Encoding::Iso8859_8:
        case Encoding::Iso8859_8I:
            return "ibm-5012_P100-1999";
        case Encoding::Iso8859_10:
            return "iso-8859_10-1998";
        case Encoding::Iso8859_13:
            return "ibm-921_P100-1995";
        case Encoding::Iso8859_14:
            return "iso-8859_14-1998";
        case Encoding::Iso8859_15:
            return "ibm-923_P100-1998";
        case Encoding::Koi8R:
            return "ibm-878_P100-1996";
        case Encoding::Koi8U:
            return "ibm-1168_P100-2002";
        case Encoding::Macintosh:
            return "macos-0_2-10.2";
        case Encoding::Windows874:
            return "windows-874-2000";
        case Encoding::Windows1250:
            return "ibm-5346_P100-1998";
        case Encoding::Windows1251:
            return "ibm-5347_P100-1998";
        case Encoding::Windows1252:
            return "ibm-5348_P100-1997";
        case Encoding::Windows1253:
            return "ibm-5349_P100-1998";
        case Encoding::Windows1254:
            return "ibm-5350_P100-1998";
        case Encoding::Windows1255:
            return "ibm-9447_P100-2002";
        case Encoding::Windows1256:
            return "ibm-9448_X100-2005";
        case Encoding::Windows1257:
            return "ibm-9449_P100-2002";
        case Encoding::Windows1258:
            return "ibm-5354_P100-1998";
        case Encoding::XMacCyrillic:
            return "macos-7_3-10.2";
        default:
            return nullptr;
    }
}

// One slot per Encoding value, so singleByteTable can index by the enum directly; slots of
// encodings that are not single-byte are never filled.
constexpr std::size_t kSingleByteCount = static_cast<std::size_t>(Encoding::XUserDefined) + 1;

// Entry i is the code point of byte 0x80 + i, or 0 for none; bytes below 0x80 are ASCII and are
// not stored.
std::array<char16_t, 128> buildSingleByteTable(Encoding encoding) {
    std::array<char16_t, 128> table{};
    if (encoding == Encoding::XUserDefined) {
        // x-user-defined maps each byte into the Private Use Area by formula: 0x80 gives U+F780
        // and 0xFF gives U+F7FF.
        for (unsigned i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(0xF780 + i);
        return table;
    }
    if (encoding == Encoding::Iso8859_16) {
        // Bytes 0x80-0x9F map to the same C1 code points; the other 96 come from kIso8859_16.
        for (unsigned i = 0; i < 32; ++i) table[i] = static_cast<char16_t>(0x80 + i);
        for (unsigned i = 0; i < 96; ++i) table[32 + i] = kIso8859_16[i];
        return table;
    }
    const char* name = singleByteConverter(encoding);
    // Reached by every encoding without a converter, the multi-byte ones included.
    if (name == nullptr) throw std::logic_error("not a single-byte encoding");
    IcuTable icu(name);
    for (unsigned i = 0; i < 128; ++i) {
        const char32_t c = icu.codePoint({static_cast<unsigned char>(0x80 + i)});
        // A code point above 0xFFFF cannot be stored in a char16_t entry and is recorded as none.
        table[i] = c <= 0xFFFF ? static_cast<char16_t>(c) : 0;
    }
    // The overrides are applied after ICU's values, so they win, and a 0 code point removes a
    // mapping.
    for (const ByteEntry& entry : kSingleByteEntries) {
        if (entry.encoding == encoding) table[entry.byte - 0x80] = entry.codePoint;
    }
    return table;
}

}  // namespace

// Each table has its own once_flag, so concurrent first calls build one table once without waiting
// on the others. When the build throws, call_once leaves the flag unset and a later call tries
// again.
const std::array<char16_t, 128>& singleByteTable(Encoding encoding) {
    struct Tables {
        std::array<std::array<char16_t, 128>, kSingleByteCount> tables;
        std::array<std::once_flag, kSingleByteCount> built;
    };
    static Tables all;
    const auto at = static_cast<std::size_t>(encoding);
    std::call_once(all.built[at], [&] { all.tables[at] = buildSingleByteTable(encoding); });
    return all.tables[at];
}

// JIS X 0208 index of 11280 pointers read through Shift_JIS byte pairs, pointer = lead * 188 +
// trail. Lead bytes skip 0xA0-0xDF and trail bytes skip 0x7F: pointer 188 is 0x82 0x40, and
// pointer 5828 (lead 0x1F) is the first with lead byte 0xE0.
const std::vector<char16_t>& jis0208Index() {
    static const std::vector<char16_t> index = [] {
        std::vector<char16_t> table(11280, 0);
        IcuTable icu("ibm-943_P15A-2003");
        for (unsigned pointer = 0; pointer < table.size(); ++pointer) {
            // Pointers 8836 through 10715 stay 0 and are never asked of ICU.
            if (pointer >= 8836 && pointer <= 10715) continue;
            const unsigned lead = pointer / 188;
            const unsigned trail = pointer % 188;
            const char32_t c =
                icu.codePoint({static_cast<unsigned char>(lead + (lead < 0x1F ? 0x81 : 0xC1)),
                               static_cast<unsigned char>(trail + (trail < 0x3F ? 0x40 : 0x41))});
            if (c <= 0xFFFF) table[pointer] = static_cast<char16_t>(c);
        }
        return table;
    }();
    return index;
}

// JIS X 0212 index read through EUC-JP triples 0x8F, row + 0xA1, cell + 0xA1, with pointer = row *
// 94 + cell; pointer 94 is 0x8F 0xA2 0xA1. Pointers from 82 * 94 = 7708 up to 8835 stay 0.
const std::vector<char16_t>& jis0212Index() {
    static const std::vector<char16_t> index = [] {
        std::vector<char16_t> table(8836, 0);
        IcuTable icu("euc-jp-2007");
        // Rows 83 and up (lead 0xF3) hold only IBM extensions of ICU's.
        for (unsigned pointer = 0; pointer < 82 * 94; ++pointer) {
            const char32_t c = icu.codePoint({0x8F, static_cast<unsigned char>(pointer / 94 + 0xA1),
                                              static_cast<unsigned char>(pointer % 94 + 0xA1)});
            if (c <= 0xFFFF) table[pointer] = static_cast<char16_t>(c);
        }
        return table;
    }();
    return index;
}

// EUC-KR index of 126 * 190 = 23940 pointers: the lead byte is pointer / 190 + 0x81 and the trail
// byte pointer % 190 + 0x41, with no gap among trail bytes, so pointer 190 is 0x82 0x41. Private
// Use results are left empty.
const std::vector<char16_t>& eucKrIndex() {
    static const std::vector<char16_t> index = [] {
        std::vector<char16_t> table(std::size_t{126} * 190, 0);
        IcuTable icu("windows-949-2000");
        for (unsigned pointer = 0; pointer < table.size(); ++pointer) {
            const char32_t c = icu.codePoint({static_cast<unsigned char>(pointer / 190 + 0x81),
                                              static_cast<unsigned char>(pointer % 190 + 0x41)});
            if (c <= 0xFFFF && !privateUse(c)) table[pointer] = static_cast<char16_t>(c);
        }
        return table;
    }();
    return index;
}

// GB18030 two-byte index of the same 23940 pointers, but trail bytes skip 0x7F: trail 0x3E is byte
// 0x7E and 0x3F is 0x80. kGb18030Entries are written after ICU's values and replace them.
const std::vector<char16_t>& gb18030Index() {
    static const std::vector<char16_t> index = [] {
        std::vector<char16_t> table(std::size_t{126} * 190, 0);
        IcuTable icu("gb18030");
        for (unsigned pointer = 0; pointer < table.size(); ++pointer) {
            const unsigned trail = pointer % 190;
            const char32_t c =
                icu.codePoint({static_cast<unsigned char>(pointer / 190 + 0x81),
                               static_cast<unsigned char>(trail + (trail < 0x3F ? 0x40 : 0x41))});
            if (c <= 0xFFFF) table[pointer] = static_cast<char16_t>(c);
        }
        for (const Gb18030Entry& entry : kGb18030Entries) table[entry.pointer] = entry.codePoint;
        return table;
    }();
    return index;
}

// Pairs each nonzero Private Use code point of kGb18030Entries with its pointer, skipping the
// entry that has none. Unlike the tables, the list is built anew on every call.
std::vector<std::pair<char32_t, std::uint32_t>> gb18030PrivateUseCodes() {
    std::vector<std::pair<char32_t, std::uint32_t>> codes;
    for (const Gb18030Entry& entry : kGb18030Entries) {
        if (entry.privateUse != 0) codes.emplace_back(entry.privateUse, entry.pointer);
    }
    return codes;
}

// GB18030 four-byte index of 39420 pointers, each byte one digit of a mixed-radix number: pointer
// = (((b1 - 0x81) * 10 + (b2 - 0x30)) * 126 + (b3 - 0x81)) * 10 + (b4 - 0x30). Pointer 0 is 81 30
// 81 30 and pointer 39419 is 84 31 A4 39.
const std::vector<char16_t>& gb18030FourByteIndex() {
    static const std::vector<char16_t> index = [] {
        std::vector<char16_t> table(39420, 0);
        IcuTable icu("gb18030");
        for (unsigned pointer = 0; pointer < table.size(); ++pointer) {
            const auto byte4 = static_cast<unsigned char>(pointer % 10 + 0x30);
            const auto byte3 = static_cast<unsigned char>(pointer / 10 % 126 + 0x81);
            const auto byte2 = static_cast<unsigned char>(pointer / 1260 % 10 + 0x30);
            const auto byte1 = static_cast<unsigned char>(pointer / 12600 + 0x81);
            const char32_t c = icu.codePoint({byte1, byte2, byte3, byte4});
            // Results above 0xFFFF do not fit the char16_t entries and stay 0.
            if (c <= 0xFFFF) table[pointer] = static_cast<char16_t>(c);
        }
        return table;
    }();
    return index;
}

// Big5 index of 126 * 157 pointers, held as char32_t so that code points above U+FFFF are kept,
// unlike the other indexes. The lead byte is pointer / 157 + 0x81, and trail bytes skip 0x7F-0xA0:
// trail 0x3E is byte 0x7E and 0x3F is 0xA1.
const std::vector<char32_t>& big5Index() {
    static const std::vector<char32_t> index = [] {
        std::vector<char32_t> table(std::size_t{126} * 157, 0);
        IcuTable icu("ibm-1375_P100-2008");
        // Leads 0x81-0x86 are a user-defined area, none of the index.
        for (unsigned pointer = 6 * 157; pointer < table.size(); ++pointer) {
            const unsigned trail = pointer % 157;
            const char32_t c =
                icu.codePoint({static_cast<unsigned char>(pointer / 157 + 0x81),
                               static_cast<unsigned char>(trail + (trail < 0x3F ? 0x40 : 0x62))});
            // Private Use results stay 0; a failed decode is 0 already.
            if (!privateUse(c)) table[pointer] = c;
        }
        // kBig5Entries are written last, filling the entries ICU lacks and those it maps to the
        // Private Use Area.
        for (const Entry& entry : kBig5Entries) table[entry.pointer] = entry.codePoint;
        return table;
    }();
    return index;
}

}  // namespace vlmk::html::detail
