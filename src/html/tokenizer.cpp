#include "html/tokenizer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "html/attribute_value.h"
#include "html/byte_search.h"
#include "unicode/utf8.h"

namespace vlmk::html {
namespace {

enum class State : std::uint8_t {
    Data,
    TagOpen,
    EndTagOpen,
    TagName,
    BeforeAttributeName,
    AttributeName,
    AfterAttributeName,
    BeforeAttributeValue,
    AttributeValueDoubleQuoted,
    AttributeValueSingleQuoted,
    AttributeValueUnquoted,
    AfterAttributeValueQuoted,
    SelfClosingStartTag,
    BogusComment,
    MarkupDeclarationOpen,
    CommentStart,
    CommentStartDash,
    Comment,
    CommentEndDash,
    CommentEnd,
    CommentEndBang,
    Doctype,
    CdataSection,
    CdataSectionBracket,
    CdataSectionEnd,
    // RAWTEXT and RCDATA: the same to a reader of tags.
    RawText,
    RawTextLessThan,
    RawTextEndTagOpen,
    ScriptData,
    ScriptDataLessThan,
    ScriptDataEndTagOpen,
    ScriptDataEscapeStart,
    ScriptDataEscapeStartDash,
    ScriptDataEscaped,
    ScriptDataEscapedDash,
    ScriptDataEscapedDashDash,
    ScriptDataEscapedLessThan,
    ScriptDataEscapedEndTagOpen,
    ScriptDataDoubleEscapeStart,
    ScriptDataDoubleEscaped,
    ScriptDataDoubleEscapedDash,
    ScriptDataDoubleEscapedDashDash,
    ScriptDataDoubleEscapedLessThan,
    ScriptDataDoubleEscapeEnd,
    // The name of a possible end tag of raw text or script data; where it
    // falls short, the tokenizer goes back to `textState_`.
    TextEndTagName,
    Plaintext,
    // The sink stopped the tokenizer: the rest is skipped.
    Stopped,
};

using detail::FindAnyOf;
using detail::FindByte;

bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isWhitespace(char c) { return c == '\t' || c == '\n' || c == '\f' || c == ' ' || c == '\r'; }
char toLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The bytes the quick reading of a tag skips over, one bit per rule.
enum ByteClass : std::uint8_t {
    kSpace = 1,        // tab, LF, FF, CR, space
    kUnquotedEnd = 2,  // white space and ">"
};

constexpr auto kByteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (unsigned char c : std::string_view("\t\n\f\r ")) classes[c] = kSpace | kUnquotedEnd;
    classes['>'] = kUnquotedEnd;
    return classes;
}();

std::uint8_t byteClass(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

// The first byte of class `stop` from `p`, or `end`.
const char* skipUntil(const char* p, const char* end, std::uint8_t stop) {
    while (p < end && (byteClass(*p) & stop) == 0) ++p;
    return p;
}

// Short names compare faster byte by byte than through a library call.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (toLower(a[i]) != toLower(b[i])) return false;
    }
    return true;
}

template <std::size_t N>
bool isOneOf(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// HTML start tags that end foreign content.
constexpr std::array<std::string_view, 44> kBreakOutTags = {
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

constexpr std::array<std::string_view, 10> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta"};
constexpr std::array<std::string_view, 7> kMoreVoidElements = {
    "source", "track", "wbr", "keygen", "param", "basefont", "frame"};
// Start tags that open no element in the body: those it drops, and <html>
// and <body>, whose attributes go to the elements already open.
constexpr std::array<std::string_view, 12> kDroppedInBody = {
    "body",  "caption", "colgroup", "frameset", "head",  "html",
    "tbody", "td",      "tfoot",    "th",       "thead", "tr"};

// The HTML elements that hold other elements, but body and html (which
// an end tag does not close where foreign content is open) and form (whose
// end tag takes it out of the stack alone). Sorted.
constexpr std::array<std::string_view, 108> kHtmlContainers = {
    "a",        "abbr",       "acronym",  "address",  "applet",   "article",    "aside",  "audio",
    "b",        "bdi",        "bdo",      "big",      "blink",    "blockquote", "button", "canvas",
    "caption",  "center",     "cite",     "code",     "data",     "datalist",   "dd",     "del",
    "details",  "dfn",        "dialog",   "dir",      "div",      "dl",         "dt",     "em",
    "fieldset", "figcaption", "figure",   "font",     "footer",   "h1",         "h2",     "h3",
    "h4",       "h5",         "h6",       "header",   "hgroup",   "i",          "ins",    "isindex",
    "kbd",      "label",      "legend",   "li",       "listing",  "main",       "map",    "mark",
    "marquee",  "menu",       "menuitem", "meter",    "multicol", "nav",        "nextid", "nobr",
    "noscript", "object",     "ol",       "optgroup", "option",   "output",     "p",      "picture",
    "pre",      "progress",   "q",        "rb",       "rp",       "rt",         "rtc",    "ruby",
    "s",        "samp",       "search",   "section",  "select",   "slot",       "small",  "spacer",
    "span",     "strike",     "strong",   "sub",      "summary",  "sup",        "table",  "tbody",
    "td",       "template",   "tfoot",    "th",       "thead",    "time",       "tr",     "tt",
    "u",        "ul",         "var",      "video"};

// Whether an end tag that reaches the HTML elements beneath foreign content
// may close one of them (see endTagSeen): one of those above, or a custom
// element's (its name holds a "-").
bool closesBeneathForeignContent(std::string_view name) {
    return std::binary_search(kHtmlContainers.begin(), kHtmlContainers.end(), name) ||
           name.find('-') != std::string_view::npos;
}

// The HTML start tags that change how the tokenizer goes on.
enum class TagKind : std::uint8_t { Other, Svg, Math, Image, Template, Script, Plaintext, RawText };

TagKind kindOf(std::string_view name) {
    switch (name.size()) {
        case 3:
            if (name == "svg") return TagKind::Svg;
            if (name == "xmp") return TagKind::RawText;
            break;
        case 4:
            if (name == "math") return TagKind::Math;
            break;
        case 5:
            if (name == "image") return TagKind::Image;
            if (name == "style" || name == "title") return TagKind::RawText;
            break;
        case 6:
            if (name == "script") return TagKind::Script;
            if (name == "iframe") return TagKind::RawText;
            break;
        case 7:
            if (name == "noembed") return TagKind::RawText;
            break;
        case 8:
            if (name == "template") return TagKind::Template;
            if (name == "noframes" || name == "noscript" || name == "textarea") {
                return TagKind::RawText;
            }
            break;
        case 9:
            if (name == "plaintext") return TagKind::Plaintext;
            break;
        default:
            break;
    }
    return TagKind::Other;
}

// SVG element names as the tree builder writes them.
constexpr std::array<std::string_view, 37> kSvgNames = {"altGlyph",
                                                        "altGlyphDef",
                                                        "altGlyphItem",
                                                        "animateColor",
                                                        "animateMotion",
                                                        "animateTransform",
                                                        "clipPath",
                                                        "feBlend",
                                                        "feColorMatrix",
                                                        "feComponentTransfer",
                                                        "feComposite",
                                                        "feConvolveMatrix",
                                                        "feDiffuseLighting",
                                                        "feDisplacementMap",
                                                        "feDistantLight",
                                                        "feDropShadow",
                                                        "feFlood",
                                                        "feFuncA",
                                                        "feFuncB",
                                                        "feFuncG",
                                                        "feFuncR",
                                                        "feGaussianBlur",
                                                        "feImage",
                                                        "feMerge",
                                                        "feMergeNode",
                                                        "feMorphology",
                                                        "feOffset",
                                                        "fePointLight",
                                                        "feSpecularLighting",
                                                        "feSpotLight",
                                                        "feTile",
                                                        "feTurbulence",
                                                        "foreignObject",
                                                        "glyphRef",
                                                        "linearGradient",
                                                        "radialGradient",
                                                        "textPath"};

// Whether the HTML start tag `name` may be one kindOf() names: bit n of
// the entry of its first letter is set when a name of n bytes begins with
// it.
bool mayChangeReading(std::string_view name) {
    static constexpr auto kLengths = [] {
        std::array<std::uint16_t, 32> lengths{};
        for (std::string_view special :
             {"svg", "xmp", "math", "image", "style", "title", "script", "iframe", "noembed",
              "template", "noframes", "noscript", "textarea", "plaintext"}) {
            lengths[special[0] & 31] |= static_cast<std::uint16_t>(1u << special.size());
        }
        return lengths;
    }();
    return !name.empty() && name.size() < 16 && (kLengths[name[0] & 31] >> name.size()) & 1;
}

std::string_view svgName(std::string_view lower) {
    for (std::string_view name : kSvgNames) {
        if (equalsIgnoringAsciiCase(name, lower)) return name;
    }
    return lower;
}

struct OpenElement {
    std::string name;  // lower case
    Namespace ns;
    bool htmlIntegrationPoint;
    bool mathTextIntegrationPoint;
};

// An attribute being read. A tag read whole from one block (the quick
// reading) views its names and values in the block; one read a byte at a
// time, across blocks, collects them in its slot's stores.
struct Slot {
    std::string_view name;  // lower case
    // A kept attribute's value as written, with `plain` when it holds
    // nothing to decode; then its decoded value.
    std::string_view raw;
    std::string_view value;
    std::uint64_t line = 0;
    bool kept = false;
    bool repeated = false;
    bool plain = false;
};

struct SlotStore {
    std::string name;
    std::string raw;
    std::string value;
};

}  // namespace

struct Tokenizer::Impl {
    Impl(TagSink& s, const Options& o) : sink(s), options(o) {
        if (options.everyAttribute) keptLengths = ~std::uint64_t{0};
        // Room for the usual few names at once, rather than by growing (a
        // tokenizer may read no more than a document's start).
        keptNames.reserve(4);
    }

    TagSink& sink;
    const Options options;
    std::vector<std::string> keptNames;
    std::uint64_t keptLengths = 0;  // bit n: a kept name has n bytes (n < 64)
    std::string onlyTag;
    bool linesKept = true;

    State state = State::Data;
    State textState = State::RawText;  // where a failed text end tag goes back to
    std::string_view tagName;          // lower case; a view like the slots' names
    std::string tagNameStore;
    bool endTag = false;
    bool selfClosing = false;
    std::vector<Slot> slots;
    // The stores of slot i, made when first needed; each stays where it is
    // (the views of it stay valid) when more are added.
    std::vector<std::unique_ptr<SlotStore>> stores;
    std::size_t slotCount = 0;
    std::size_t keptCount = 0;
    std::vector<Attribute> attributes;
    std::string pending;     // markup declaration start, or a text end tag's name
    std::string rawTextEnd;  // the end tag that closes raw text or script data

    std::vector<OpenElement> foreign;
    std::size_t templateDepth = 0;

    std::uint64_t line = 1;
    std::uint64_t blockOffset = 0;  // of the block's first byte in the document
    std::uint64_t tagOffset = 0;    // of the "<" of a tag read a byte at a time
    const char* blockBegin = nullptr;
    const char* counted = nullptr;  // lines are counted up to here
    bool lastWasCr = false;

    void reset() {
        state = State::Data;
        tagName = {};
        slotCount = 0;
        keptCount = 0;
        pending.clear();
        foreign.clear();
        templateDepth = 0;
        line = linesKept ? 1 : 0;
        lastWasCr = false;
        blockOffset = 0;
    }

    void keep(std::string_view name) {
        keptNames.emplace_back(name);
        keptLengths |= name.size() < 64 ? std::uint64_t{1} << name.size() : 0;
    }

    // Whether a name of `size` bytes may be kept (or be "encoding").
    bool mayKeep(std::size_t size) const {
        return size >= 64 || ((keptLengths | std::uint64_t{1} << 8) >> size) & 1;
    }

    bool isKeptName(std::string_view name) const {
        if (name.size() < 64 && (keptLengths & (std::uint64_t{1} << name.size())) == 0) {
            return false;
        }
        for (const std::string& kept : keptNames) {
            if (sameName(kept, name)) return true;
        }
        return options.everyAttribute;
    }

    void countLines(const char* to) {
        if (to == counted || !linesKept) return;
        bool carriageReturn = false;
        std::uint64_t n = detail::CountLineFeeds(counted, to, carriageReturn, blockBegin);
        if (!carriageReturn) {
            if (lastWasCr && *counted == '\n') --n;
            line += n;
        } else {
            for (const char* p = counted; p < to; ++p) {
                if (*p == '\r' || (*p == '\n' && !(p == counted && lastWasCr) &&
                                   !(p > counted && p[-1] == '\r'))) {
                    ++line;
                }
            }
        }
        lastWasCr = to[-1] == '\r';
        counted = to;
    }

    void beginTag(bool isEnd) {
        tagName = {};
        tagNameStore.clear();
        endTag = isEnd;
        selfClosing = false;
        slotCount = 0;
        keptCount = 0;
    }

    void beginAttribute() {
        if (slotCount == slots.size()) slots.emplace_back();
        // What a slot's earlier use leaves and is read again before it is
        // written: its name is always written first, its line when kept.
        Slot& slot = slots[slotCount++];
        slot.raw = {};
        slot.value = {};
        slot.kept = false;
        slot.repeated = false;
        slot.plain = false;
    }

    // The same, for the state machine, which collects in the stores.
    void beginStoredAttribute() {
        beginAttribute();
        SlotStore& store = currentStore();
        store.name.clear();
        store.raw.clear();
    }

    Slot& currentSlot() { return slots[slotCount - 1]; }

    // More of the value being read in [from, to), collected when kept.
    void keepRaw(const char* from, const char* to) {
        Slot& slot = currentSlot();
        if (!slot.kept) return;
        std::string& raw = currentStore().raw;
        raw.append(from, to);
        slot.raw = raw;
    }

    SlotStore& storeOf(std::size_t slot) {
        while (stores.size() <= slot) stores.push_back(std::make_unique<SlotStore>());
        return *stores[slot];
    }
    SlotStore& currentStore() { return storeOf(slotCount - 1); }

    // The attribute's name (slot.name) is complete at `at`. Only an
    // attribute that would be kept is compared here with those before it (a
    // repeated one is not kept); emitStartTag looks for the others.
    void endAttributeName(const char* at) {
        if (endTag) return;
        Slot& slot = currentSlot();
        if (!isKeptName(slot.name) &&
            !(sameName(slot.name, "encoding") && sameName(tagName, "annotation-xml"))) {
            return;
        }
        if (!onlyTag.empty() && !sameName(tagName, onlyTag)) return;
        if (isRepeated(slotCount - 1)) {
            slot.repeated = true;
            if (!options.repeatedAttributes) return;
        }
        slot.kept = true;
        ++keptCount;
        countLines(at);
        slot.line = line;
    }

    bool isRepeated(std::size_t slot) const {
        for (std::size_t i = 0; i < slot; ++i) {
            if (sameName(slots[i].name, slots[slot].name)) return true;
        }
        return false;
    }

    void startValue(const char* at) {
        Slot& slot = currentSlot();
        if (slot.kept) {
            countLines(at);
            slot.line = line;
        }
    }

    void appendName(std::string& to, char c) {
        if (c == '\0') {
            AppendUtf8(to, 0xFFFD);
        } else {
            to.push_back(toLower(c));
        }
    }

    const Slot* findSlot(std::string_view name) const {
        for (std::size_t i = 0; i < slotCount; ++i) {
            if (!slots[i].repeated && slots[i].name == name) return &slots[i];
        }
        return nullptr;
    }

    bool breaksOut(std::string_view name) const {
        if (isOneOf(name, kBreakOutTags)) return true;
        return name == "font" && (findSlot("color") || findSlot("face") || findSlot("size"));
    }

    // A foreign element of the HTML rules' special category: SVG's
    // foreignObject, desc and title, MathML's annotation-xml and the text
    // integration points.
    static bool isSpecial(const OpenElement& element) {
        if (element.ns == Namespace::Svg) {
            return element.htmlIntegrationPoint;
        }
        return element.ns == Namespace::MathMl &&
               (element.mathTextIntegrationPoint || element.name == "annotation-xml");
    }

    void popToHtmlContent() {
        while (!foreign.empty() && foreign.back().ns != Namespace::Html &&
               !foreign.back().htmlIntegrationPoint && !foreign.back().mathTextIntegrationPoint) {
            foreign.pop_back();
        }
    }

    // Whether the HTML start tag opens no element in HTML content within
    // foreign content (an integration point's, in the body).
    bool opensNoElement(std::string_view name) const {
        return isOneOf(name, kVoidElements) || isOneOf(name, kMoreVoidElements) ||
               isOneOf(name, kDroppedInBody);
    }

    // A start tag the HTML rules take; returns the element's namespace.
    Namespace htmlStartTag() {
        const TagKind kind = kindOf(tagName);
        if (kind == TagKind::Svg || kind == TagKind::Math) {
            if (!options.foreignContent) return Namespace::Html;
            const Namespace ns = kind == TagKind::Svg ? Namespace::Svg : Namespace::MathMl;
            if (!selfClosing) foreign.push_back({std::string(tagName), ns, false, false});
            return ns;
        }
        if (kind == TagKind::Image && options.foreignContent) tagName = "img";
        if (kind == TagKind::Template && options.foreignContent) ++templateDepth;
        if (!foreign.empty() && !opensNoElement(tagName)) {
            foreign.push_back({std::string(tagName), Namespace::Html, false, false});
        }
        if (kind == TagKind::Script) {
            enterText(State::ScriptData);
        } else if (kind == TagKind::Plaintext) {
            state = State::Plaintext;
        } else if (kind == TagKind::RawText && (options.scripting || tagName != "noscript")) {
            enterText(State::RawText);
        }
        return Namespace::Html;
    }

    void enterText(State text) {
        state = text;
        textState = text;
        rawTextEnd = tagName;
    }

    Namespace foreignStartTag() {
        const Namespace ns = foreign.back().ns;
        bool htmlPoint = false;
        bool mathText = false;
        if (ns == Namespace::Svg) {
            htmlPoint = tagName == "foreignobject" || tagName == "desc" || tagName == "title";
        } else if (tagName == "annotation-xml") {
            const Slot* encoding = findSlot("encoding");
            htmlPoint = encoding != nullptr &&
                        (equalsIgnoringAsciiCase(encoding->value, "text/html") ||
                         equalsIgnoringAsciiCase(encoding->value, "application/xhtml+xml"));
        } else {
            mathText = tagName == "mi" || tagName == "mo" || tagName == "mn" || tagName == "ms" ||
                       tagName == "mtext";
        }
        if (!selfClosing) foreign.push_back({std::string(tagName), ns, htmlPoint, mathText});
        return ns;
    }

    Namespace startTagNamespace() {
        if (foreign.empty()) return htmlStartTag();
        const OpenElement& top = foreign.back();
        const bool htmlRules =
            top.ns == Namespace::Html || top.htmlIntegrationPoint ||
            (top.mathTextIntegrationPoint && tagName != "mglyph" && tagName != "malignmark") ||
            (top.ns == Namespace::MathMl && top.name == "annotation-xml" && tagName == "svg");
        if (htmlRules) return htmlStartTag();
        if (breaksOut(tagName)) {
            popToHtmlContent();
            return htmlStartTag();
        }
        return foreignStartTag();
    }

    // An end tag the HTML rules take with foreign elements open: it closes
    // the nearest HTML element of its name, unless an integration point
    // comes first.
    void htmlEndTag(std::size_t from) {
        for (std::size_t i = from; i-- > 0;) {
            const OpenElement& element = foreign[i];
            if (element.ns == Namespace::Html && element.name == tagName) {
                if (tagName == "template" && templateDepth > 0) --templateDepth;
                foreign.resize(i);
                return;
            }
            if (element.ns != Namespace::Html) return;
        }
    }

    void endTagSeen() {
        if (foreign.empty()) {
            if (tagName == "template" && templateDepth > 0) --templateDepth;
            return;
        }
        if (foreign.back().ns == Namespace::Html) {
            htmlEndTag(foreign.size());
            return;
        }
        if (tagName == "p" || tagName == "br") {
            popToHtmlContent();
            return;
        }
        // The HTML rules look for the tag's element from the current node
        // down, and an integration point on the way stops them: past one,
        // only </template> closes anything.
        bool pastIntegrationPoint = false;
        for (std::size_t i = foreign.size(); i-- > 0;) {
            if (foreign[i].name == tagName) {
                foreign.resize(i);
                return;
            }
            pastIntegrationPoint = pastIntegrationPoint || isSpecial(foreign[i]);
            if ((i == 0 || foreign[i - 1].ns == Namespace::Html) && pastIntegrationPoint &&
                tagName != "template") {
                return;
            }
            if (i == 0) {
                // The end tag goes to the HTML elements beneath the foreign
                // content, which the tokenizer does not follow: taken to
                // close one of them, and the whole of the foreign content
                // with it, when it names an HTML element that may be open
                // there (most likely, it is); any other name closes nothing.
                if (closesBeneathForeignContent(tagName)) {
                    foreign.clear();
                    if (tagName == "template" && templateDepth > 0) --templateDepth;
                }
                return;
            }
            if (foreign[i - 1].ns == Namespace::Html) {
                htmlEndTag(i);
                return;
            }
        }
    }

    // `lessThan`: the tag's "<" in the block, when the tag is read whole
    // from it; else `tagOffset` holds where it is. The reading for every tag
    // (Options::everyTag) is compiled apart, so that the usual one pays
    // nothing for it.
    template <bool kEveryTag>
    void emitTag(const char* lessThan = nullptr) {
        state = State::Data;
        // Most tags change nothing: an end tag with no foreign content or
        // template open, a start tag that keeps nothing, in HTML content,
        // of an element that does not change how the tokenizer goes on.
        if (endTag) {
            if (!foreign.empty() || templateDepth > 0) endTagSeen();
            if constexpr (kEveryTag) sink.endTag(tagName);
            return;
        }
        if (kEveryTag || keptCount > 0 || !foreign.empty() || mayChangeReading(tagName)) {
            emitStartTag(lessThan);
        }
    }

    void emitStartTag(const char* lessThan) {
        for (std::size_t i = 0; keptCount > 0 && i < slotCount; ++i) {
            Slot& slot = slots[i];
            if (!slot.kept) continue;
            if (slot.plain) {
                slot.value = slot.raw;
            } else {
                SlotStore& store = storeOf(i);
                store.value.clear();
                AppendAttributeValue(slot.raw, store.value);
                slot.value = store.value;
            }
        }
        const bool inTemplate = templateDepth > 0;
        const Namespace ns = startTagNamespace();
        if (keptCount == 0 && !options.everyTag) return;
        bool anyKept = false;
        attributes.clear();
        for (std::size_t i = 0; i < slotCount; ++i) {
            const Slot& slot = slots[i];
            if (slot.repeated && !slot.kept) continue;
            if (!slot.kept) {
                if (!isRepeated(i)) attributes.push_back({slot.name, {}, 0, false});
            } else if (!sameName(slot.name, "encoding") || tagName != "annotation-xml" ||
                       isKeptName(slot.name)) {
                attributes.push_back({slot.name, slot.value, slot.line, true});
                anyKept = true;
            }
        }
        if (!anyKept && !options.everyTag) return;
        StartTag tag;
        tag.name = ns == Namespace::Svg ? svgName(tagName) : std::string_view(tagName);
        tag.ns = ns;
        tag.inTemplate = inTemplate;
        tag.attributes = attributes;
        tag.offset = lessThan != nullptr
                         ? blockOffset + static_cast<std::uint64_t>(lessThan - blockBegin)
                         : tagOffset;
        sink.startTag(tag);
    }

    bool cdataAllowed() const { return !foreign.empty() && foreign.back().ns != Namespace::Html; }

    // The end tag of raw text or script data has been read up to its name,
    // which is the awaited one, and `c` ends the name.
    template <bool kEveryTag>
    void textEndTagFound(char c) {
        beginTag(true);
        tagName = rawTextEnd;
        if (c == '>') {
            emitTag<kEveryTag>();
        } else if (c == '/') {
            state = State::SelfClosingStartTag;
        } else {
            state = State::BeforeAttributeName;
        }
    }

    // The quick reading of a tag that ends in this block, the common case:
    // the tag open state at `p` (after "<") through the ">", in one pass of
    // byte searches, with views of the block for names and values. The
    // states of the Standard it folds together read the same bytes the same
    // way (each rule is marked). Returns false, having changed nothing the
    // state machine keeps, where the tag is no start or end tag, holds a NUL
    // in a name, or does not end in the block: the state machine then reads
    // it from `p`.
    template <bool kEveryTag>
    [[gnu::always_inline]] bool readWholeTag(const char*& p, const char* const end) {
        const char* q = p;
        bool isEnd = false;
        if (*q == '/') {
            isEnd = true;
            if (++q == end) return false;
        }
        if (!isAsciiAlpha(*q)) return false;
        const std::uint64_t lineBefore = line;
        const char* const countedBefore = counted;
        const bool lastWasCrBefore = lastWasCr;
        auto giveUp = [&] {
            line = lineBefore;
            counted = countedBefore;
            lastWasCr = lastWasCrBefore;
            return false;
        };
        bool capitals = false;
        const char* name = q;
        q = detail::FindNameEnd(q, end, false, capitals);
        if (q == end || *q == '\0') return false;
        if (!kEveryTag && isEnd && *q == '>' && foreign.empty() && templateDepth == 0) {
            // An end tag that changes nothing (see emitTag), most of them.
            p = q + 1;
            return true;
        }
        beginTag(isEnd);
        tagName = capitals ? lowerCase(name, q, tagNameStore)
                           : std::string_view(name, static_cast<std::size_t>(q - name));
        // The name ends at white space, "/" or ">", which the before
        // attribute name state below takes as the tag name state would.
        for (;;) {
            // Before attribute name; also after attribute name and after a
            // quoted value, whose rules differ from it only for "=" (read
            // there before coming here) and white space (skipped here).
            while (q < end && (byteClass(*q) & kSpace)) ++q;
            if (q == end) return giveUp();
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '/') {
                // Self-closing start tag.
                if (++q == end) return giveUp();
                if (*q == '>') {
                    selfClosing = true;
                    ++q;
                    break;
                }
                continue;
            }
            // Attribute name: a leading "=" is part of it.
            beginAttribute();
            Slot& slot = currentSlot();
            name = q;
            if (*q == '=') ++q;
            q = detail::FindNameEnd(q, end, true, capitals);
            if (q == end || *q == '\0') return giveUp();
            slot.name = capitals ? lowerCase(name, q, currentStore().name)
                                 : std::string_view(name, static_cast<std::size_t>(q - name));
            if (!isEnd && mayKeep(slot.name.size())) endAttributeName(q);
            // After attribute name.
            while (q < end && (byteClass(*q) & kSpace)) ++q;
            if (q == end) return giveUp();
            if (*q != '=') continue;
            // Before attribute value.
            ++q;
            while (q < end && (byteClass(*q) & kSpace)) ++q;
            if (q == end) return giveUp();
            if (*q == '>') {
                ++q;
                break;
            }
            if (*q == '"' || *q == '\'') {
                const char quote = *q++;
                startValue(q);
                const char* stop =
                    slot.kept ? FindAnyOf(q, end, quote, '&', '\r', '\0') : FindByte(q, end, quote);
                slot.plain = stop < end && *stop == quote;
                if (!slot.plain) stop = FindByte(stop, end, quote);
                if (stop == end) return giveUp();
                slot.raw = std::string_view(q, static_cast<std::size_t>(stop - q));
                q = stop + 1;
                // After a quoted value: the before attribute name state's
                // rules.
                continue;
            }
            // Unquoted value.
            startValue(q);
            const char* stop = skipUntil(q, end, kUnquotedEnd);
            if (stop == end) return giveUp();
            if (slot.kept) {
                slot.raw = std::string_view(q, static_cast<std::size_t>(stop - q));
                slot.plain = FindAnyOf(q, stop, '&', '\0', '&', '\0') == stop;
            }
            q = stop + 1;
            if (*stop == '>') break;
        }
        emitTag<kEveryTag>(p - 1);
        p = q;
        return true;
    }

    // The name in [from, to) in lower case, in `store`.
    static std::string_view lowerCase(const char* from, const char* to, std::string& store) {
        store.assign(from, to);
        for (char& c : store) c = toLower(c);
        return store;
    }

    template <bool kEveryTag>
    void feed(std::string_view block);
};

template <bool kEveryTag>
void Tokenizer::Impl::feed(std::string_view block) {
    const char* p = block.data();
    const char* const end = p + block.size();
    blockBegin = p;
    counted = p;
    // Where the next block begins, once this one is read.
    const std::uint64_t nextOffset = blockOffset + block.size();
    while (p < end) {
        const char c = *p;
        switch (state) {
            case State::Data:
                // Text up to a tag, and the tag, while they go on in the
                // data state.
                for (;;) {
                    const char* lt = FindByte(p, end, '<');
                    if (lt == end) {
                        p = end;
                        break;
                    }
                    p = lt + 1;
                    if (p == end || !readWholeTag<kEveryTag>(p, end)) {
                        tagOffset = blockOffset + static_cast<std::uint64_t>(p - 1 - blockBegin);
                        state = State::TagOpen;
                        break;
                    }
                    if (state != State::Data) break;
                }
                continue;
            case State::TagOpen:
                if (c == '!') {
                    pending.clear();
                    state = State::MarkupDeclarationOpen;
                    ++p;
                } else if (c == '/') {
                    state = State::EndTagOpen;
                    ++p;
                } else if (isAsciiAlpha(c)) {
                    beginTag(false);
                    state = State::TagName;
                } else if (c == '?') {
                    state = State::BogusComment;
                } else {
                    state = State::Data;
                }
                continue;
            case State::EndTagOpen:
                if (isAsciiAlpha(c)) {
                    beginTag(true);
                    state = State::TagName;
                } else if (c == '>') {
                    state = State::Data;
                    ++p;
                } else {
                    state = State::BogusComment;
                }
                continue;
            case State::TagName:
                for (; p < end; ++p) {
                    const char d = *p;
                    if (isWhitespace(d)) {
                        tagName = tagNameStore;
                        state = State::BeforeAttributeName;
                    } else if (d == '/') {
                        tagName = tagNameStore;
                        state = State::SelfClosingStartTag;
                    } else if (d == '>') {
                        tagName = tagNameStore;
                        emitTag<kEveryTag>();
                    } else {
                        appendName(tagNameStore, d);
                        continue;
                    }
                    ++p;
                    break;
                }
                continue;
            case State::BeforeAttributeName:
                if (isWhitespace(c)) {
                    ++p;
                } else if (c == '/' || c == '>') {
                    state = State::AfterAttributeName;
                } else {
                    beginStoredAttribute();
                    if (c == '=') {
                        currentStore().name.push_back('=');
                        ++p;
                    }
                    state = State::AttributeName;
                }
                continue;
            case State::AttributeName: {
                std::string& name = currentStore().name;
                for (; p < end; ++p) {
                    const char d = *p;
                    if (isWhitespace(d) || d == '/' || d == '>') {
                        currentSlot().name = name;
                        endAttributeName(p);
                        state = State::AfterAttributeName;
                        break;
                    }
                    if (d == '=') {
                        currentSlot().name = name;
                        endAttributeName(p);
                        state = State::BeforeAttributeValue;
                        ++p;
                        break;
                    }
                    appendName(name, d);
                }
                continue;
            }
            case State::AfterAttributeName:
                if (isWhitespace(c)) {
                    ++p;
                } else if (c == '/') {
                    state = State::SelfClosingStartTag;
                    ++p;
                } else if (c == '=') {
                    state = State::BeforeAttributeValue;
                    ++p;
                } else if (c == '>') {
                    emitTag<kEveryTag>();
                    ++p;
                } else {
                    beginStoredAttribute();
                    state = State::AttributeName;
                }
                continue;
            case State::BeforeAttributeValue:
                if (isWhitespace(c)) {
                    ++p;
                } else if (c == '"' || c == '\'') {
                    state = c == '"' ? State::AttributeValueDoubleQuoted
                                     : State::AttributeValueSingleQuoted;
                    ++p;
                    startValue(p);
                } else if (c == '>') {
                    emitTag<kEveryTag>();
                    ++p;
                } else {
                    startValue(p);
                    state = State::AttributeValueUnquoted;
                }
                continue;
            case State::AttributeValueDoubleQuoted:
            case State::AttributeValueSingleQuoted: {
                const char quote = state == State::AttributeValueDoubleQuoted ? '"' : '\'';
                const void* found = std::memchr(p, quote, static_cast<std::size_t>(end - p));
                const char* stop = found ? static_cast<const char*>(found) : end;
                keepRaw(p, stop);
                p = stop;
                if (found) {
                    state = State::AfterAttributeValueQuoted;
                    ++p;
                }
                continue;
            }
            case State::AttributeValueUnquoted: {
                const char* stop = p;
                while (stop < end && !isWhitespace(*stop) && *stop != '>') ++stop;
                keepRaw(p, stop);
                p = stop;
                if (p < end) {
                    if (*p == '>') {
                        emitTag<kEveryTag>();
                    } else {
                        state = State::BeforeAttributeName;
                    }
                    ++p;
                }
                continue;
            }
            case State::AfterAttributeValueQuoted:
                if (isWhitespace(c)) {
                    state = State::BeforeAttributeName;
                    ++p;
                } else if (c == '/') {
                    state = State::SelfClosingStartTag;
                    ++p;
                } else if (c == '>') {
                    emitTag<kEveryTag>();
                    ++p;
                } else {
                    state = State::BeforeAttributeName;
                }
                continue;
            case State::SelfClosingStartTag:
                if (c == '>') {
                    selfClosing = true;
                    emitTag<kEveryTag>();
                    ++p;
                } else {
                    state = State::BeforeAttributeName;
                }
                continue;
            case State::BogusComment:
            case State::Doctype: {
                const void* gt = std::memchr(p, '>', static_cast<std::size_t>(end - p));
                if (gt == nullptr) {
                    p = end;
                } else {
                    p = static_cast<const char*>(gt) + 1;
                    state = State::Data;
                }
                continue;
            }
            case State::MarkupDeclarationOpen: {
                pending.push_back(c);
                ++p;
                const bool comment = std::string_view("--").starts_with(pending);
                const bool doctype =
                    pending.size() <= 7 &&
                    equalsIgnoringAsciiCase(pending,
                                            std::string_view("doctype").substr(0, pending.size()));
                const bool cdata =
                    cdataAllowed() && std::string_view("[CDATA[").starts_with(pending);
                if (comment && pending.size() == 2) {
                    state = State::CommentStart;
                } else if (doctype && pending.size() == 7) {
                    state = State::Doctype;
                } else if (cdata && pending.size() == 7) {
                    state = State::CdataSection;
                } else if (!comment && !doctype && !cdata) {
                    state = c == '>' ? State::Data : State::BogusComment;
                }
                continue;
            }
            case State::CommentStart:
                if (c == '-') {
                    state = State::CommentStartDash;
                    ++p;
                } else if (c == '>') {
                    state = State::Data;
                    ++p;
                } else {
                    state = State::Comment;
                }
                continue;
            case State::CommentStartDash:
                if (c == '-') {
                    state = State::CommentEnd;
                    ++p;
                } else if (c == '>') {
                    state = State::Data;
                    ++p;
                } else {
                    state = State::Comment;
                }
                continue;
            case State::Comment: {
                const void* dash = std::memchr(p, '-', static_cast<std::size_t>(end - p));
                if (dash == nullptr) {
                    p = end;
                } else {
                    p = static_cast<const char*>(dash) + 1;
                    state = State::CommentEndDash;
                }
                continue;
            }
            case State::CommentEndDash:
                state = c == '-' ? State::CommentEnd : State::Comment;
                if (c == '-') ++p;
                continue;
            case State::CommentEnd:
                if (c == '>') {
                    state = State::Data;
                } else if (c == '!') {
                    state = State::CommentEndBang;
                } else if (c != '-') {
                    state = State::Comment;
                    continue;
                }
                ++p;
                continue;
            case State::CommentEndBang:
                if (c == '-') {
                    state = State::CommentEndDash;
                    ++p;
                } else if (c == '>') {
                    state = State::Data;
                    ++p;
                } else {
                    state = State::Comment;
                }
                continue;
            case State::CdataSection: {
                const void* bracket = std::memchr(p, ']', static_cast<std::size_t>(end - p));
                if (bracket == nullptr) {
                    p = end;
                } else {
                    p = static_cast<const char*>(bracket) + 1;
                    state = State::CdataSectionBracket;
                }
                continue;
            }
            case State::CdataSectionBracket:
                state = c == ']' ? State::CdataSectionEnd : State::CdataSection;
                if (c == ']') ++p;
                continue;
            case State::CdataSectionEnd:
                if (c == '>') {
                    state = State::Data;
                    ++p;
                } else if (c == ']') {
                    ++p;
                } else {
                    state = State::CdataSection;
                }
                continue;
            case State::RawText:
            case State::ScriptData: {
                const void* lt = std::memchr(p, '<', static_cast<std::size_t>(end - p));
                if (lt == nullptr) {
                    p = end;
                } else {
                    p = static_cast<const char*>(lt) + 1;
                    state = state == State::RawText ? State::RawTextLessThan
                                                    : State::ScriptDataLessThan;
                }
                continue;
            }
            case State::RawTextLessThan:
                if (c == '/') {
                    state = State::RawTextEndTagOpen;
                    ++p;
                } else {
                    state = State::RawText;
                }
                continue;
            case State::RawTextEndTagOpen:
            case State::ScriptDataEndTagOpen:
            case State::ScriptDataEscapedEndTagOpen:
                if (isAsciiAlpha(c)) {
                    pending.clear();
                    textState = state == State::RawTextEndTagOpen      ? State::RawText
                                : state == State::ScriptDataEndTagOpen ? State::ScriptData
                                                                       : State::ScriptDataEscaped;
                    state = State::TextEndTagName;
                } else {
                    state = state == State::RawTextEndTagOpen      ? State::RawText
                            : state == State::ScriptDataEndTagOpen ? State::ScriptData
                                                                   : State::ScriptDataEscaped;
                }
                continue;
            case State::TextEndTagName:
                if (isAsciiAlpha(c)) {
                    pending.push_back(toLower(c));
                    ++p;
                } else if ((isWhitespace(c) || c == '/' || c == '>') && pending == rawTextEnd) {
                    textEndTagFound<kEveryTag>(c);
                    ++p;
                } else {
                    state = textState;
                }
                continue;
            case State::ScriptDataLessThan:
                if (c == '/') {
                    state = State::ScriptDataEndTagOpen;
                    ++p;
                } else if (c == '!') {
                    state = State::ScriptDataEscapeStart;
                    ++p;
                } else {
                    state = State::ScriptData;
                }
                continue;
            case State::ScriptDataEscapeStart:
                if (c == '-') {
                    state = State::ScriptDataEscapeStartDash;
                    ++p;
                } else {
                    state = State::ScriptData;
                }
                continue;
            case State::ScriptDataEscapeStartDash:
                if (c == '-') {
                    state = State::ScriptDataEscapedDashDash;
                    ++p;
                } else {
                    state = State::ScriptData;
                }
                continue;
            case State::ScriptDataEscaped:
            case State::ScriptDataEscapedDash:
            case State::ScriptDataEscapedDashDash:
                if (c == '-') {
                    state = state == State::ScriptDataEscaped ? State::ScriptDataEscapedDash
                                                              : State::ScriptDataEscapedDashDash;
                } else if (c == '<') {
                    state = State::ScriptDataEscapedLessThan;
                } else if (c == '>' && state == State::ScriptDataEscapedDashDash) {
                    state = State::ScriptData;
                } else {
                    state = State::ScriptDataEscaped;
                }
                ++p;
                continue;
            case State::ScriptDataEscapedLessThan:
                if (c == '/') {
                    state = State::ScriptDataEscapedEndTagOpen;
                    ++p;
                } else if (isAsciiAlpha(c)) {
                    pending.clear();
                    state = State::ScriptDataDoubleEscapeStart;
                } else {
                    state = State::ScriptDataEscaped;
                }
                continue;
            case State::ScriptDataDoubleEscapeStart:
            case State::ScriptDataDoubleEscapeEnd: {
                const bool start = state == State::ScriptDataDoubleEscapeStart;
                if (isWhitespace(c) || c == '/' || c == '>') {
                    const bool script = pending == "script";
                    state =
                        start == script ? State::ScriptDataDoubleEscaped : State::ScriptDataEscaped;
                    ++p;
                } else if (isAsciiAlpha(c)) {
                    pending.push_back(toLower(c));
                    ++p;
                } else {
                    state = start ? State::ScriptDataEscaped : State::ScriptDataDoubleEscaped;
                }
                continue;
            }
            case State::ScriptDataDoubleEscaped:
            case State::ScriptDataDoubleEscapedDash:
            case State::ScriptDataDoubleEscapedDashDash:
                if (c == '-') {
                    state = state == State::ScriptDataDoubleEscaped
                                ? State::ScriptDataDoubleEscapedDash
                                : State::ScriptDataDoubleEscapedDashDash;
                } else if (c == '<') {
                    state = State::ScriptDataDoubleEscapedLessThan;
                } else if (c == '>' && state == State::ScriptDataDoubleEscapedDashDash) {
                    state = State::ScriptData;
                } else {
                    state = State::ScriptDataDoubleEscaped;
                }
                ++p;
                continue;
            case State::ScriptDataDoubleEscapedLessThan:
                if (c == '/') {
                    pending.clear();
                    state = State::ScriptDataDoubleEscapeEnd;
                    ++p;
                } else {
                    state = State::ScriptDataDoubleEscaped;
                }
                continue;
            case State::Plaintext:
            case State::Stopped:
                p = end;
                continue;
        }
    }
    countLines(end);
    blockOffset = nextOffset;
}

Tokenizer::Tokenizer(TagSink& sink) : Tokenizer(sink, Options{}) {}

Tokenizer::Tokenizer(TagSink& sink, Options options)
    : impl_(std::make_unique<Impl>(sink, options)) {}

Tokenizer::~Tokenizer() = default;

void Tokenizer::keepAttribute(std::string_view name) { impl_->keep(name); }

void Tokenizer::keepOnlyOn(std::string_view tagName) { impl_->onlyTag = tagName; }

void Tokenizer::keepLines(bool keep) {
    impl_->linesKept = keep;
    impl_->line = keep ? 1 : 0;
}

void Tokenizer::reset() { impl_->reset(); }

void Tokenizer::feed(std::string_view block) {
    if (block.empty()) return;
    if (impl_->options.everyTag) {
        impl_->feed<true>(block);
    } else {
        impl_->feed<false>(block);
    }
}

void Tokenizer::finish() { impl_->reset(); }

void Tokenizer::stop() { impl_->state = State::Stopped; }

bool Tokenizer::atRest() const {
    return impl_->state == State::Data && impl_->foreign.empty() && impl_->templateDepth == 0;
}

std::uint64_t Tokenizer::line() const { return impl_->line; }

void Tokenizer::skip(std::uint64_t bytes, std::uint64_t lines) {
    impl_->blockOffset += bytes;
    if (impl_->linesKept) impl_->line += lines;
}

std::optional<std::uint64_t> Tokenizer::unfinishedStartTag() const {
    switch (impl_->state) {
        case State::TagOpen:
            return impl_->tagOffset;
        case State::TagName:
        case State::BeforeAttributeName:
        case State::AttributeName:
        case State::AfterAttributeName:
        case State::BeforeAttributeValue:
        case State::AttributeValueDoubleQuoted:
        case State::AttributeValueSingleQuoted:
        case State::AttributeValueUnquoted:
        case State::AfterAttributeValueQuoted:
        case State::SelfClosingStartTag:
            if (!impl_->endTag) return impl_->tagOffset;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace vlmk::html
