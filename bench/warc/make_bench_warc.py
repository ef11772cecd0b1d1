#!/usr/bin/env python3
"""Writes a WARC file of the pages of a folder, for the WARC benchmarks.

Usage: make_bench_warc.py FOLDER OUT.warc.gz MEGABYTES

Every file of FOLDER becomes a request record and a response record (an
HTTP/1.1 200 reply with the file's type and length), each record in a gzip
member of its own, as crawlers write them; the folder is written again under
another address prefix (http://127.0.0.1:8000/copyN/...) until the file
holds at least MEGABYTES of compressed bytes. A warcinfo record comes first.
Without network access; Debian's python3.11-doc pages make a fair sample:

    make_bench_warc.py /usr/share/doc/python3.11/html /tmp/docs.warc.gz 300
"""

import mimetypes
import os
import sys
import uuid
import zlib

DATE = "2024-05-01T12:00:00Z"


def member(data):
    compressor = zlib.compressobj(6, zlib.DEFLATED, 31)
    return compressor.compress(data) + compressor.flush()


def record(kind, uri, content_type, block):
    headers = [
        "WARC/1.0",
        "WARC-Type: " + kind,
        "WARC-Record-ID: <urn:uuid:%s>" % uuid.uuid4(),
        "WARC-Date: " + DATE,
    ]
    if uri:
        headers.append("WARC-Target-URI: " + uri)
    headers += ["Content-Type: " + content_type, "Content-Length: %d" % len(block)]
    return ("\r\n".join(headers) + "\r\n\r\n").encode() + block + b"\r\n\r\n"


def main():
    folder, out, megabytes = sys.argv[1], sys.argv[2], float(sys.argv[3])
    files = []
    for top, dirs, names in os.walk(folder):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                files.append((os.path.relpath(path, folder), f.read()))
    target = megabytes * 1e6
    with open(out, "wb") as f:
        info = b"software: make_bench_warc.py\r\nformat: WARC File Format 1.0\r\n"
        f.write(member(record("warcinfo", None, "application/warc-fields", info)))
        copy = 0
        while f.tell() < target:
            for name, body in files:
                uri = "http://127.0.0.1:8000/copy%d/%s" % (copy, name)
                request = ("GET /copy%d/%s HTTP/1.1\r\nHost: 127.0.0.1:8000\r\n\r\n"
                           % (copy, name)).encode()
                f.write(member(record("request", uri, "application/http; msgtype=request",
                                      request)))
                kind = mimetypes.guess_type(name)[0] or "application/octet-stream"
                http = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n"
                        % (kind, len(body))).encode() + body
                f.write(member(record("response", uri, "application/http; msgtype=response",
                                      http)))
            copy += 1


if __name__ == "__main__":
    main()
