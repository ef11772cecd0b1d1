#!/usr/bin/env python3
"""Bad servers against vellumark-cli, one process per case, with the tool's
own size cap: for each case the tool gets the bad address and then a good
page. Prints a table: the outcome, the time from the start to the
"URL not found" line, the temporary files left, the most disk the temporary
folder held (sampled every 20 ms) and the tool's peak resident memory
(measured by /usr/bin/time when it is there, Debian's "time" package;
otherwise the figure includes this interpreter's own).

    bench/network_faults_bench.py [--cli build/vellumark-cli] [--big]

--big adds the bodies of 2.5 GB (one with its length announced, one chunked
without), which stream up to two gigabytes to disk: minutes, not for CI.
Every address is on 127.0.0.1; the temporary folder is a fresh one per case.
Exits with 1 when a case ends otherwise than in one report with the next
page's rows and an empty temporary folder.
"""

import argparse
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(HERE, "..", "tests", "support", "http_server.py")
BIG = 2_684_354_560  # 2.5 GiB

CASES = [
    ("refused", "http://127.0.0.1:{refused}/refused.htm"),
    ("never answered", "/silent?.htm"),
    ("stall mid-body", "/stall?.htm"),
    ("1 B/s trickle", "/trickle?.htm"),
    ("reset before response", "/reset?.htm"),
    ("reset mid-body", "/reset?mid=1&.htm"),
    ("closed mid-body", "/truncated?.htm"),
    ("chunked body without its end", "/truncated?chunked=1&.htm"),
    ("malformed status line", "/bad-status?.htm"),
    ("HTTP/0.9 garbage", "/http09?.htm"),
    ("1 MB response header", "/big-header?bytes=1048576&.htm"),
    ("endless header lines", "/endless-headers?.htm"),
    ("endless 102 responses", "/endless-interim?.htm"),
    ("1000 stacked encodings", "/stacked-encodings?n=1000&.htm"),
    ("redirect loop", "/redirect-loop?.htm"),
    ("11 redirects", "/redirect-loop?left=11&.htm"),
    ("redirect to file:", "/redirect?to=file://{dir}/secret.htm&.htm"),
    ("redirect to ftp:", "/redirect?to=ftp://127.0.0.1:{port}/&.htm"),
    ("status 500", "/status/500?.htm"),
    ("corrupt gzip body", "/bad-gzip?.htm"),
    ("gzip bomb, 3 GiB decoded", "/gzip-bomb?bytes=3221225472&.htm"),
    ("endless chunked body", "/endless-chunked?.htm"),
]
BIG_CASES = [
    ("2.5 GB body, length announced", f"/big?bytes={BIG}&.htm"),
    ("2.5 GB body, chunked", f"/big-chunked?bytes={BIG}&.htm"),
]


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def folder_bytes(path):
    total = 0
    for entry in os.scandir(path):
        try:
            total += entry.stat(follow_symlinks=False).st_blocks * 512
        except FileNotFoundError:
            pass
    return total


def run(cli, entries, temp):
    """Runs the tool; returns (stdout, stderr lines with their times, peak
    RSS in KiB, most bytes seen in `temp`, seconds)."""
    env = {"PATH": "/usr/bin:/bin", "TEMP": temp, "no_proxy": "127.0.0.1", "NO_PROXY": "127.0.0.1"}
    # The peak of a child as wait4 tells it includes this interpreter's pages
    # from before the exec; GNU time's own child starts small.
    rss_file = os.path.join(os.path.dirname(temp), "rss")
    timer = []
    if os.access("/usr/bin/time", os.X_OK):
        timer = ["/usr/bin/time", "-f", "%M", "-o", rss_file]
    start = time.monotonic()
    process = subprocess.Popen([*timer, cli, "--timeout", "1", *entries], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, stdin=subprocess.DEVNULL, env=env)
    lines = []
    out = []
    most = [0]
    done = threading.Event()

    def read_err():
        for line in process.stderr:
            lines.append((time.monotonic() - start, line.decode("utf-8", "replace")))

    def read_out():
        out.append(process.stdout.read())

    def watch():
        while not done.wait(0.02):
            most[0] = max(most[0], folder_bytes(temp))

    threads = [threading.Thread(target=f) for f in (read_err, read_out, watch)]
    for t in threads:
        t.start()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    seconds = time.monotonic() - start
    done.set()
    for t in threads:
        t.join()
    rss = usage.ru_maxrss
    if timer:
        with open(rss_file) as f:
            rss = int(f.read().split()[-1])
    return out[0].decode("utf-8", "replace"), lines, rss, most[0], seconds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default=os.path.join(HERE, "..", "build", "vellumark-cli"))
    parser.add_argument("--big", action="store_true")
    arguments = parser.parse_args()

    server = subprocess.Popen([sys.executable, SERVER], stdout=subprocess.PIPE)
    port = int(server.stdout.readline())
    base = f"http://127.0.0.1:{port}"
    scratch = tempfile.mkdtemp(prefix="vlmk-faults-")
    try:
        with open(os.path.join(scratch, "secret.htm"), "w") as f:
            f.write("<a href='secret-link.htm'>secret</a>\n")
        good = f"{base}/page/after.htm"
        temp = tempfile.mkdtemp(dir=scratch)
        reference, _, _, _, _ = run(arguments.cli, [good], temp)

        print("| case | outcome | time to report | temp files left | temp disk at most "
              "| peak RSS |")
        print("|---|---|---|---|---|---|")
        worst = 0
        unexpected = 0
        for name, target in CASES + (BIG_CASES if arguments.big else []):
            address = target.format(refused=refused_port(), dir=scratch, port=port)
            if address.startswith("/"):
                address = base + address
            temp = tempfile.mkdtemp(dir=scratch)
            out, lines, rss, most, seconds = run(arguments.cli, [address, good], temp)
            # "URL not found (why)"
            prefix = f"vellumark-cli: {address}: URL not found"
            reports = [(at, text) for at, text in lines if text.startswith(prefix)]
            if len(lines) == 1 and reports and out == reference:
                outcome = "one URL not found" + reports[0][1][len(prefix):].rstrip("\n") + \
                    ", next page's rows"
            else:
                unexpected += 1
                outcome = f"UNEXPECTED: {len(reports)} reports, {lines!r}, rows " + (
                    "as expected" if out == reference else "differ")
            left = os.listdir(temp)
            unexpected += 1 if left else 0
            at = f"{reports[0][0]:.2f} s" if reports else f"none ({seconds:.2f} s)"
            worst = max(worst, rss)
            print(f"| {name} | {outcome} | {at} | {len(left)} | {most / 2**20:.1f} MiB "
                  f"| {rss / 1024:.1f} MiB |", flush=True)
            shutil.rmtree(temp)
        print(f"\npeak RSS over all cases: {worst / 1024:.1f} MiB")
        if unexpected:
            print(f"{unexpected} unexpected outcomes", file=sys.stderr)
            sys.exit(1)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
