#!/usr/bin/python3
"""The start tags of a document as html5lib's tokenizer hands them to its
tree builder, in the text html_tokens writes for the project's tokenizer.

Run with Debian's /usr/bin/python3 and python3-html5lib:

    html5lib_tokens.py [--scripting-off] FILE...

The tree builder runs, since it switches the tokenizer into the text
elements' states and follows the svg and math elements; each start tag is
recorded as the tokenizer yields it: its name (after the tree builder's
adjustments: SVG names in camel case, <image> in HTML read as <img>; "svg:"
or "math:" before a foreign element's), then a tab and "name=value" for each
attribute in the order written, a repeated name dropped after its first.

Where html5lib follows an older HTML Standard than the browser, the parser
is patched to the browser's rules (see README.md, "html5lib's differences"),
and a document that meets a difference left as it is (a <frameset>) is
reported as out of scope.
"""

import os
import re
import sys

from html5lib import _tokenizer, html5parser
from html5lib.constants import namespaces, specialElements, tokenTypes

_START_TAG = tokenTypes["StartTag"]
_HTML = namespaces["html"]
_SVG = namespaces["svg"]
_PREFIXES = {namespaces["svg"]: "svg:", namespaces["mathml"]: "math:"}
_ESCAPES = {"\\": "\\\\", "\t": "\\t", "\n": "\\n", "\r": "\\r"}

# The SVG element names that are not in lower case.
_SVG_NAMES = [
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion",
    "animateTransform", "clipPath", "feBlend", "feColorMatrix", "feComponentTransfer",
    "feComposite", "feConvolveMatrix", "feDiffuseLighting", "feDisplacementMap",
    "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR",
    "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset",
    "fePointLight", "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence",
    "foreignObject", "glyphRef", "linearGradient", "radialGradient", "textPath",
]

_SVG_CASE = {name.lower(): name for name in _SVG_NAMES}



def _tokenizer_table(name):
    """The names of the table `name` in the project's tokenizer.cpp."""
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "html",
                          "tokenizer.cpp")
    with open(source, encoding="utf-8") as f:
        text = f.read()
    table = re.search(name + r" = \{(.*?)\};", text, re.S)
    return frozenset(re.findall(r'"([^"]+)"', table.group(1)))


# The end tags that the tokenizer takes to close the HTML element beneath
# foreign content, and the start tags that open no element in HTML content
# within foreign content.
_CONTAINERS = _tokenizer_table("kHtmlContainers")
_DROPPED = _tokenizer_table("kDroppedInBody")

# The reading of an end tag that reaches the HTML elements beneath foreign
# content: the browser's (False), or the project's tokenizer's approximation
# (True), which does not follow those elements; see tokens().
_approximate = [False]


def _approximate_html_end_tag(elements, token, end):
    """The tokenizer's reading of an end tag for the HTML elements in
    elements[:end] above the nearest foreign one (which an integration
    point holds): it closes the nearest of its name, or nothing."""
    for index in range(end - 1, -1, -1):
        element = elements[index]
        if element.namespace != _HTML:
            return None
        if element.name == token["name"]:
            del elements[index:]
            return None
    return None


class OutOfScope(Exception):
    """The document meets a difference that the harness leaves as it is."""


def escape(text):
    out = []
    for c in text:
        if c in _ESCAPES:
            out.append(_ESCAPES[c])
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


class _RecordingTokenizer(_tokenizer.HTMLTokenizer):
    """Keeps each start tag token as it is yielded, with a copy of its
    attributes (the tree builder adjusts foreign ones in place)."""

    def __init__(self, stream, parser=None, **kwargs):
        super().__init__(stream, parser=parser, **kwargs)
        self.recorded = []

    def __iter__(self):
        for token in super().__iter__():
            if token["type"] == _START_TAG:
                self.recorded.append((token, list(token["data"].items())))
            yield token


def _patch_phases():
    phases = html5parser.getPhases(False)

    # Foreign content's end tags. The current Standard: </p> and </br>
    # break out of foreign content as the HTML start tags that do, and are
    # then processed as in HTML content. The browser: an end tag that reaches
    # HTML content from an SVG element has its name in SVG's case first
    # (</textPath>), so it closes no HTML element of that name.
    foreign = phases["inForeignContent"]
    svg_case = _SVG_CASE

    def foreign_end_tag(self, token):
        elements = self.tree.openElements
        if token["name"] in ("p", "br"):
            self.parser.parseError("unexpected-end-tag", {"name": token["name"]})
            while (elements[-1].namespace != self.tree.defaultNamespace and
                   not self.parser.isHTMLIntegrationPoint(elements[-1]) and
                   not self.parser.isMathMLTextIntegrationPoint(elements[-1])):
                elements.pop()
            return self.parser.phase.processEndTag(token)
        in_svg = elements[-1].namespace == _SVG
        index = len(elements) - 1
        while index > 0:
            node = elements[index]
            if node.name.lower() == token["name"]:
                del elements[index:]
                return None
            index -= 1
            if elements[index].namespace == _HTML:
                if _approximate[0]:
                    if any(element.namespace != _HTML for element in elements[:index]):
                        return _approximate_html_end_tag(elements, token, index + 1)
                    # The end tag of an element that may be open there
                    # closes the foreign content; any other closes nothing.
                    name = token["name"]
                    if not (name in _CONTAINERS or "-" in name):
                        return None
                    del elements[index + 1:]
                if in_svg and token["name"] in svg_case:
                    token["name"] = svg_case[token["name"]]
                return self.parser.phase.processEndTag(token)
        return None

    foreign.processEndTag = foreign_end_tag

    # The tokenizer's approximation of HTML content within foreign content,
    # in every mode but the text elements' (whose end tag closes the element
    # as it does): an end tag as _approximate_html_end_tag reads it; the
    # start tags that the body drops, dropped in the table's modes too.
    for name, phase in phases.items():
        if name in ("inForeignContent", "text"):
            continue

        def html_end_tag(self, token, original=phase.processEndTag):
            elements = self.tree.openElements
            if (_approximate[0] and elements and elements[-1].namespace == _HTML and
                    any(element.namespace != _HTML for element in elements)):
                return _approximate_html_end_tag(elements, token, len(elements))
            return original(self, token)

        def html_start_tag(self, token, original=phase.processStartTag):
            if (_approximate[0] and token["name"] in _DROPPED and
                    any(element.namespace != _HTML for element in self.tree.openElements)):
                return None
            return original(self, token)

        phase.processEndTag = html_end_tag
        phase.processStartTag = html_start_tag

    # <isindex> is an unknown element now, not the old form of a search.
    body_start_tags = phases["inBody"].__dict__["startTagHandler"]
    body_start_tags["isindex"] = body_start_tags.default

    # The body's "any other end tag" closes an HTML element of its name only
    # (html5lib takes a foreign element of that name too).
    body_end_tags = phases["inBody"].__dict__["endTagHandler"]

    def body_other_end_tag(self, token):
        for node in self.tree.openElements[::-1]:
            if node.name == token["name"] and node.namespace == _HTML:
                self.tree.generateImpliedEndTags(exclude=token["name"])
                while self.tree.openElements.pop() != node:
                    pass
                return
            if node.nameTuple in specialElements:
                return

    body_end_tags.default = body_other_end_tag

    # Inside <select>, the browser takes the start tags that html5lib's
    # older select rules ignore (<style>, <svg>, <div>) as the body does.
    select = phases["inSelect"].__dict__["startTagHandler"]

    def select_start_tag(self, token):
        return self.parser.phases["inBody"].processStartTag(token)

    select.default = select_start_tag

    # Whatever follows <frameset> is dropped by the tree builder.
    for name in ("inFrameset", "afterFrameset", "afterAfterFrameset"):
        phase = phases[name]

        def out_of_scope(self, token):
            raise OutOfScope("a start tag after <frameset>")

        phase.processStartTag = out_of_scope


_patch_phases()


class _Parser(html5parser.HTMLParser):
    def _parse(self, stream, innerHTML=False, container="div", scripting=False, **kwargs):
        self.innerHTMLMode = innerHTML
        self.container = container
        self.scripting = scripting
        self.tokenizer = _RecordingTokenizer(stream, parser=self, **kwargs)
        self.reset()
        self.mainLoop()


def tokens(text, scripting=True, approximate=False):
    """The tokens of the document `text` (a str), as html_tokens writes
    them; raises OutOfScope. With `approximate`, an end tag that reaches
    the HTML elements beneath foreign content is read as the project's
    tokenizer reads it (see README.md): where the tokens then agree, a
    disagreement is that approximation's."""
    parser = _Parser()
    _approximate[0] = approximate
    try:
        parser.parse(text, scripting=scripting)
    except OutOfScope:
        raise
    except Exception as error:  # its tree builder's own assertions, mostly
        raise OutOfScope("html5lib fails: %s" % (type(error).__name__)) from error
    finally:
        _approximate[0] = False
    lines = []
    for token, attributes in parser.tokenizer.recorded:
        name = token["name"]
        namespace = token.get("namespace")
        if namespace is None and name == "image":
            name = "img"
        elif namespace == _SVG:
            name = _SVG_CASE.get(name.lower(), name)  # html5lib lacks feDropShadow
        line = [_PREFIXES.get(namespace, "") + escape(name)]
        line.extend("%s=%s" % (escape(key), escape(value)) for key, value in attributes)
        lines.append("\t".join(line) + "\n")
    return "".join(lines)


def decode(data):
    """A document's bytes as the tokens' text: UTF-8, a byte that is no part
    of a character read as U+FFFD."""
    return data.decode("utf-8", "replace")


def main(argv):
    scripting = True
    if argv[:1] == ["--scripting-off"]:
        scripting = False
        argv = argv[1:]
    if not argv:
        print("usage: html5lib_tokens.py [--scripting-off] FILE...", file=sys.stderr)
        return 2
    for path in argv:
        with open(path, "rb") as f:
            text = decode(f.read())
        try:
            sys.stdout.buffer.write(tokens(text, scripting).encode("utf-8"))
        except OutOfScope as reason:
            print("%s: out of scope: %s" % (path, reason), file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
