#!/usr/bin/env python3
"""Writes the Debian package's changelog.gz from CHANGELOG.md.

    debian_changelog.py CHANGELOG.md OUTPUT.gz PACKAGE VERSION MAINTAINER

CHANGELOG.md holds sections headed "## Unreleased" and "## X.Y.Z - YYYY-MM-DD",
newest first, each a "-" list whose items may go on over lines indented by
two spaces. Each release becomes an entry of distribution "unstable" dated at
midnight UTC of its date; a non-empty "Unreleased" section becomes an entry of
distribution "UNRELEASED" above them, versioned VERSION when no release has
that version yet, else VERSION+unreleased, and dated SOURCE_DATE_EPOCH (or
now). Backticks are dropped and items wrapped at 78 columns. The file is
compressed the way Debian ships changelogs: no name, no time stamp, level 9.

A heading or a line that is none of these ends the script with status 1 and
a message naming the line, so a badly edited changelog fails the build.
"""

import datetime
import gzip
import os
import re
import sys
import textwrap

RELEASE = re.compile(r"^## (\d+(?:\.\d+)*) - (\d{4}-\d{2}-\d{2})$")
UNRELEASED = "## Unreleased"


def fail(path, number, message):
    sys.exit("%s:%d: %s" % (path, number, message))


def sections(path):
    """[(version or None, date or None, [item, ...])], in the file's order."""
    found = []
    item = None
    with open(path, encoding="utf-8") as file:
        lines = file.read().splitlines()
    for number, line in enumerate(lines, 1):
        if line.startswith("## "):
            match = RELEASE.match(line)
            if line == UNRELEASED:
                if found:
                    fail(path, number, "\"Unreleased\" comes first")
                found.append((None, None, []))
            elif match:
                found.append((match.group(1),
                              datetime.date.fromisoformat(match.group(2)), []))
            else:
                fail(path, number, "a heading that is neither \"Unreleased\" nor "
                                   "\"X.Y.Z - YYYY-MM-DD\"")
            item = None
        elif not found:
            continue  # the preamble
        elif line.startswith("- "):
            item = [line[2:].strip()]
            found[-1][2].append(item)
        elif line.startswith("  ") and line.strip() and item is not None:
            item.append(line.strip())
        elif line.strip():
            fail(path, number, "a line that is no item of a \"-\" list")
        else:
            item = None
    return [(version, date, [" ".join(parts).replace("`", "") for parts in items])
            for version, date, items in found]


def entry(package, version, distribution, items, maintainer, when):
    lines = ["%s (%s) %s; urgency=medium" % (package, version, distribution), ""]
    for text in items:
        lines += textwrap.wrap(text, width=78, initial_indent="  * ",
                               subsequent_indent="    ", break_on_hyphens=False)
    lines += ["", " -- %s  %s" % (maintainer, when.strftime("%a, %d %b %Y %H:%M:%S +0000")),
              ""]
    return "\n".join(lines)


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    source, output, package, version, maintainer = argv[1:]
    found = sections(source)
    released = [s for s in found if s[0] is not None]
    if not released:
        sys.exit("%s: no release" % source)
    text = []
    for name, date, items in found:
        if name is None:
            if not items:
                continue
            known = {s[0] for s in released}
            epoch = os.environ.get("SOURCE_DATE_EPOCH")
            when = (datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc)
                    if epoch else datetime.datetime.now(datetime.timezone.utc))
            number = version if version not in known else version + "+unreleased"
            text.append(entry(package, number, "UNRELEASED", items, maintainer, when))
        else:
            if not items:
                sys.exit("%s: release %s lists nothing" % (source, name))
            when = datetime.datetime.combine(date, datetime.time(), datetime.timezone.utc)
            text.append(entry(package, name, "unstable", items, maintainer, when))
    with open(output, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9,
                           mtime=0) as file:
            file.write("\n".join(text).encode("utf-8"))


if __name__ == "__main__":
    main(sys.argv)
