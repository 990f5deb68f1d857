#!/usr/bin/env python3
"""A time-stamping authority for tests, on the loopback address only:

  tsa-server.py <openssl ts config> <port file>

Answers each RFC 3161 request POSTed to it with `openssl ts -reply` and the
config's TSA certificate and key, writes the port it listens on to <port
file>, and ends by itself after 50 requests or 10 minutes."""

import http.server
import os
import subprocess
import sys
import tempfile
import threading

CONFIG, PORT_FILE = sys.argv[1], sys.argv[2]
LIMIT_REQUESTS, LIMIT_SECONDS = 50, 600


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "query.tsq"), "wb") as f:
                f.write(query)
            done = subprocess.run(["openssl", "ts", "-reply", "-config", CONFIG,
                                   "-queryfile", os.path.join(work, "query.tsq"),
                                   "-out", os.path.join(work, "reply.tsr")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if done.returncode != 0:
                self.send_error(500, done.stderr.decode("utf-8", "replace")[:200])
                return
            reply = open(os.path.join(work, "reply.tsr"), "rb").read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(PORT_FILE + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(PORT_FILE + ".tmp", PORT_FILE)
threading.Timer(LIMIT_SECONDS, lambda: os._exit(0)).start()
for _ in range(LIMIT_REQUESTS):
    server.handle_request()
os._exit(0)
