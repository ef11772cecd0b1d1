/*
 * Checks encoding labels, the charset of a Content-Type, and the EncodingDetector, which picks a
 * document's encoding from a byte-order mark, the Content-Type, an XML declaration, a meta tag or
 * a guess. detectCases holds the expected encoding and source for each document. detectEncoding
 * takes a whole document at once, while an EncodingDetector is fed blocks until feed returns true,
 * with finish called when the document ends undecided. Both paths must agree for every block size,
 * and further tests pin down when the detector decides and how far it looks.
 */
#include "html/encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vlmk::html {
namespace {

// A run of plain ASCII bytes that pushes the markup after it past a chosen byte count.
std::string pad(std::size_t length) { return std::string(length, 'x'); }

TEST(Encoding, LabelsNameTheStandardsEncodings) {
    struct Case {
        std::string label;
        const char* name;  // nullptr: no encoding
    };
    // Labels match in any ASCII case once space, tab, LF, FF and CR are trimmed from both ends.
    // Vertical tab, NUL and no-break space are not trimmed, so those labels fail, as do labels
    // with any extra character.
    const Case cases[] = {
        {"utf-8", "UTF-8"},
        {"unicode-1-1-utf-8", "UTF-8"},
        {"x-unicode20utf8", "UTF-8"},
        {"latin1", "windows-1252"},
        {"iso-8859-1", "windows-1252"},
        {"us-ascii", "windows-1252"},
        {"ascii", "windows-1252"},
        {"ansi_x3.4-1968", "windows-1252"},
        {"iso-8859-9", "windows-1254"},
        {"iso-8859-11", "windows-874"},
        {"tis-620", "windows-874"},
        {"iso-8859-8-i", "ISO-8859-8-I"},
        {"visual", "ISO-8859-8"},
        {"iso-8859-16", "ISO-8859-16"},
        {"koi8-ru", "KOI8-U"},
        {"x-mac-ukrainian", "x-mac-cyrillic"},
        {"mac", "macintosh"},
        {"gb2312", "GBK"},
        {"chinese", "GBK"},
        {"gb18030", "gb18030"},
        {"big5-hkscs", "Big5"},
        {"x-x-big5", "Big5"},
        {"ms932", "Shift_JIS"},
        {"windows-31j", "Shift_JIS"},
        {"cseucpkdfmtjapanese", "EUC-JP"},
        {"csiso2022jp", "ISO-2022-JP"},
        {"windows-949", "EUC-KR"},
        {"ks_c_5601-1987", "EUC-KR"},
        {"iso-2022-kr", "replacement"},
        {"hz-gb-2312", "replacement"},
        {"utf-16", "UTF-16LE"},
        {"unicode", "UTF-16LE"},
        {"ucs-2", "UTF-16LE"},
        {"unicodefffe", "UTF-16BE"},
        {"x-user-defined", "x-user-defined"},
        {"UTF-8", "UTF-8"},
        {"Shift_JIS", "Shift_JIS"},
        {" \t\n\f\rkoi8-r \t\n\f\r", "KOI8-R"},
        {"utf-32", nullptr},
        {"utf-7", nullptr},
        {"iso-8859-12", nullptr},
        {"cp936", nullptr},
        {"latin1;", nullptr},
        {"\vutf-8", nullptr},
        {std::string("utf-8\0", 6), nullptr},
        {"utf-8\xC2\xA0", nullptr},
        {"", nullptr},
        {"   ", nullptr},
        {"utf-8-but-much-longer-than-any-label", nullptr},
    };
    // A null name expects no encoding. Otherwise the canonical name of the encoding found must
    // match.
    for (const Case& c : cases) {
        const std::optional<Encoding> encoding = encodingForLabel(c.label);
        if (c.name == nullptr) {
            EXPECT_FALSE(encoding) << "\"" << c.label << "\"";
        } else {
            // ASSERT comes first so that an empty optional is never dereferenced.
            ASSERT_TRUE(encoding) << "\"" << c.label << "\"";
            EXPECT_EQ(encodingName(*encoding), c.name) << "\"" << c.label << "\"";
        }
    }
}

TEST(Encoding, EveryNameIsALabelOfItsEncoding) {
    // Walks every value from 0 to XUserDefined, which assumes the enumerators are consecutive and
    // XUserDefined is the last. Each canonical name must map back to its own encoding.
    for (int i = 0; i <= static_cast<int>(Encoding::XUserDefined); ++i) {
        const auto encoding = static_cast<Encoding>(i);
        EXPECT_EQ(encodingForLabel(encodingName(encoding)), encoding) << encodingName(encoding);
    }
}

TEST(Encoding, ContentTypeCharsetAsTheNetworkStackReadsIt) {
    struct Case {
        const char* name;
        const char* contentType;
        const char* charset;  // nullptr: none
    };
    // The parameter name matches in any case. A space before "=" makes a different name, while one
    // after it is skipped. Quotes are dropped, with backslash escapes inside them. An unclosed
    // quote runs to the end. The first charset wins, and a type without "/" yields nothing.
    const Case cases[] = {
        {"plain", "text/html; charset=koi8-r", "koi8-r"},
        {"quoted", "text/html; charset=\"koi8-r\"", "koi8-r"},
        {"backslash escapes in quotes", "text/html; charset=\"koi\\8-r\"", "koi8-r"},
        {"a quote left open", "text/html; charset=\"koi8-r", "koi8-r"},
        {"single quotes are the value's", "text/html; charset='koi8-r'", "'koi8-r'"},
        {"upper case name", "text/html; CHARSET=KOI8-R", "KOI8-R"},
        {"other parameters first", "text/html;foo=bar;charset=koi8-r", "koi8-r"},
        {"a name without a value", "text/html; foo; charset=koi8-r", "koi8-r"},
        {"spaces around", "text/html ;  charset=koi8-r  ", "koi8-r"},
        {"space after =", "text/html; charset= koi8-r", "koi8-r"},
        {"space before = names another parameter", "text/html; charset =koi8-r", nullptr},
        {"words after the label", "text/html; charset=koi8-r junk", "koi8-r junk"},
        {"; in quotes", "text/html; charset=\"koi8-r;x\"", "koi8-r;x"},
        {"the first charset", "text/html; charset=bogus; charset=koi8-r", "bogus"},
        {"empty", "text/html; charset=", nullptr},
        {"empty in quotes", "text/html; charset=\"\"", ""},
        {"*/*", "*/*; charset=koi8-r", "koi8-r"},
        {"no type", "charset=koi8-r", nullptr},
        {"a type without /", "html; charset=koi8-r", nullptr},
        {"no parameter", "text/html", nullptr},
        {"nothing", "", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<std::string> charset = charsetOfContentType(c.contentType);
        if (c.charset == nullptr) {
            EXPECT_FALSE(charset) << c.name;
        } else {
            // value_or("(none)") shows a missing charset in the failure message rather than
            // throwing.
            EXPECT_EQ(charset.value_or("(none)"), c.charset) << c.name;
        }
    }
}

// One detection case: a Content-Type header, the document bytes, the expected canonical name, and
// the source expected to decide.
struct DetectCase {
    const char* name;
    std::string contentType;
    std::string document;
    const char* encoding;
    EncodingSource source;
};

// The browser's answers (document.characterSet, recorded by
// bench/encoding_reference) but where nothing names the encoding: there the
// browser takes its default, the detector its guess.
std::vector<DetectCase> detectCases() {
    // Every case looks for this meta. A result of KOI8-R shows it was found; UTF-8 from a guess
    // shows it was not.
    const std::string meta = "<meta charset=koi8-r>";
    // One-letter aliases for the sources keep the table rows short.
    const auto M = EncodingSource::Meta;
    const auto G = EncodingSource::Guess;
    const auto X = EncodingSource::XmlDeclaration;
    const auto C = EncodingSource::ContentType;
    const auto B = EncodingSource::ByteOrderMark;
    // Rows near 1,024 bytes come in pairs one byte apart. After the body has begun, a meta
    // starting at byte 1,023 counts and one at 1,024 does not. With the 6-byte "<body>", pad(1017)
    // puts the meta at offset 1,023 and pad(1018) at 1,024.
    return {
        {"meta at the start", "", meta + "<p>ok", "KOI8-R", M},
        {"meta in the head after 1,024 bytes", "", "<head><title>" + pad(2000) + "</title>" + meta,
         "KOI8-R", M},
        {"meta after link, script and style", "",
         "<head><link rel=x href=y><script>" + pad(3000) + "</script><style>a{}</style>" + meta,
         "KOI8-R", M},
        {"meta after the body began, within 1,024 bytes", "", "<body><p>hi</p>" + meta, "KOI8-R",
         M},
        {"meta after the body began, after 1,024 bytes", "",
         "<body><p>" + pad(1100) + "</p>" + meta, "UTF-8", G},
        {"meta starting at byte 1,023 after body", "", "<body>" + pad(1017) + meta, "KOI8-R", M},
        {"meta starting at byte 1,024 after body", "", "<body>" + pad(1018) + meta, "UTF-8", G},
        {"body tag across byte 1,024, meta right after", "", pad(1020) + "<body>" + meta, "UTF-8",
         G},
        {"meta after </head> within 1,024 bytes", "", "<head></head>" + meta, "KOI8-R", M},
        {"meta after </head> and text past 1,024 bytes", "", "<head></head>" + pad(1100) + meta,
         "UTF-8", G},
        {"meta after 5,000 bytes of text", "", pad(5000) + meta, "KOI8-R", M},
        {"meta after a 5,000-byte comment", "", "<!--" + pad(5000) + "-->" + meta, "KOI8-R", M},
        {"meta in a comment", "", "<!--" + meta + "--><p>ok", "UTF-8", G},
        {"meta in a comment with dashes", "", "<!-- a -- b --->" + meta, "KOI8-R", M},
        {"meta after an abrupt comment", "", "<!-->" + meta, "KOI8-R", M},
        {"meta in --!> comment", "", "<!-- --!" + meta + "--!>", "UTF-8", G},
        {"meta in a title", "", "<title>" + meta + "</title>", "UTF-8", G},
        {"meta after a title", "", "<title>x</title >" + meta, "KOI8-R", M},
        {"end tag of another element in a title", "", "<title></p>" + meta, "UTF-8", G},
        {"meta in noscript (the scan runs without scripting)", "",
         "<head><noscript>" + meta + "</noscript>", "KOI8-R", M},
        {"meta after </div> past 1,024 bytes", "",
         "<head><title>" + pad(2000) + "</title></div>" + meta, "UTF-8", G},
        {"meta after </html> past 1,024 bytes", "",
         "<head><title>" + pad(2000) + "</title></html>" + meta, "UTF-8", G},
        {"meta after a second <html> past 1,024 bytes", "",
         "<html><title>" + pad(2000) + "</title><html><head>" + meta, "KOI8-R", M},
        {"meta after <object></object> past 1,024 bytes", "",
         "<head><title>" + pad(2000) + "</title><object></object>" + meta, "KOI8-R", M},
        {"meta after <template> past 1,024 bytes", "",
         "<head><title>" + pad(2000) + "</title><template></template>" + meta, "UTF-8", G},
        {"meta after <svg> past 1,024 bytes", "",
         "<head><title>" + pad(2000) + "</title><svg></svg>" + meta, "UTF-8", G},
        {"meta after a doctype and a processing instruction", "",
         "<!doctype html><?php x ?><head><title>" + pad(2000) + "</title>" + meta, "KOI8-R", M},
        {"meta in script", "", "<script>" + meta + "</script>", "UTF-8", G},
        {"meta after </script >", "", "<script>x</script >" + meta, "KOI8-R", M},
        {"meta in textarea", "", "<textarea>" + meta + "</textarea>", "UTF-8", G},
        {"meta in style", "", "<style>" + meta + "</style>", "UTF-8", G},
        {"meta in xmp", "", "<xmp>" + meta + "</xmp>", "UTF-8", G},
        {"meta in iframe", "", "<iframe>" + meta + "</iframe>", "UTF-8", G},
        {"meta in noembed", "", "<noembed>" + meta + "</noembed>", "UTF-8", G},
        {"meta in noframes", "", "<noframes>" + meta + "</noframes>", "UTF-8", G},
        {"meta after plaintext", "", "<plaintext></plaintext>" + meta, "UTF-8", G},
        {"meta in escaped script data", "",
         "<script><!--<script></script>" + meta + "</script>--></script>", "UTF-8", G},
        {"meta after a double-escaped script", "",
         "<head><script>" + pad(2000) + "<!--<script>--></script>" + meta, "KOI8-R", M},
        {"meta in an attribute value", "", "<a title=\"" + meta + "\">", "UTF-8", G},
        {"meta in svg at the start", "", "<svg>" + meta + "</svg>", "KOI8-R", M},
        {"CDATA is a bogus comment", "", "<![CDATA[" + meta + "]]>", "UTF-8", G},
        {"\"< meta\" is text", "", "< meta charset=koi8-r>", "UTF-8", G},
        {"metax is no meta", "", "<metax charset=koi8-r>", "UTF-8", G},
        {"</meta> is no meta", "", "</meta charset=koi8-r>", "UTF-8", G},
        {"meta cut by the end", "", "<p>ok<meta charset=koi8-r", "UTF-8", G},
        {"an unquoted value takes the slash", "", "<meta charset=koi8-r/>", "UTF-8", G},
        {"upper case", "", "<META CHARSET=KOI8-R>", "KOI8-R", M},
        {"single-quoted", "", "<meta charset='koi8-r'>", "KOI8-R", M},
        {"\"/\" between name and attribute", "", "<meta/charset=koi8-r>", "KOI8-R", M},
        {"\">\" in a quoted attribute", "", "<meta title=\">\" charset=koi8-r>", "KOI8-R", M},
        {"character reference in the value", "", "<meta charset=\"koi8&#45;r\">", "KOI8-R", M},
        {"spaces around the label", "", "<meta charset=\" koi8-r \">", "KOI8-R", M},
        {"NUL in the value", "", std::string("<meta charset=koi8-r\0>", 22), "UTF-8", G},
        {"unknown label, then a good meta", "", "<meta charset=bogus>" + meta, "KOI8-R", M},
        {"two charset attributes: the last", "", "<meta charset=koi8-r charset=iso-8859-5>",
         "ISO-8859-5", M},
        {"a good charset attribute, then an empty one", "", "<meta charset=koi8-r charset=\"\">",
         "UTF-8", G},
        {"charset before content", "",
         "<meta charset=koi8-r http-equiv=content-type content=\"charset=iso-8859-5\">", "KOI8-R",
         M},
        {"content before charset", "",
         "<meta http-equiv=content-type content=\"charset=iso-8859-5\" charset=koi8-r>", "KOI8-R",
         M},
        {"empty charset, then content", "",
         "<meta charset=\"\" http-equiv=content-type content=\"charset=koi8-r\">", "UTF-8", G},
        {"http-equiv", "",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=koi8-r\">", "KOI8-R", M},
        {"content before http-equiv", "",
         "<meta content=\"text/html; charset=koi8-r\" http-equiv=content-type>", "KOI8-R", M},
        {"content without http-equiv", "", "<meta content=\"text/html; charset=koi8-r\">", "UTF-8",
         G},
        {"http-equiv with a space", "",
         "<meta http-equiv=\" content-type\" content=\"charset=koi8-r\">", "UTF-8", G},
        {"http-equiv content-type, then refresh", "",
         "<meta http-equiv=content-type http-equiv=refresh content=\"charset=koi8-r\">", "KOI8-R",
         M},
        {"two contents: the last", "",
         "<meta http-equiv=content-type content=\"charset=iso-8859-5\" content=\"charset=koi8-r\">",
         "KOI8-R", M},
        {"a content with a charset, then one without", "",
         "<meta http-equiv=content-type content=\"charset=koi8-r\" content=\"text/html\">", "UTF-8",
         G},
        {"upper case in content", "",
         "<meta http-equiv=CONTENT-TYPE content=\"TEXT/HTML; CHARSET=KOI8-R\">", "KOI8-R", M},
        {"quoted label in content", "",
         "<meta http-equiv=content-type content=\"text/html; charset='koi8-r'\">", "KOI8-R", M},
        {"unclosed quote in content", "",
         "<meta http-equiv=content-type content=\"text/html; charset='koi8-r\">", "UTF-8", G},
        {"spaces around = in content", "",
         "<meta http-equiv=content-type content=\"charset = koi8-r ;x\">", "KOI8-R", M},
        {"charsetx= before charset= in content", "",
         "<meta http-equiv=content-type content=\"charsetx=1; charset=koi8-r\">", "KOI8-R", M},
        {"two charsets in content: the first", "",
         "<meta http-equiv=content-type content=\"charset=bogus; charset=koi8-r\">", "UTF-8", G},
        {"\"charset=;\" in content", "",
         "<meta http-equiv=content-type content=\"charset=;charset=koi8-r\">", "UTF-8", G},
        {"meta naming UTF-16 means UTF-8", "", "<meta charset=utf-16be>", "UTF-8", M},
        {"content naming UTF-16 means UTF-8", "",
         "<meta http-equiv=content-type content=\"charset=utf-16\">", "UTF-8", M},
        {"meta naming x-user-defined means windows-1252", "", "<meta charset=x-user-defined>",
         "windows-1252", M},
        {"meta naming iso-2022-kr", "", "<meta charset=iso-2022-kr>", "replacement", M},
        {"meta naming latin1", "", "<meta charset=latin1>", "windows-1252", M},
        {"meta naming utf-32 (no label)", "", "<meta charset=utf-32>", "UTF-8", G},
        {"XML declaration", "", "<?xml version=\"1.0\" encoding=\"koi8-r\"?><p>ok", "KOI8-R", X},
        {"XML declaration, then meta", "",
         "<?xml version=\"1.0\" encoding=\"koi8-r\"?><meta charset=iso-8859-5>", "ISO-8859-5", M},
        {"XML declaration after a space", "", " <?xml version=\"1.0\" encoding=\"koi8-r\"?>",
         "UTF-8", G},
        {"XML declaration in upper case", "", "<?XML version=\"1.0\" encoding=\"koi8-r\"?>",
         "UTF-8", G},
        {"XML declaration, single quotes", "", "<?xml version='1.0' encoding='koi8-r'?>", "KOI8-R",
         X},
        {"XML declaration, spaces around =", "", "<?xml version=\"1.0\" encoding = \"koi8-r\" ?>",
         "KOI8-R", X},
        {"XML declaration with an unknown label, then meta", "",
         "<?xml version=\"1.0\" encoding=\"bogus\"?>" + meta, "KOI8-R", M},
        {"XML declaration naming UTF-16", "", "<?xml version=\"1.0\" encoding=\"utf-16\"?>",
         "UTF-8", X},
        {"XML declaration naming x-user-defined", "",
         "<?xml version=\"1.0\" encoding=\"x-user-defined\"?>", "x-user-defined", X},
        {"XML declaration shorter than 8 bytes", "", "<?xml?>", "UTF-8", G},
        {"XML declaration beside Content-Type", "text/html; charset=iso-8859-5",
         "<?xml version=\"1.0\" encoding=\"koi8-r\"?>", "ISO-8859-5", C},
        {"UTF-16LE XML declaration without a mark", "", std::string("<\0?\0x\0m\0l\0 \0", 12),
         "UTF-16LE", X},
        {"UTF-16BE XML declaration without a mark", "", std::string("\0<\0?\0x\0m\0l\0 ", 12),
         "UTF-16BE", X},
        {"Content-Type charset", "text/html; charset=koi8-r", "<meta charset=iso-8859-5>", "KOI8-R",
         C},
        {"Content-Type unknown charset, then meta", "text/html; charset=bogus", meta, "KOI8-R", M},
        {"Content-Type empty charset, then meta", "text/html; charset=", meta, "KOI8-R", M},
        {"Content-Type unknown charset first", "text/html; charset=bogus; charset=koi8-r",
         "<meta charset=iso-8859-5>", "ISO-8859-5", M},
        {"Content-Type charset without a type", "charset=koi8-r", "<p>ok", "UTF-8", G},
        {"Content-Type naming UTF-16", "text/html; charset=utf-16", "<\0p\0>\0", "UTF-16LE", C},
        {"Content-Type naming x-user-defined", "text/html; charset=x-user-defined", "<p>ok",
         "x-user-defined", C},
        {"Content-Type naming iso-2022-kr", "text/html; charset=iso-2022-kr", "<p>ok",
         "replacement", C},
        {"UTF-8 mark beside Content-Type", "text/html; charset=koi8-r", "\xEF\xBB\xBF<p>ok",
         "UTF-8", B},
        {"UTF-16LE mark beside a meta", "", std::string("\xFF\xFE<\0m\0", 6), "UTF-16LE", B},
        {"UTF-16BE mark beside Content-Type", "text/html; charset=utf-8",
         std::string("\xFE\xFF\0<", 4), "UTF-16BE", B},
        {"a mark alone", "", "\xFE\xFF", "UTF-16BE", B},
        {"nothing: ASCII", "", "<p>ok", "UTF-8", G},
        {"nothing: valid UTF-8", "", "<p>\xC3\xA9", "UTF-8", G},
        {"nothing: not UTF-8", "", "<p>\xE9", "windows-1252", G},
        {"nothing: UTF-8 cut by the end", "", "<p>\xE2\x82", "windows-1252", G},
        {"nothing: the first byte of a mark", "", "\xEFx", "windows-1252", G},
        {"nothing: empty", "", "", "UTF-8", G},
    };
}

// The name plus the source's numeric value, printed when a source does not match.
std::string describe(const DetectedEncoding& detected) {
    return std::string(encodingName(detected.encoding)) + " from source " +
           std::to_string(static_cast<int>(detected.source));
}

TEST(EncodingDetector, DecidesAsTheBrowserDoes) {
    for (const DetectCase& c : detectCases()) {
        // detectEncoding takes the whole document and its Content-Type at once.
        const DetectedEncoding detected = detectEncoding(c.document, c.contentType);
        EXPECT_EQ(encodingName(detected.encoding), c.encoding) << c.name;
        EXPECT_EQ(detected.source, c.source) << c.name << ": " << describe(detected);
    }
}

TEST(EncodingDetector, DecidesTheSameWhateverTheBlocks) {
    for (const DetectCase& c : detectCases()) {
        // Blocks of 1, 2, 3, 7 and 100 bytes split marks, tags and labels at many places. Feeding
        // stops at the first block that decides, and finish is needed only when the document runs
        // out first.
        for (const std::size_t block : {1, 2, 3, 7, 100}) {
            EncodingDetector detector(c.contentType);
            bool decided = false;
            for (std::size_t at = 0; at < c.document.size() && !decided; at += block) {
                decided = detector.feed(std::string_view(c.document).substr(at, block));
            }
            if (!decided) detector.finish();
            EXPECT_EQ(encodingName(detector.result().encoding), c.encoding)
                << c.name << " in blocks of " << block;
            EXPECT_EQ(detector.result().source, c.source) << c.name << " in blocks of " << block;
        }
    }
}

TEST(EncodingDetector, ByteOrderMarkLength) {
    // The length is 3 for the UTF-8 mark and 2 for either UTF-16 mark. It is 0 when no mark
    // decided, as with a meta.
    EXPECT_EQ(detectEncoding("\xEF\xBB\xBFx").byteOrderMarkLength, 3);
    EXPECT_EQ(detectEncoding("\xFF\xFEx").byteOrderMarkLength, 2);
    EXPECT_EQ(detectEncoding("\xFE\xFFx").byteOrderMarkLength, 2);
    EXPECT_EQ(detectEncoding("<meta charset=utf-8>").byteOrderMarkLength, 0);
}

TEST(EncodingDetector, DecidesOnceTheHeadIsOverAndStopsLooking) {
    EncodingDetector detector;
    // While the head is open, the detector keeps waiting for a meta.
    EXPECT_FALSE(detector.feed("<html><head><title>x</title>")) << "the head goes on";
    // 28 + 13 + 500 gives 541 bytes so far, still below 1,024.
    EXPECT_FALSE(detector.feed("</head><body>" + pad(500))) << "not yet 1,024 bytes";
    // 600 more bytes make 1,141 with the body begun, so the detector decides, guessing UTF-8 from
    // bytes that are all ASCII.
    EXPECT_TRUE(detector.feed(pad(600)));
    // Once the detector has decided, feed keeps returning true and ignores new bytes, so neither
    // the meta nor the non-UTF-8 byte changes the result.
    EXPECT_TRUE(detector.feed("<meta charset=koi8-r>\xE9")) << "later bytes change nothing";
    EXPECT_EQ(detector.result().encoding, Encoding::Utf8);
    EXPECT_EQ(detector.result().source, EncodingSource::Guess);
}

TEST(EncodingDetector, DecidesAtAMetaWithoutTheRest) {
    EncodingDetector detector;
    // The tag is not closed until ">" arrives, so the detector waits even after the label is
    // complete.
    EXPECT_FALSE(detector.feed("<meta charset="));
    EXPECT_FALSE(detector.feed("koi8-r"));
    EXPECT_TRUE(detector.feed("><p>"));
    EXPECT_EQ(detector.result().encoding, Encoding::Koi8R);
}

// The guess looks at every byte it was given before it decided.
TEST(EncodingDetector, GuessLooksAtTheWholeDecidingBlock) {
    // The document is 2,007 bytes: "<body>", 2,000 bytes of pad, then one byte that is not UTF-8.
    // Taken whole, it is guessed as windows-1252.
    const std::string document = "<body>" + pad(2000) + "\xE9";
    EXPECT_EQ(detectEncoding(document).encoding, Encoding::Windows1252);
    EncodingDetector detector;
    // In 100-byte blocks, 1,024 bytes pass in the block from 1,000 to 1,100, so the detector
    // decides there. The guess saw only ASCII, and the last byte, at offset 2,006, is never fed.
    for (std::size_t at = 0; at < document.size() && !detector.feed(document.substr(at, 100));
         at += 100) {
    }
    EXPECT_EQ(detector.result().encoding, Encoding::Utf8) << "decided before the last byte";
}

TEST(EncodingDetector, ScansNoFurtherThanItsLimit) {
    const std::string document = "<head><title>" + pad(3000) + "</title><meta charset=koi8-r>";
    // The second argument caps the scan at 2,048 bytes. Reaching the cap with no answer decides on
    // a guess.
    EncodingDetector limited({}, 2048);
    EXPECT_TRUE(limited.feed(document.substr(0, 2048)));
    EXPECT_EQ(limited.result().source, EncodingSource::Guess);
    EncodingDetector unlimited;
    // With no cap, the open title keeps the detector waiting until the meta arrives in the second
    // block.
    EXPECT_FALSE(unlimited.feed(document.substr(0, 2048)));
    EXPECT_TRUE(unlimited.feed(document.substr(2048)));
    EXPECT_EQ(unlimited.result().encoding, Encoding::Koi8R);
}

TEST(EncodingDetector, ContentTypeDecidesAtTheFirstBytes) {
    EncodingDetector detector("text/html; charset=shift_jis");
    // 0xEF could begin a UTF-8 mark, which would outrank the header, so one byte is not enough to
    // decide.
    EXPECT_FALSE(detector.feed("\xEF")) << "a byte-order mark may follow";
    EXPECT_TRUE(detector.feed("x"));
    EXPECT_EQ(detector.result().encoding, Encoding::ShiftJis);
    EncodingDetector plain("text/html; charset=euc-kr");
    // "<" cannot begin a mark, so the header decides at once.
    EXPECT_TRUE(plain.feed("<"));
    EXPECT_EQ(plain.result().encoding, Encoding::EucKr);
}

}  // namespace
}  // namespace vlmk::html
