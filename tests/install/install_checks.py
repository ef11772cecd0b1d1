#!/usr/bin/env python3
"""Checks of the installed program, its desktop entry and its Debian package.

    install_checks.py prefix  SOURCE_DIR BUILD_DIR
        `cmake --install` into a temporary prefix; the installed tool reads
        the installed samples as the build tree's tool reads its own; the
        installed window, started offscreen, records the installed samples.
    install_checks.py desktop SOURCE_DIR BUILD_DIR
        desktop-file-validate prints nothing for the desktop entry.
    install_checks.py manual SOURCE_DIR BUILD_DIR
        groff formats both manual pages without a warning, and the tool's
        page describes every option `vellumark-cli --help` lists.
    install_checks.py package SOURCE_DIR BUILD_DIR VERSION
        `cpack -G DEB` builds the package; dpkg-deb shows its files and its
        control fields; its copyright file is in Debian's machine-readable
        format with the licence of LICENSE, its changelog parses as Debian's
        and begins with CHANGELOG.md's newest section; lintian reports no
        error and no warning.

Every program started here reads local files or talks to 127.0.0.1 only:
the window's settings send its start-up ping to 127.0.0.1 and name no home
page, as tools/run-local.sh does.
"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

SCRAMBLE_KEY = "quorlent"
SETTINGS_FILE = "Quillfen.ini"
POINTER_FILES = ("HAND-M.CUR", "drag.ico")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=120, **kwargs)


def installed_files(source):
    """The files `cmake --install` must put under the prefix, with the data
    shipped in the source tree."""
    samples = sorted(os.listdir(os.path.join(source, "data", "Samples")))
    files = [
        "bin/vellumark",
        "bin/vellumark-cli",
        "share/applications/vellumark.desktop",
        "share/icons/hicolor/scalable/apps/vellumark.svg",
        "share/icons/hicolor/256x256/apps/vellumark.png",
        "share/man/man1/vellumark-cli.1.gz",
        "share/man/man1/vellumark.1.gz",
        "share/doc/vellumark/copyright",
        "share/doc/vellumark/changelog.gz",
        "share/bash-completion/completions/vellumark-cli",
        "share/zsh/vendor-completions/_vellumark-cli",
        "share/fish/vendor_completions.d/vellumark-cli.fish",
    ]
    files += ["share/vellumark/Samples/" + name for name in samples]
    files += ["share/vellumark/" + name for name in POINTER_FILES
              if os.path.exists(os.path.join(source, "data", name))]
    return files


def png_size(path):
    with open(path, "rb") as file:
        head = file.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as file:
        for line in file:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                entry[key] = value
    return entry


def settings_value(path, key):
    """The text of `key` in the window's INI file (written by QSettings:
    UTF-8, with backslash escapes for the few characters it protects)."""
    with open(path, encoding="utf-8") as file:
        for line in file:
            if line.startswith(key + "="):
                raw = line[len(key) + 1:].rstrip("\n")
                break
        else:
            return None
    if len(raw) >= 2 and raw[0] == raw[-1] == '"':
        raw = raw[1:-1]
    text, i = [], 0
    simple = {"\\": "\\", '"': '"', "a": "\a", "b": "\b", "f": "\f", "n": "\n",
              "r": "\r", "t": "\t", "v": "\v", "0": "\0"}
    while i < len(raw):
        if raw[i] != "\\":
            text.append(raw[i])
            i += 1
        elif raw[i + 1] == "x":
            digits = re.match(r"[0-9a-fA-F]{1,4}", raw[i + 2:]).group(0)
            text.append(chr(int(digits, 16)))
            i += 2 + len(digits)
        else:
            text.append(simple[raw[i + 1]])
            i += 2
    return "".join(text)


def unscramble(text):
    codes = []
    for position, char in enumerate(text):
        value = ord(char) - ord(SCRAMBLE_KEY[position % len(SCRAMBLE_KEY)])
        codes.append(value + 255 if value <= 0 else value)
    return "".join(map(chr, codes))


def check_prefix(source, build):
    with tempfile.TemporaryDirectory(prefix="vellumark-install-") as scratch:
        prefix = os.path.join(scratch, "prefix with blank")
        result = run(["cmake", "--install", build, "--prefix", prefix])
        if not check(result.returncode == 0, "cmake --install failed:\n" +
                     result.stderr.decode(errors="replace")):
            return

        expected = installed_files(source)
        for name in expected:
            check(os.path.isfile(os.path.join(prefix, name)), "not installed: " + name)
        for name in ("bin/vellumark", "bin/vellumark-cli"):
            check(os.access(os.path.join(prefix, name), os.X_OK), "not executable: " + name)
        found = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                       for folder, _, names in os.walk(prefix) for name in names)
        check(found == sorted(expected), "installed files differ from the layout: %s"
              % sorted(set(found) ^ set(expected)))
        check(png_size(os.path.join(prefix, "share/icons/hicolor/256x256/apps/vellumark.png"))
              == (256, 256), "the 256x256 icon is not a 256 x 256 PNG")

        # The desktop entry names what was installed.
        entry = desktop_entry(os.path.join(prefix, "share/applications/vellumark.desktop"))
        check(os.path.isfile(os.path.join(prefix, "bin", entry.get("Exec", "").split(" ")[0])),
              "the desktop entry's Exec is no installed program")
        check(os.path.isfile(os.path.join(
            prefix, "share/icons/hicolor/scalable/apps", entry.get("Icon", "") + ".svg")),
              "the desktop entry's Icon is no installed icon")

        # The installed tool reads the installed samples as the build tree's
        # tool reads its own (under the window's rules, rows of local files
        # carry no folder).
        names = sorted(os.listdir(os.path.join(source, "data", "Samples")))
        rows = {}
        for tool, folder in ((os.path.join(build, "vellumark-cli"), os.path.join(build, "Samples")),
                             (os.path.join(prefix, "bin/vellumark-cli"),
                              os.path.join(prefix, "share/vellumark/Samples"))):
            result = run([tool, "--rules", "window", "--href", "--src"]
                         + [os.path.join(folder, n) for n in names],
                         cwd=scratch)
            check(result.returncode == 0 and not result.stderr,
                  "%s on the samples: status %d, %s" % (tool, result.returncode, result.stderr))
            rows[tool] = result.stdout
        build_rows, installed_rows = rows.values()
        check(build_rows.count(b"\n") > 10, "the samples gave almost no rows")
        check(installed_rows == build_rows, "the installed tool's rows differ from the build's")

        check_installed_window(scratch, prefix)


def check_installed_window(scratch, prefix):
    """Starts the installed window offscreen with a fresh settings store, from
    a folder unrelated to the prefix: at its first start it records the
    samples it finds. The screenshot hook of main.cpp ends it."""
    config = os.path.join(scratch, "config")
    runtime = os.path.join(scratch, "runtime")
    os.mkdir(config)
    os.mkdir(runtime, 0o700)
    settings = os.path.join(config, SETTINGS_FILE)
    with open(settings, "w", encoding="utf-8") as file:
        file.write("[Vellumark]\nPingHost=127.0.0.1\nHomePage=\n")
    environment = dict(os.environ, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=config,
                       XDG_RUNTIME_DIR=runtime,
                       VLMK_SCREENSHOT_FILE=os.path.join(scratch, "window.png"))
    result = run([os.path.join(prefix, "bin/vellumark")], cwd=scratch, env=environment)
    if not check(result.returncode == 0, "the installed window ended with status %d: %s"
                 % (result.returncode, result.stderr.decode(errors="replace"))):
        return
    # 8040 x 7320 twips; a picture of another size shows a message box that
    # held up the start (the connectivity warning, an error report).
    check(png_size(environment["VLMK_SCREENSHOT_FILE"]) == (536, 488),
          "the installed window's start was held up by a message box")
    snapshot = settings_value(settings, "Snapshot")
    if not check(snapshot, "the installed window recorded no samples"):
        return
    recorded = unscramble(snapshot).split("|")
    samples = os.path.join(prefix, "share", "vellumark", "Samples")
    check(sorted(recorded) == sorted(os.path.join(samples, n) for n in os.listdir(samples)),
          "the window recorded %s, not the installed samples in %s" % (recorded, samples))


def check_desktop(source):
    entry_path = os.path.join(source, "data", "vellumark.desktop")
    result = run(["desktop-file-validate", entry_path])
    output = (result.stdout + result.stderr).decode(errors="replace")
    check(result.returncode == 0 and output == "",
          "desktop-file-validate: status %d\n%s" % (result.returncode, output))
    entry = desktop_entry(entry_path)
    check("Network" in entry.get("Categories", "").split(";"), "the entry is not under Network")
    for key in ("Name", "Comment", "Icon", "Exec"):
        check(entry.get(key), "the entry has no " + key)


def help_options(tool):
    """The options `tool --help` lists, one list per line of its table."""
    result = run([tool, "--help"])
    options = []
    for line in result.stdout.decode().splitlines():
        match = re.match(r"^  (-[^\s,]+(?:, -[^\s,]+)*)", line)
        if match:
            options += match.group(1).split(", ")
    return options


def formatted_page(path):
    """The text of a manual page and groff's complaints: no hyphenation and
    long lines, so every option stands whole."""
    result = subprocess.run(
        "gzip -dc '%s' | groff -man -Tascii -ww -rHY=0 -rLL=250n" % path, shell=True,
        capture_output=True, timeout=60)
    text = re.sub(".\b", "", result.stdout.decode(errors="replace"))
    check(result.returncode == 0 and not result.stderr,
          "groff on %s: status %d\n%s"
          % (path, result.returncode, result.stderr.decode(errors="replace")))
    return text


def check_manual(build):
    window = formatted_page(os.path.join(build, "man", "vellumark.1.gz"))
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "BUTTONS", "SETTINGS", "FILES",
                    "COPYRIGHT"):
        check(re.search("^" + heading + "$", window, re.M), "the window's page has no " + heading)
    check("MIT licence" in window, "the window's page does not name the licence")
    text = formatted_page(os.path.join(build, "man", "vellumark-cli.1.gz"))
    for heading in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS"):
        check(re.search("^" + heading + "$", text, re.M), "the page has no " + heading)
    options = help_options(os.path.join(build, "vellumark-cli"))
    check(len(options) >= 5, "vellumark-cli --help lists no options: %s" % options)
    described = set(re.findall(r"^ +(-[^ ,\n]+(?:, -[^ ,\n]+)*)", text, re.M))
    described = {name for entry in described for name in entry.split(", ")}
    for option in options:
        check(option in described, "the manual page does not describe " + option)


def control_fields(info):
    """The control fields dpkg-deb --info prints, continuation lines joined."""
    fields, key = {}, None
    for line in info.splitlines():
        match = re.match(r"^ ([A-Za-z-]+): ?(.*)$", line)
        if match:
            key = match.group(1)
            fields[key] = match.group(2)
        elif key and line.startswith("  "):
            fields[key] += "\n" + line.strip()
    return fields


def package_names(relation):
    """The package names of a Depends-like field, alternatives included."""
    return {re.split(r"[ (:]", alternative.strip())[0]
            for clause in relation.split(",") for alternative in clause.split("|")
            if alternative.strip()}


def check_package(source, build, version):
    with tempfile.TemporaryDirectory(prefix="vellumark-package-") as scratch:
        result = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"),
                      "-B", scratch], cwd=build)
        debs = [name for name in os.listdir(scratch) if name.endswith(".deb")]
        if not check(result.returncode == 0 and len(debs) == 1,
                     "cpack -G DEB failed:\n" + (result.stdout + result.stderr).decode(
                         errors="replace")):
            return
        deb = os.path.join(scratch, debs[0])
        architecture = run(["dpkg", "--print-architecture"]).stdout.decode().strip()
        check(debs[0] == "vellumark_%s_%s.deb" % (version, architecture),
              "the package file is " + debs[0])

        fields = control_fields(run(["dpkg-deb", "--info", deb]).stdout.decode())
        check(fields.get("Package") == "vellumark", "Package: %s" % fields.get("Package"))
        check(fields.get("Version") == version, "Version: %s" % fields.get("Version"))
        check(fields.get("Architecture") == architecture, "Architecture is not " + architecture)
        check(re.match(r".+ <[^@ ]+@[^@ ]+>$", fields.get("Maintainer", "")),
              "Maintainer: %s" % fields.get("Maintainer"))
        check("\n" in fields.get("Description", ""),
              "the description has no summary and body: %s" % fields.get("Description"))
        depends = package_names(fields.get("Depends", ""))
        # libc6 and the Qt widgets library come from dpkg-shlibdeps.
        for name in ("libcurl4", "iputils-ping", "libisal2", "libc6", "libqt6widgets6"):
            check(name in depends, "Depends lacks %s: %s" % (name, fields.get("Depends")))
        check(package_names(fields.get("Recommends", "")) == {"xdg-utils"},
              "Recommends: %s" % fields.get("Recommends"))

        contents = run(["dpkg-deb", "--contents", deb]).stdout.decode()
        paths = [line.split()[5].removeprefix(".") for line in contents.splitlines()]
        files = {path for path, line in zip(paths, contents.splitlines()) if line[0] == "-"}
        expected = {"/usr/" + name for name in installed_files(source)}
        check(files == expected, "the package's files differ from the layout: %s"
              % sorted(files ^ expected))
        check(all(path.startswith("/usr/") or path == "/" for path in paths),
              "the package has files outside /usr: %s"
              % [p for p in paths if not p.startswith("/usr/") and p != "/"])

        unpacked = os.path.join(scratch, "root")
        run(["dpkg-deb", "--extract", deb, unpacked])
        check_copyright(source, os.path.join(unpacked, "usr/share/doc/vellumark/copyright"))
        check_changelog(source, scratch,
                        os.path.join(unpacked, "usr/share/doc/vellumark/changelog.gz"))

        result = run(["lintian", "--allow-root", "--tag-display-limit", "0", deb])
        complaints = [line for line in result.stdout.decode(errors="replace").splitlines()
                      if line[:2] in ("E:", "W:")]
        check(result.returncode == 0 and not complaints,
              "lintian: status %d\n%s%s" % (result.returncode, "\n".join(complaints),
                                           result.stderr.decode(errors="replace")))


def check_copyright(source, path):
    """Debian's machine-readable format: a header paragraph naming the
    format, a Files paragraph for everything, and the text of LICENSE."""
    with open(path, encoding="utf-8") as file:
        paragraphs = [p for p in file.read().split("\n\n") if p.strip()]
    fields = [dict(re.findall(r"^([A-Za-z-]+): ?(.*)$", p, re.M)) for p in paragraphs]
    check(fields[0].get("Format", "").endswith("/copyright-format/1.0/"),
          "the copyright file names no format: %s" % fields[0])
    files = [f for f in fields if f.get("Files") == "*"]
    check(len(files) == 1 and files[0].get("License") == "Expat" and files[0].get("Copyright"),
          "the copyright file has no Files: * paragraph under the Expat (MIT) licence")
    licence = [p for p in paragraphs if p.startswith("License: Expat\n")]
    with open(os.path.join(source, "LICENSE"), encoding="utf-8") as file:
        terms = file.read().split("\n\n", 2)[2]
    text = "\n".join("" if line == " ." else line[1:]
                     for line in licence[0].splitlines()[1:]) if licence else ""
    check(" ".join(text.split()) == " ".join(terms.split()),
          "the copyright file's licence text is not that of LICENSE")


def check_changelog(source, scratch, path):
    """dpkg-parsechangelog reads it, and its newest entry lists the first
    item of CHANGELOG.md's newest section."""
    plain = os.path.join(scratch, "changelog")
    with gzip.open(path, "rb") as packed, open(plain, "wb") as file:
        file.write(packed.read())
    result = run(["dpkg-parsechangelog", "-l", plain])
    check(result.returncode == 0 and not result.stderr,
          "dpkg-parsechangelog: %s" % result.stderr.decode(errors="replace"))
    fields = dict(re.findall(r"^([A-Za-z-]+): (.*)$", result.stdout.decode(), re.M))
    check(fields.get("Source") == "vellumark", "the changelog's package: %s" % fields)
    with open(os.path.join(source, "CHANGELOG.md"), encoding="utf-8") as file:
        first_item = re.search(r"^- (.*)$", file.read(), re.M).group(1).replace("`", "")
    changes = " ".join(result.stdout.decode().split())
    check(" ".join(first_item.split()) in changes,
          "the changelog's newest entry does not begin with CHANGELOG.md's newest section")


def main(argv):
    what, source, build = argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])
    if what == "prefix":
        check_prefix(source, build)
    elif what == "desktop":
        check_desktop(source)
    elif what == "manual":
        check_manual(build)
    elif what == "package":
        check_package(source, build, argv[4])
    else:
        sys.exit("unknown check " + what)
    for failure in failures:
        print("FAILED:", failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
