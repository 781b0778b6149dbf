"""zyt serve behind nginx (server/nginx/zyt.conf), on loopback only.

Usage: web_proxy.py PROXY_PORT SERVER_PORT

The request shapes that libmicrohttpd answers with its own HTML, or reads
cut at a NUL byte, are refused by the proxy with 400 and the JSON error
shape and headers of the server; everything else passes unchanged.
"""
import http.client
import json
import os
import select
import socket
import sys
import time

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import exchange, send_raw  # noqa: E402

PROXY, SERVER = int(sys.argv[1]), int(sys.argv[2])
HOST = "127.0.0.1"
failures = []

CALC = {"code": "Si", "hkl": [[4, 0, 0]]}
SCAN = {"code": "Si", "hkl": [[h, k, 0] for h in range(1, 3) for k in range(10)],
        "from": 5, "to": 30, "points": 2000}
# About 0.2 s, ten times that under the sanitizers.
SCAN_BGO = dict(SCAN, code="BGO")
# What the server's answers carry, and the proxy's errors as well.
SAME_HEADERS = ["content-type", "cache-control", "etag", "x-content-type-options", "referrer-policy",
                "content-security-policy", "allow"]
ERROR_HEADERS = {"content-type": "application/json; charset=utf-8", "cache-control": "no-store",
                 "x-content-type-options": "nosniff", "referrer-policy": "no-referrer",
                 "connection": "close"}
MALFORMED = "the request is malformed or its framing is ambiguous"


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def request(port, method, path, body=None, headers=None, timeout=60):
    """One request on a new connection: (status, lower-case headers, body)."""
    status, got, data = exchange(HOST, port, method, path, body, headers, timeout)
    return status, {k.lower(): v for k, v in got.items()}, data


def raw(data):
    """Bytes as they stand to the proxy; what comes back until it closes."""
    return send_raw(HOST, PROXY, data)


def parse(reply):
    """(status, lower-case headers, body) of a raw reply."""
    head, _, body = reply.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    try:
        status = int(lines[0].split(" ", 2)[1])
    except (IndexError, ValueError):
        return None, {}, reply
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return status, headers, body


def error_of(body):
    try:
        return json.loads(body).get("error")
    except (ValueError, AttributeError):
        return None


def check_shapes():
    host = f"Host: {HOST}:{PROXY}\r\n"
    body = b'{"code":"Si"}'
    post = f"POST /api/calc HTTP/1.1\r\n{host}Content-Type: application/json\r\n"
    chunked = b"d\r\n" + body + b"\r\n0\r\n\r\n"
    get = f"GET /api/list?file=wave HTTP/1.1\r\n"
    cases = [
        # What libmicrohttpd answers with its own HTML or reads cut at the NUL.
        ("Content-Length not a number", f"{post}Content-Length: 1x\r\n\r\n".encode() + body, 400, MALFORMED),
        ("Content-Length negative", f"{post}Content-Length: -1\r\n\r\n".encode() + body, 400, MALFORMED),
        ("a NUL byte in Host", f"{get}Host: 127.0.0.1\0evil\r\n\r\n".encode(), 400, MALFORMED),
        ("a NUL byte in another header", f"{get}{host}X-Note: a\0b\r\n\r\n".encode(), 400, MALFORMED),
        # The shapes the server refuses itself, refused before they reach it.
        ("two Content-Length", f"{post}Content-Length: 13\r\nContent-Length: 14\r\n\r\n".encode() + body + b" ",
         400, MALFORMED),
        ("two equal Content-Length", f"{post}Content-Length: 13\r\nContent-Length: 13\r\n\r\n".encode() + body,
         400, MALFORMED),
        ("Content-Length with chunked",
         f"{post}Content-Length: 13\r\nTransfer-Encoding: chunked\r\n\r\n".encode() + chunked, 400, MALFORMED),
        ("two Transfer-Encoding",
         f"{post}Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n".encode() + chunked,
         400, MALFORMED),
        ("whitespace before the colon", f"{post}Content-Length : 13\r\n\r\n".encode() + body, 400, MALFORMED),
        ("two Host", f"{get}{host}{host}\r\n".encode(), 400, MALFORMED),
        ("a folded header line", f"{get}{host}X-Note: a\r\n b\r\n\r\n".encode(), 400, MALFORMED),
        ("a CR inside a header value", f"{get}{host}X-Note: a\rb\r\n\r\n".encode(), 400, MALFORMED),
        ("Transfer-Encoding gzip", f"{post}Transfer-Encoding: gzip\r\n\r\n".encode() + body,
         501, "only the chunked Transfer-Encoding is accepted"),
        ("a body over 64 KiB", f"{post}Content-Length: 70000\r\n\r\n".encode() + b" " * 70000,
         413, "the body is larger than 65536 bytes"),
        ("a header line of 20 KB", f"{get}{host}X-Note: {'a' * 20000}\r\n\r\n".encode(),
         431, "the headers are too large"),
    ]
    for what, data, want, error in cases:
        start = time.monotonic()
        status, headers, got = parse(raw(data))
        took = time.monotonic() - start
        wrong = {k: headers.get(k) for k, v in ERROR_HEADERS.items() if headers.get(k) != v}
        if status != want or error_of(got) != error or wrong or took > 2:
            fail(f"{what}: {status} {got[:80]} {wrong} after {took:.2f} s")
    # A chunk extension of 1 MB (libmicrohttpd: 500 with HTML): nginx reads
    # past it and forwards the body with its length, the server answers.
    _, _, direct = request(SERVER, "POST", "/api/calc", body)
    ext = (f"{post}Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n".encode()
           + b"d;" + b"x" * 1_000_000 + b"\r\n" + body + b"\r\n0\r\n\r\n")
    status, _, got = parse(raw(ext))
    if status != 200 or got != direct:
        fail(f"a chunk extension of 1 MB: {status} {got[:80]}")


def same(what, method, path, body=None, headers=None):
    """The answer through the proxy equals the server's own."""
    h = dict(headers or {})
    direct = request(SERVER, method, path, body, dict(h, Host=f"{HOST}:{SERVER}"))
    proxied = request(PROXY, method, path, body, dict(h, Host=f"{HOST}:{PROXY}"))
    for i, part in ((0, "status"), (2, "body")):
        if direct[i] != proxied[i]:
            fail(f"{what}: {part} {str(proxied[i])[:80]} through the proxy, {str(direct[i])[:80]} direct")
    for k in SAME_HEADERS:
        if direct[1].get(k) != proxied[1].get(k):
            fail(f"{what}: {k} {proxied[1].get(k)} through the proxy, {direct[1].get(k)} direct")
    return proxied


def check_forwarded():
    same("the page", "GET", "/")
    _, headers, _ = same("app.js", "GET", "/app.js")
    same("app.js again", "GET", "/app.js", headers={"If-None-Match": headers.get("etag", "")})
    same("a listing", "GET", "/api/list?file=wave")
    same("a calc", "POST", "/api/calc", CALC)
    status, _, _ = same("the largest scan", "POST", "/api/scan", SCAN)
    if status != 200:
        fail(f"the largest scan: {status}")
    same("a body that is no JSON", "POST", "/api/calc", b'{"code":')
    same("PUT", "PUT", "/api/calc", CALC)
    same("no such route", "GET", "/api/calc/")
    same("a compressed body", "POST", "/api/calc", CALC, {"Content-Encoding": "gzip"})
    # The server judges the name nginx forwards, without nginx's port.
    status, _, got = request(PROXY, "GET", "/api/list?file=wave", headers={"Host": "zyt.example"})
    if status != 421 or error_of(got) != "the Host header does not name this server":
        fail(f"a name the server does not serve: {status} {got[:80]}")
    status, _, _ = request(PROXY, "GET", "/api/list?file=wave", headers={"Host": f"localhost:{PROXY}"})
    if status != 200:
        fail(f"a name given with --allow-host: {status}")


def check_spread():
    # Two keep-alive clients of the proxy: a calc sent while the other's
    # long scan computes is answered first (nginx opens a connection to the
    # server for each request, and it goes to a worker that computes nothing).
    _, _, calc = request(SERVER, "POST", "/api/calc", CALC)
    scanner = http.client.HTTPConnection(HOST, PROXY, timeout=120)
    other = http.client.HTTPConnection(HOST, PROXY, timeout=120)
    for c in (scanner, other):
        c.request("POST", "/api/calc", json.dumps(CALC), {"Content-Type": "application/json"})
        c.getresponse().read()
    scanner.request("POST", "/api/scan", json.dumps(SCAN_BGO), {"Content-Type": "application/json"})
    time.sleep(0.05)
    other.request("POST", "/api/calc", json.dumps(CALC), {"Content-Type": "application/json"})
    r = other.getresponse()
    got = (r.status, r.read())
    early = select.select([scanner.sock], [], [], 0)[0]
    r = scanner.getresponse()
    scanned = r.status, json.loads(r.read()).get("ierr")
    if got != (200, calc) or early or scanned != (200, 0):
        fail(f"a calc beside a long scan through the proxy: {got[0]}, {'after' if early else 'before'} "
             f"the scan, which answered {scanned}")
    scanner.close()
    other.close()


def check_scans_per_address():
    # Twenty scans from one address at once: nginx lets 16 be under way and
    # answers the others 429; those that wait for the two workers longer
    # than the request timeout (under the sanitizers) get the server's 503.
    body = json.dumps(SCAN).encode()
    data = (f"POST /api/scan HTTP/1.1\r\nHost: {HOST}:{PROXY}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body
    socks = [socket.create_connection((HOST, PROXY), timeout=120) for _ in range(20)]
    for s in socks:
        s.sendall(data)
    replies = []
    for s in socks:
        out = b""
        while True:
            b = s.recv(1 << 20)
            if not b:
                break
            out += b
        s.close()
        replies.append(parse(out))
    refused = [r for r in replies if r[0] == 429]
    others = sorted({r[0] for r in replies if r[0] != 429})
    wrong = [r for r in refused if error_of(r[2]) != "more than 16 scans from this address are under way; try again"
             or r[1].get("content-type") != ERROR_HEADERS["content-type"]]
    if len(refused) != 4 or wrong or not set(others) <= {200, 503}:
        fail(f"twenty scans at once: {len(refused)} refused ({wrong[:1]}), the others {others}")


check_shapes()
check_forwarded()
check_spread()
check_scans_per_address()
if failures:
    print(f"web_proxy: {len(failures)} failures")
    sys.exit(1)
print("web_proxy: the shapes refused, the answers unchanged")
