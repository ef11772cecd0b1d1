#!/usr/bin/python3
"""Differential fuzzing of the HTML tokenizer against html5lib.

    fuzz_tokens.py --driver build/html_tokens [--runs N] [--seed S]
                   [--findings DIR] [--seeds PATH]... [--pages DIR]...
                   [--no-minimise]

Generates documents (random markup built from the pieces that matter to a
tokenizer, and mutations of the seed documents: fuzz/corpus, the samples,
the recorded cases, any --seeds file or folder), has each read by html5lib
(html5lib_tokens.py) and by the project's tokenizer (the html_tokens driver,
in batch mode), and compares the two. A fifth of the documents are read
without scripting. --pages first compares every HTML file of a folder's
tree whole, with and without scripting (python3.11-doc's pages, say).

A disagreement that the tokenizer's approximation of foreign content
explains (see README.md) is counted apart; one whose approximate reading
html5lib cannot complete is saved whole in findings/unclassified. Each other
disagreement is cut down to a smaller document that still disagrees,
and saved, once for each shape (the document with every run of letters as
one), in the findings folder (default build/token_reference/
findings): NAME.html, html5lib's NAME.tokens (the expected tokens, with a
first line "# scripting off" where it applies) and NAME.found (the
tokenizer's). Once the tokenizer is fixed, NAME.html and NAME.tokens move to
fuzz/token_reference/cases, which every build replays.

Prints the documents read, those left out (out of scope, see README.md) and
the disagreements; the exit status is 1 when there was one.
"""

import argparse
import hashlib
import os
import random
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import html5lib_tokens  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))

# Element names: the text elements, foreign content and its integration
# points, the tags that break out of it, those that change the tree
# builder's mode, and plain ones.
TAG_NAMES = (
    ["a", "img", "p", "div", "span", "b", "i", "link", "base", "meta", "br", "hr", "input"] * 3 +
    ["script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
     "noscript", "plaintext"] * 2 +
    ["svg", "math"] * 4 +
    ["foreignObject", "foreignobject", "desc", "title", "mi", "mo", "mn", "ms", "mtext",
     "annotation-xml", "mglyph", "malignmark", "g", "circle", "path", "clipPath", "image",
     "font", "use", "feImage", "linearGradient", "textPath", "altGlyph"] * 2 +
    ["table", "tr", "td", "th", "tbody", "caption", "col", "colgroup", "select", "option",
     "optgroup", "template", "form", "html", "head", "body", "li", "ul", "dd", "pre",
     "listing", "h1", "center", "embed", "nobr", "sub", "menu", "ruby", "tt", "object",
     "keygen", "frame", "source", "area", "wbr", "param", "isindex", "image", "frameset"] +
    ["SCRIPT", "Svg", "MATH", "STYLE", "ForeignObject", "TiTlE", "a0", "x-y", "sc", "scripts",
     "math1", "svgx"]
)

ATTRIBUTE_NAMES = (["href", "src", "class", "id", "srcset", "style", "rel", "type",
                    "HREF", "Src", "data-x", "xlink:href", "viewBox", "viewbox", "encoding",
                    "color", "face", "size", "definitionURL", "xml:lang", "content",
                    "charset", "http-equiv", "on", "a", "x"] * 3 +
                   ["=x", "\"q", "'q", "<a", "a<b", "a\"", "\x00", "a\x00b", "/", "=", "`",
                    "\u00e9", "h\u0130ref", "\u212a"])

ENCODINGS = ["text/html", "TEXT/HTML", "application/xhtml+xml", "text/html ", "text/htm",
             "application/mathml+xml", ""]

REFERENCES = [
    "&amp;", "&amp", "&AMP;", "&lt", "&gt;", "&quot;", "&nbsp;", "&copy", "&copy;",
    "&copy=", "&copyx", "&copy1", "&not", "&notit;", "&notin;", "&noti", "&amp=",
    "&ampx", "&amp;x", "&#", "&#x", "&#X", "&#;", "&#x;", "&#65", "&#65;", "&#x41;",
    "&#X41", "&#0;", "&#00;", "&#x80;", "&#128;", "&#x81;", "&#x8D;", "&#x9F;",
    "&#x9D", "&#150", "&#xD800;", "&#xDFFF;", "&#x10FFFF;", "&#x110000;", "&#1114112;",
    "&#99999999999999999999;", "&#xFFFFFFFFFFFF;", "&#13;", "&#x0D;", "&#9;", "&#x7F;",
    "&#xFDD0;", "&#xFFFE;", "&#x1F600;", "&#12345", "&#x1g", "&#a", "&", "&&", "&;",
    "&a", "&zwj;", "&zwj", "&NotNestedGreaterGreater;", "&nGt;", "&acE;", "&fjlig;",
    "&ThickSpace;", "&bne;", "&lt;=", "&lt=", "&ltx", "&LT", "&Aacute", "&Aacute;",
    "&aacute", "&frac12", "&frac34;", "&sup2", "&yuml", "&xyz;", "&amp;amp;", "&&amp;",
    "&#38;", "&#x26;amp;", "&#x3c;a href=1&#x3e;", "&nbsp", "&nbspx", "&nbsp=", "&NBSP;",
    "&ang;", "&angst;", "&angmsdaa;", "&b.", "&c-", "&d ", "&e\t",
]

WHITESPACE = [" ", " ", " ", "\t", "\n", "\r\n", "\r", "\x0c", "  "]

TEXT = ["x", "text", " ", "\n", "a > b", "1 < 2", "<", ">", "&", "\"", "'", "=", "/", "-",
        "--", "!", "?", "]]>", "]]", "\x00", "\u00e9", "\u2603", "\U0001F600", "\ufeff",
        "\r", "\r\n", "\x0b", "\x7f", "\u0085", "\ufffd"]

# Raw bytes, some no UTF-8 at all.
BYTES = [b"\xff", b"\xc3", b"\xe2\x82", b"\xed\xa0\x80", b"\xf4\x90\x80\x80", b"\xc0\xaf",
         b"\x80", b"\xf0\x9f\x98", b"\xef\xbb\xbf"]

MARKUP = [
    "<!---->", "<!-->", "<!--->", "<!-- x -->", "<!-- -- -->", "<!-- --!>", "<!--!>",
    "<!-- x --!-->", "<!--<!-- -->", "<!--<!--->", "<!-- <a href=c> -->", "<!-- - -- --->",
    "<!--", "-->", "--!>", "<!-", "<!", "<!x>", "<!>", "<!DOCTYPE html>", "<!doctype>",
    "<!DOCTYPE html \"<a href=d>\">", "<!DOCTYPE html PUBLIC \"x>\" 'y'>", "<!DocType",
    "<?xml version=1?>", "<?", "<?>", "</>", "</ >", "</1>", "</a href=e>", "</>x",
    "<![CDATA[x]]>", "<![CDATA[<a href=f>]]>", "<![CDATA[", "]]>", "<![cdata[x]]>",
    "<![CDATA[]]]>", "<![CDATA[]]]]>", "</br>", "</p>", "</svg>", "</math>",
    "</foreignObject>", "</div>", "</span>", "</table>", "</template>", "</select>",
    "</script>", "</style>", "</title>", "</textarea>", "</SCRIPT>", "</script ", "</script/",
    "</scriptx>", "</scrip>", "<!--<script>", "<script>", "-->", "<\x00a>", "<a\x00>",
    "< a>", "<1>", "<a<b>", "<a/>", "<a / >", "<a//b>", "<a/b=c>",
]


def pick(rng, items):
    return items[rng.randrange(len(items))]


def attribute_value(rng):
    parts = []
    for _ in range(rng.randrange(4)):
        kind = rng.random()
        if kind < 0.4:
            parts.append(pick(rng, REFERENCES))
        elif kind < 0.7:
            parts.append(pick(rng, ["x", "a b", "/p?q=1&r=2", "http://h/", "#f", "1", "",
                                    "j a v a", "\u00e9"]))
        else:
            parts.append(pick(rng, TEXT))
    return "".join(parts)


def attribute(rng):
    name = pick(rng, ATTRIBUTE_NAMES)
    if rng.random() < 0.15:
        return name
    value = attribute_value(rng)
    before = pick(rng, ["", "", "", " ", "\n", "\t "])
    after = pick(rng, ["", "", "", " ", "\r\n"])
    quote = rng.random()
    if quote < 0.4:
        written = '"' + value.replace('"', "&quot;" if rng.random() < 0.7 else '"') + '"'
    elif quote < 0.65:
        written = "'" + value.replace("'", "&apos;") + "'"
    else:
        written = "".join(c for c in value if c not in " \t\n\r\x0c>") or "v"
    return name + before + "=" + after + written


def start_tag(rng, name=None):
    name = name or pick(rng, TAG_NAMES)
    attributes = []
    for _ in range(min(rng.randrange(5), rng.randrange(5))):
        attributes.append(attribute(rng))
    if rng.random() < 0.05 and attributes:
        attributes.append(attributes[0])  # a repeated attribute
    if name.lower() == "annotation-xml" and rng.random() < 0.6:
        attributes.append("encoding=" + repr(pick(rng, ENCODINGS)).replace("\\'", ""))
    if name.lower() == "font" and rng.random() < 0.5:
        attributes.append(pick(rng, ["color=red", "FACE=x", "size=2", "colour=x"]))
    text = "<" + name
    for written in attributes:
        text += pick(rng, WHITESPACE[:4] + ["/", ""] if rng.random() < 0.1 else WHITESPACE) + written
    text += pick(rng, ["", "", "", " ", "/", " /", "\n"])
    return text + ">"


def end_tag(rng, name):
    text = "</" + name
    if rng.random() < 0.1:
        text += " " + attribute(rng)
    return text + pick(rng, [">", ">", ">", " >", "/>"])


def text_element_content(rng, name):
    """What may follow a text element's start tag: text, tags that do not
    end it, and maybe its end tag."""
    parts = []
    for _ in range(rng.randrange(5)):
        kind = rng.random()
        if kind < 0.3:
            parts.append(start_tag(rng))
        elif kind < 0.5:
            parts.append(pick(rng, ["</" + name + "x>", "</" + name, "</" + name.upper() + "\n",
                                    "<!--", "-->", "<!--<script>", "</script>", "<script>",
                                    "<!-- <script></script> -->", "--!>", "<" + name + ">"]))
        else:
            parts.append(pick(rng, TEXT))
    if rng.random() < 0.8:
        parts.append(end_tag(rng, pick(rng, [name, name, name.upper(), name.title()])))
    return "".join(parts)


def generate(rng):
    """A document of random pieces, with a stack of open elements so that
    end tags often close what is open."""
    pieces = []
    stack = []
    for _ in range(rng.randrange(1, 40)):
        kind = rng.random()
        if kind < 0.4:
            name = pick(rng, TAG_NAMES)
            pieces.append(start_tag(rng, name))
            lower = name.lower()
            if lower in ("script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                         "noframes", "noscript") and rng.random() < 0.7:
                pieces.append(text_element_content(rng, lower))
            elif lower not in ("br", "img", "meta", "link", "input", "hr", "base"):
                stack.append(name)
        elif kind < 0.55 and stack:
            index = len(stack) - 1 - min(rng.randrange(3), len(stack) - 1)
            pieces.append(end_tag(rng, stack[index]))
            del stack[index:]
        elif kind < 0.65:
            pieces.append(end_tag(rng, pick(rng, TAG_NAMES)))
        elif kind < 0.8:
            pieces.append(pick(rng, MARKUP))
        else:
            pieces.append(pick(rng, TEXT))
    text = "".join(pieces)
    data = text.encode("utf-8")
    if rng.random() < 0.1:
        at = rng.randrange(len(data) + 1)
        data = data[:at] + pick(rng, BYTES) + data[at:]
    if rng.random() < 0.2:
        data = data[:rng.randrange(len(data) + 1)]  # a document cut anywhere
    return data


def mutate(rng, data):
    data = bytearray(data)
    for _ in range(rng.randrange(1, 6)):
        at = rng.randrange(len(data) + 1)
        kind = rng.random()
        if kind < 0.25 and data:
            end = min(len(data), at + rng.randrange(1, 16))
            del data[at:end]
        elif kind < 0.5:
            data[at:at] = rng.choice([start_tag(rng), pick(rng, MARKUP), pick(rng, TEXT),
                                      attribute(rng), pick(rng, REFERENCES)]).encode("utf-8")
        elif kind < 0.6 and data:
            end = min(len(data), at + rng.randrange(1, 64))
            data[at:at] = data[at:end]
        elif kind < 0.75:
            data[at:at] = bytes([rng.choice(b"<>\"'=/-!&?[]; \t\n\r\x00\x0c")])
        elif kind < 0.85 and data:
            end = min(len(data), at + rng.randrange(1, 16))
            data[at:end] = data[at:end].swapcase()
        elif kind < 0.9:
            data[at:at] = pick(rng, BYTES)
        else:
            data = data[:at]
    return bytes(data)


def load_seeds(paths):
    seeds = []
    for path in paths:
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                if os.path.isfile(full) and not name.endswith((".tokens", ".found", ".md")):
                    seeds.append(full)
        elif os.path.isfile(path):
            seeds.append(path)
    documents = []
    for path in seeds:
        with open(path, "rb") as f:
            data = f.read()
        # Long pages are seeds in slices, which html5lib reads in good time.
        for start in range(0, max(len(data), 1), 8192):
            documents.append(data[start:start + 8192])
    return documents


class Driver:
    """The html_tokens driver in batch mode."""

    def __init__(self, path):
        self.process = subprocess.Popen([path, "--batch"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)

    def tokens(self, data, scripting):
        self.process.stdin.write(b"%d %d\n" % (len(data), 1 if scripting else 0) + data)
        self.process.stdin.flush()
        length = int(self.process.stdout.readline())
        return self.process.stdout.read(length).decode("utf-8", "surrogateescape")

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def reference(data, scripting, reasons=None, approximate=False):
    """html5lib's tokens, or None when the document is out of scope (its
    reason counted in `reasons`)."""
    try:
        return html5lib_tokens.tokens(html5lib_tokens.decode(data), scripting, approximate)
    except html5lib_tokens.OutOfScope as reason:
        if reasons is not None:
            reasons[str(reason)] = reasons.get(str(reason), 0) + 1
        return None


def disagrees(driver, data, scripting):
    """Whether the tokens differ from html5lib's, and not only where the
    tokenizer's approximation of foreign content's end tags leads it."""
    expected = reference(data, scripting)
    if expected is None:
        return False
    found = driver.tokens(data, scripting)
    if expected == found:
        return False
    approximate = reference(data, scripting, approximate=True)
    return approximate is not None and approximate != found


def minimise(driver, data, scripting, budget=3000):
    """A smaller document that still disagrees: spans removed while they can
    be, from halves down to single bytes."""
    tries = 0
    chunk = max(1, len(data) // 2)
    while chunk >= 1 and tries < budget:
        at = 0
        while at < len(data) and tries < budget:
            candidate = data[:at] + data[at + chunk:]
            tries += 1
            if disagrees(driver, candidate, scripting):
                data = candidate
            else:
                at += chunk
        chunk //= 2
    return data


def shape(data, scripting):
    """What tells disagreements apart: the document cut down, with each run
    of letters as one (names are mostly the generator's random ones)."""
    return (re.sub(rb"[a-z]+", b"a", data.lower()), scripting)


def save(folder, data, scripting, expected, found):
    name = hashlib.sha1(data + (b"" if scripting else b"\0off")).hexdigest()[:12]
    path = os.path.join(folder, name)
    if os.path.exists(path + ".html"):
        return None
    os.makedirs(folder, exist_ok=True)
    header = "" if scripting else "# scripting off\n"
    with open(path + ".html", "wb") as f:
        f.write(data)
    with open(path + ".tokens", "wb") as f:
        f.write((header + expected).encode("utf-8", "surrogateescape"))
    with open(path + ".found", "wb") as f:
        f.write((header + found).encode("utf-8", "surrogateescape"))
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--driver", required=True, help="the html_tokens executable")
    parser.add_argument("--runs", type=int, default=10000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--findings", default=os.path.join(ROOT, "build", "token_reference",
                                                           "findings"))
    parser.add_argument("--seeds", action="append", default=[],
                        help="more seed documents: a file or a folder")
    parser.add_argument("--pages", action="append", default=[],
                        help="a folder whose HTML files are compared whole first")
    parser.add_argument("--no-minimise", action="store_true")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    seeds = load_seeds([os.path.join(ROOT, "fuzz", "corpus", "html_links_fuzz"),
                        os.path.join(ROOT, "data", "Samples"),
                        os.path.join(HERE, "cases")] + args.seeds)
    driver = Driver(args.driver)
    runs = skipped = found = approximated = unclassified = 0
    reasons = {}
    pages = []
    for folder in args.pages:
        for where, _, names in sorted(os.walk(folder)):
            pages.extend(os.path.join(where, name) for name in sorted(names)
                         if ".htm" in name.lower())
    saved = []
    shapes = set()
    def documents():
        for page in pages:
            with open(page, "rb") as f:
                data = f.read()
            yield data, True
            yield data, False
        for _ in range(args.runs):
            if seeds and rng.random() < 0.35:
                data = mutate(rng, pick(rng, seeds))
            else:
                data = generate(rng)
            yield data, rng.random() >= 0.2

    try:
        for data, scripting in documents():
            runs += 1
            expected = reference(data, scripting, reasons)
            if expected is None:
                skipped += 1
                continue
            ours = driver.tokens(data, scripting)
            if expected == ours:
                continue
            approximate = reference(data, scripting, approximate=True)
            if approximate == ours:
                approximated += 1
                continue
            if approximate is None:
                # The approximate reading is out of scope (a <frameset>,
                # html5lib's own failure): kept whole, apart.
                unclassified += 1
                save(os.path.join(args.findings, "unclassified"), data, scripting, expected, ours)
                continue
            found += 1
            if not args.no_minimise and len(data) < 65536:
                data = minimise(driver, data, scripting)
                expected = reference(data, scripting)
                ours = driver.tokens(data, scripting)
            if shape(data, scripting) in shapes:
                continue
            shapes.add(shape(data, scripting))
            path = save(args.findings, data, scripting, expected, ours)
            if path:
                saved.append(path)
                print("disagreement: %s.html" % path, flush=True)
    finally:
        driver.close()
    print("%d documents, %d out of scope, %d disagreements of the tokenizer's approximation of "
          "foreign content, %d unclassified (its approximate reading out of scope), %d other "
          "disagreements, %d saved (distinct after cutting down)"
          % (runs, skipped, approximated, unclassified, found, len(saved)))
    for reason, count in sorted(reasons.items()):
        print("  out of scope, %s: %d" % (reason, count))
    return 1 if found or unclassified else 0


if __name__ == "__main__":
    sys.exit(main())
