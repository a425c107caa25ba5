#!/usr/bin/env python3
"""Slow media servers on 127.0.0.1 for the download-engine benchmark, run by hand (not a test).

  slow_server.py PORT SIZE_MIB first-byte MS KIB_PER_S
      every request waits MS before its answer, then streams at KIB_PER_S per connection
  slow_server.py PORT SIZE_MIB whole-first MS KIB_PER_S
      as first-byte, but a request for bytes=0- is answered 200 with the whole body (and
      Accept-Ranges: bytes), as a cache filling answers its first request for a file
  slow_server.py PORT SIZE_MIB cold MS EVERY
      a request whose range starts in every EVERY-th MiB (the EVERY-th, 2*EVERY-th, ...) waits
      MS before its answer, as a cache cold for those parts would; the others answer at once

Serves /file.bin (bytes i % 251) with a strong ETag, Last-Modified, single ranges and If-Range,
and prints one log line per request to stderr when LOG=1.
"""
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT, SIZE = int(sys.argv[1]), int(sys.argv[2]) << 20
MODE, DELAY_MS, ARG = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
BODY = bytes(i % 251 for i in range(251)) * (SIZE // 251 + 1)
BODY = BODY[:SIZE]
ETAG = '"%x-bench"' % SIZE
LAST_MODIFIED = 'Mon, 01 Jan 2024 00:00:00 GMT'
LOG = os.environ.get('LOG') == '1'
lock = threading.Lock()


def log(text):
    if LOG:
        with lock:
            sys.stderr.write('%.3f %s\n' % (time.time() % 1000, text))


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        first, last = 0, SIZE - 1
        ranged = False
        text = self.headers.get('Range', '')
        if_range = self.headers.get('If-Range')
        if text.startswith('bytes=') and (if_range is None or if_range in (ETAG, LAST_MODIFIED)):
            a, _, b = text[6:].partition('-')
            if a:
                first = int(a)
                last = min(int(b), SIZE - 1) if b else SIZE - 1
                ranged = not (MODE == 'whole-first' and first == 0 and not b)
        wait = DELAY_MS if MODE in ('first-byte', 'whole-first') else 0
        if MODE == 'cold' and (first >> 20) % ARG == ARG - 1:
            wait = DELAY_MS
        log('%s %s wait %d' % (self.client_address[1], text or 'whole', wait))
        time.sleep(wait / 1000)
        self.send_response(206 if ranged else 200)
        self.send_header('Content-Length', str(last - first + 1))
        self.send_header('Accept-Ranges', 'bytes')
        self.send_header('ETag', ETAG)
        self.send_header('Last-Modified', LAST_MODIFIED)
        if ranged:
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (first, last, SIZE))
        self.end_headers()
        rate = ARG * 1024 if MODE in ('first-byte', 'whole-first') else 0
        start, sent, position = time.monotonic(), 0, first
        try:
            while position <= last:
                end = min(position + 16384, last + 1)
                self.wfile.write(BODY[position:end])
                sent += end - position
                position = end
                if rate:
                    due = start + sent / rate
                    if due > time.monotonic():
                        time.sleep(due - time.monotonic())
        except (BrokenPipeError, ConnectionResetError):
            log('%s closed at %d' % (self.client_address[1], position))


ThreadingHTTPServer.daemon_threads = True
ThreadingHTTPServer.request_queue_size = 128
ThreadingHTTPServer(('127.0.0.1', PORT), Handler).serve_forever()
