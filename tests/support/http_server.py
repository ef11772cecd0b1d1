#!/usr/bin/env python3
"""Loopback HTTP server for the tests and benchmarks that download.

Usage: http_server.py [--port N] [--delay-ms N] [--tls CERT KEY]

Binds 127.0.0.1 on port N (default 0: a free port), writes the port on the
first line of standard output, then serves until SIGTERM or SIGINT. Each
connection gets its own thread, so many slow requests can be in flight at
once. Responses are HTTP/1.1 and keep the connection open unless noted.
--delay-ms holds every response back by that many milliseconds.
--tls serves HTTPS with the certificate and key of the two PEM files.

Query values are percent-decoded to bytes ("+" is a space).

Routes (GET):
  /page/NAME             a small HTML page whose title, two href links and one
                         src link name NAME
  /echo?body=TEXT        exactly the bytes TEXT, as text/html (&type=T: as T;
                         &chunked=1: in chunks of 5 bytes)
  /status/CODE           status CODE with the body "status CODE\\n"
  /redirect?to=TARGET    302 to TARGET (relative or absolute, any scheme)
  /redirect-loop         302 to itself, forever
  /redirect-loop?left=N  N more redirects, then the body "landed"
  /stall                 headers announcing 1000 bytes, 10 bytes "stalling.",
                         then nothing; the connection stays open 600 s
  /trickle               no length; one byte "x" a second until the client goes
  /reset                 reads the request, then a TCP reset (SO_LINGER 0)
  /reset?mid=1           headers announcing 1000 bytes, 100 bytes, then a reset
  /truncated             headers announcing 1000 bytes, 100 bytes, then the
                         connection is closed (a FIN, no reset)
  /truncated?chunked=1   a 100-byte chunk, then the connection is closed with
                         no last chunk
  /big?bytes=N           N bytes of "0123456789" repeated, with Content-Length
  /big-chunked?bytes=N   the same bytes in chunked encoding, no length
  /gzip?body=TEXT        TEXT sent gzip-compressed (Content-Encoding: gzip)
                         whatever the request accepts; without body=, a page
  /gzip?bytes=N          the /big bytes, gzip-compressed (far fewer than N)
  /gzip-bomb?bytes=N     N zero bytes gzip-compressed (about a thousandth of N
                         on the wire), no length, the connection closed after
                         the body
  /bad-gzip              Content-Encoding gzip over bytes that are not gzip
  /delay?ms=N&name=X     /page/X after N milliseconds
  /silent                reads the request, then sends nothing; the connection
                         stays open 600 s
  /bad-status            a status line with no number, then a small page; the
                         connection is closed
  /http09                a page with no status line and no headers at all,
                         then the connection is closed
  /big-header?bytes=N    status 200 with one header line of N bytes, then a
                         small page; the connection is closed
  /endless-chunked       chunked "0123456789" blocks as fast as the client
                         takes them, never ending
  /endless-headers       status 200, then 1000-byte header lines, never ending
  /endless-interim       "102 Processing" interim responses, never ending
  /stacked-encodings?n=N a page whose Content-Encoding names gzip N times
                         (compressed once)
  /count                 how many requests were served before this one, not
                         counting /count itself; ?prefix=P counts only paths
                         (without query) that start with P
Any other path: 404.
"""

import argparse
import collections
import gzip
import html
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

STALL_SECONDS = 600
PATTERN = b"0123456789" * 6554  # a multiple of 10 bytes, so blocks join seamlessly

stopping = threading.Event()
served = collections.Counter()
served_lock = threading.Lock()


def page(name):
    escaped = html.escape(name, quote=True)
    text = (
        f"<html><head><title>{escaped}</title></head><body>\n"
        f'<a href="{escaped}-1.htm">one</a>\n'
        f'<a href="/{escaped}/two.htm">two</a>\n'
        f'<img src="{escaped}.png">\n'
        "</body></html>\n"
    )
    return text.encode("latin-1", "replace")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    delay_seconds = 0.0

    def log_message(self, format, *args):
        pass

    def send_body(self, body, status=200, content_type="text/html", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def reset(self):
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # Detached so that nothing later shuts the socket down politely (a FIN).
        os.close(self.connection.detach())
        self.close_connection = True

    def raw(self, data):
        """Sends `data` as the whole response, then closes the connection."""
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True

    def gzip_bomb(self, size):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True
        # After a full flush the compressor starts afresh, so every whole
        # block of zeros compresses to the same bytes: made once, sent again.
        zeros = bytes(1 << 20)
        compressor = zlib.compressobj(9, zlib.DEFLATED, -zlib.MAX_WBITS)
        block = compressor.compress(zeros) + compressor.flush(zlib.Z_FULL_FLUSH)
        crc = 0
        self.wfile.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff")
        for _ in range(size // len(zeros)):
            self.wfile.write(block)
            crc = zlib.crc32(zeros, crc)
        rest = zeros[: size % len(zeros)]
        crc = zlib.crc32(rest, crc)
        self.wfile.write(compressor.compress(rest) + compressor.flush(zlib.Z_FINISH))
        self.wfile.write(struct.pack("<II", crc, size & 0xFFFFFFFF))

    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        path = parts.path
        query = {
            key: value.encode("latin-1")
            for key, value in urllib.parse.parse_qsl(
                parts.query, keep_blank_values=True, encoding="latin-1"
            )
        }
        if path != "/count":
            with served_lock:
                served[path] += 1
        if self.delay_seconds:
            time.sleep(self.delay_seconds)
        try:
            self.route(path, query)
        except (ConnectionError, OSError):
            self.close_connection = True

    def route(self, path, query):
        def number(key, default=0):
            return int(query.get(key, str(default).encode()))

        if path.startswith("/page/"):
            name = urllib.parse.unquote(path[len("/page/"):], encoding="latin-1")
            self.send_body(page(name))
        elif path == "/echo" and query.get("chunked") == b"1":
            body = query.get("body", b"")
            self.send_response(200)
            self.send_header("Content-Type", query.get("type", b"text/html").decode("latin-1"))
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for offset in range(0, len(body), 5):
                chunk = body[offset:offset + 5]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/echo":
            self.send_body(query.get("body", b""),
                           content_type=query.get("type", b"text/html").decode("latin-1"))
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send_body(f"status {code}\n".encode(), status=code)
        elif path == "/redirect":
            target = query.get("to", b"/").decode("latin-1")
            self.send_body(b"", status=302, headers=[("Location", target)])
        elif path == "/redirect-loop":
            if "left" not in query:
                self.send_body(b"", status=302, headers=[("Location", "/redirect-loop")])
            elif number("left") <= 0:
                self.send_body(b"landed")
            else:
                target = f"/redirect-loop?left={number('left') - 1}"
                self.send_body(b"", status=302, headers=[("Location", target)])
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"stalling.\n")
            stopping.wait(STALL_SECONDS)
            self.close_connection = True
        elif path == "/trickle":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            while not stopping.is_set():
                self.wfile.write(b"x")
                stopping.wait(1.0)
        elif path == "/reset":
            if query.get("mid") == b"1":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(PATTERN[:100])
                time.sleep(0.1)  # let the partial response reach the client first
            self.reset()
        elif path == "/truncated":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            if query.get("chunked") == b"1":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.wfile.write(b"64\r\n%s\r\n" % PATTERN[:100])
            else:
                self.send_header("Content-Length", "1000")
                self.end_headers()
                self.wfile.write(PATTERN[:100])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/big":
            size = number("bytes")
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(size))
            self.end_headers()
            for offset in range(0, size, len(PATTERN)):
                self.wfile.write(PATTERN[: min(len(PATTERN), size - offset)])
        elif path == "/big-chunked":
            size = number("bytes")
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for offset in range(0, size, len(PATTERN)):
                chunk = PATTERN[: min(len(PATTERN), size - offset)]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/gzip":
            if "bytes" in query:
                size = number("bytes")
                body = (PATTERN * (size // len(PATTERN) + 1))[:size]
            else:
                body = query.get("body", page("gzip"))
            self.send_body(gzip.compress(body), headers=[("Content-Encoding", "gzip")])
        elif path == "/gzip-bomb":
            self.gzip_bomb(number("bytes"))
        elif path == "/bad-gzip":
            body = b"\x1f\x8b\x08\x00" + b"<a href='plain.htm'>not compressed</a>\n"
            self.send_body(body, headers=[("Content-Encoding", "gzip")])
        elif path == "/silent":
            stopping.wait(STALL_SECONDS)
            self.close_connection = True
        elif path == "/bad-status":
            body = b"<a href='bad.htm'>x</a>\n"
            self.raw(b"HTTP/1.1 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/http09":
            self.raw(b"<html><a href='garbage.htm'>no status line</a></html>\n")
        elif path == "/big-header":
            name = b"X-Filler: "
            filler = name + b"f" * max(0, number("bytes") - len(name) - 2) + b"\r\n"
            body = page("header")
            self.raw(b"HTTP/1.1 200 OK\r\n" + filler +
                     b"Content-Length: %d\r\n\r\n" % len(body) + body)
        elif path == "/endless-headers":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            lines = (b"X-Filler: " + b"f" * 988 + b"\r\n") * 64
            while not stopping.is_set():
                self.wfile.write(lines)
        elif path == "/endless-interim":
            interim = b"HTTP/1.1 102 Processing\r\n\r\n" * 64
            while not stopping.is_set():
                self.wfile.write(interim)
        elif path == "/stacked-encodings":
            encodings = ", ".join(["gzip"] * number("n", 1))
            self.send_body(
                gzip.compress(page("stacked")), headers=[("Content-Encoding", encodings)]
            )
        elif path == "/endless-chunked":
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"%x\r\n%s\r\n" % (len(PATTERN), PATTERN)
            while not stopping.is_set():
                self.wfile.write(chunk)
        elif path == "/delay":
            time.sleep(number("ms") / 1000.0)
            self.send_body(page(query.get("name", b"delay").decode("latin-1")))
        elif path == "/count":
            prefix = query.get("prefix", b"").decode("latin-1")
            with served_lock:
                total = sum(n for p, n in served.items() if p.startswith(prefix))
            self.send_body(f"{total}\n".encode(), content_type="text/plain")
        else:
            self.send_body(b"not found\n", status=404)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        # A client that hangs up early is routine here (time-outs, cancels).
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="Loopback HTTP server for tests.")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--delay-ms", type=int, default=0)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"),
                        help="serve HTTPS with this certificate and key (PEM files)")
    arguments = parser.parse_args()
    Handler.delay_seconds = arguments.delay_ms / 1000.0

    def stop(signum, frame):
        raise SystemExit(0)

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    server = Server(("127.0.0.1", arguments.port), Handler)
    if arguments.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*arguments.tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)

    # A test process that dies (a time-out, a crash) never stops its server:
    # the server stops by itself once its parent is gone, so it cannot hold
    # the test runner's output open.
    parent = os.getppid()

    def watch_parent():
        while not stopping.wait(0.5):
            if os.getppid() != parent:
                os.kill(os.getpid(), signal.SIGTERM)
                return

    threading.Thread(target=watch_parent, daemon=True).start()
    try:
        print(server.server_address[1], flush=True)
        server.serve_forever()
    finally:
        stopping.set()
        server.server_close()


if __name__ == "__main__":
    main()
