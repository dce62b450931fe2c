#!/usr/bin/env python3
"""A loopback service for timing `promptwright run` and curl by hand: answers every POST at once with
a Responses answer whose text is MB megabytes of lines (or one short line for 0), on 127.0.0.1:PORT,
for at most SECONDS seconds.

Usage: answer_server.py PORT MB [SECONDS]   (see docs/benchmarks.md)
"""
import http.server
import socketserver
import sys
import threading

port = int(sys.argv[1])
megabytes = int(sys.argv[2])
seconds = int(sys.argv[3]) if len(sys.argv) > 3 else 3600

if megabytes > 0:
    line = "The quick brown fox jumps over the lazy dog, again and again.\\n"
    text = line * (megabytes * 1024 * 1024 // len(line) + 1)
else:
    text = "Hello from the loopback service.\\nSecond line."
body = ('{"output": [{"type": "message", "content": [{"type": "output_text", "text": "' + text +
        '"}]}], "usage": {"input_tokens": 12, "output_tokens": 9, "total_tokens": 21}}').encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", port), Handler)
threading.Timer(seconds, server.shutdown).start()
print(f"answering {len(body)} bytes on 127.0.0.1:{port} for {seconds} s", flush=True)
server.serve_forever()
