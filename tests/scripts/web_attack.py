"""zyt serve under attack, on loopback only: every loop is bounded in count
and time.

Usage: web_attack.py CHECK PORT SUPERVISOR_PID [ARG]
  http       methods, routes, media types, Host, Range, compressed bodies,
             echoed input, client reloads, listing messages
  slow       32 slowloris connections, then 200 idle ones, beside a probe
  flood      header floods: 431, and the server's memory stays bounded
  busy       long scans hold their workers only: a calc beside them is quick
  queued     a request that waits for its worker's long scan is not cut
  deadline   a request past the worker deadline: 503, and a fresh worker
  changed    ARG is the data directory: coord.zyt replaced by a link to
             /dev/zero gives 503, the restored file works again
  listing    the listing messages of a server that cannot write files
  host       ARG is a name given with --allow-host
  abandon    scans past the bound, scans of clients gone, scans waiting too
             long or too many from one address
  unread     clients that never read large answers: memory bounded
  spread     connections spread over the workers, none to a computing one
  handoff    connections idle on a computing worker move to an idle one
  burst      ARG connections to one worker send a calc at the same moment
  smuggle    request-smuggling shapes, other transfer codings, query strings
             of thousands of parameters, bodies with a NUL or a key twice:
             each answered at once with the server's own JSON error
"""
import gzip
import http.client
import json
import os
import select
import socket
import sys
import threading
import time

sys.dont_write_bytecode = True  # keep tests/ free of caches
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "common"))
from api_client import exchange, send_raw  # noqa: E402

CHECK, PORT, SUPERVISOR = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
ARG = sys.argv[4] if len(sys.argv) > 4 else None
HOST = "127.0.0.1"
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def request(method, path, body=None, headers=None, timeout=10):
    """One request on a new connection: (status, headers, body bytes)."""
    return exchange(HOST, PORT, method, path, body, headers, timeout)


def raw(data, timeout=10):
    """Sends bytes as they stand; returns what comes back until the server closes."""
    return send_raw(HOST, PORT, data, timeout)


def status_of(reply):
    try:
        return int(reply.split(b" ", 2)[1])
    except (IndexError, ValueError):
        return None


def error_of(body):
    try:
        return json.loads(body).get("error", "")
    except ValueError:
        return ""


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def processes():
    """The supervisor and its live workers."""
    pids = [SUPERVISOR]
    try:
        with open(f"/proc/{SUPERVISOR}/task/{SUPERVISOR}/children") as f:
            pids += [int(p) for p in f.read().split() if alive(int(p))]
    except OSError:
        pass
    return pids


def total_rss_mb():
    total = 0
    for pid in processes():
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total / 1024


CALC = {"code": "Si", "hkl": [[4, 0, 0]]}


def probe_ok(timeout=1.0):
    """A small calculation on a new connection, answered within the timeout."""
    start = time.monotonic()
    try:
        status, _, body = request("POST", "/api/calc", CALC, timeout=timeout)
        ok = status == 200 and json.loads(body)["ierr"] == 0
    except (OSError, ValueError, http.client.HTTPException):
        ok = False
    return ok and time.monotonic() - start < timeout, time.monotonic() - start


def check_http():
    base = request("POST", "/api/calc", CALC)
    if base[0] != 200:
        fail(f"a plain calc: {base[0]}")
    # Other methods: 405 with the methods that are allowed.
    for path, allow in [("/api/calc", "POST"), ("/api/scan", "POST"), ("/api/list?file=wave", "GET, HEAD"),
                        ("/", "GET, HEAD"), ("/app.js", "GET, HEAD")]:
        for method in ("PUT", "DELETE", "PATCH", "OPTIONS"):
            status, headers, body = request(method, path, body=b"{}")
            if status != 405 or headers.get("Allow") != allow or not error_of(body):
                fail(f"{method} {path}: {status} Allow={headers.get('Allow')} {body[:80]}")
    for path, method in [("/api/calc", "GET"), ("/api/list?file=wave", "POST")]:
        status, _, _ = request(method, path, body=b"{}" if method == "POST" else None)
        if status != 405:
            fail(f"{method} {path}: {status}")
    # Exact routes only.
    for path in ("/appXjs", "/app.jsx", "/index.htmlx", "/api/calc/", "/api/calcx", "/api/list/",
                 "//app.js", "/api", "/style%2ecss/"):
        status, _, body = request("GET" if "calc" not in path else "POST", path,
                                  body=b"{}" if "calc" in path else None)
        if status != 404 or not error_of(body):
            fail(f"{path}: {status}")
    status, headers, _ = request("HEAD", "/app.js")
    if status != 200 or not headers.get("Content-Type", "").startswith("text/javascript"):
        fail(f"HEAD /app.js: {status}")
    # The body's type: application/json, parameters allowed; nothing else.
    for ctype, want in [("application/json", 200), ("application/json; charset=utf-8", 200),
                        ("Application/JSON", 200), ("application/jsonp", 415),
                        ("application/json-seq", 415), ("text/json", 415), ("text/plain", 415),
                        ("", 415)]:
        status, _, body = request("POST", "/api/calc", json.dumps(CALC).encode(),
                                  headers={"Content-Type": ctype})
        if status != want or (want == 200 and body != base[2]):
            fail(f"Content-Type '{ctype}': {status}, wanted {want}")
    # Compressed bodies are refused before anything is decoded.
    small = json.dumps(CALC).encode()
    for enc, data in [("gzip", gzip.compress(small)), ("br", b"\x8b\x02\x80" + small + b"\x03"),
                      ("deflate", small), ("gzip, identity", gzip.compress(small))]:
        status, _, body = request("POST", "/api/calc", data, headers={"Content-Encoding": enc})
        if status != 415 or "compressed" not in error_of(body):
            fail(f"Content-Encoding {enc}: {status} {body[:80]}")
    # A gzip bomb's worth of a body: refused by its header, not unpacked.
    bomb = gzip.compress(b" " * (60 * 1024 * 1024))
    status, _, _ = request("POST", "/api/calc", bomb, headers={"Content-Encoding": "gzip"})
    if status != 415:
        fail(f"a 60 MB gzip body: {status}")
    # Bodies over 64 KiB, with a length or chunked: 413.
    big = b'{"code": "Si"' + b" " * (64 * 1024) + b"}"
    status, _, _ = request("POST", "/api/calc", big)
    if status != 413:
        fail(f"a {len(big)}-byte body: {status}")
    reply = raw(f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
                "Content-Length: 1048576\r\n\r\n".encode())
    if status_of(reply) != 413:
        fail(f"a 1 MiB body announced: {reply[:60]}")
    chunks = b"".join(b"4000\r\n" + b" " * 0x4000 + b"\r\n" for _ in range(5)) + b"0\r\n\r\n"
    reply = raw(f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
                "Transfer-Encoding: chunked\r\n\r\n".encode() + chunks)
    if status_of(reply) != 413:
        fail(f"an 80 KiB chunked body: {reply[:60]}")
    just = json.dumps(CALC).encode()[:-1] + b" " * (60 * 1024) + b"}"
    status, _, body = request("POST", "/api/calc", just)
    if status != 200 or body != base[2]:
        fail(f"a 60 KiB body: {status}")
    # Range is ignored: the whole answer, once, and the server lives.
    scan = {"code": "Si", "hkl": [[4, 0, 0]] * 20, "from": 5, "to": 30, "points": 500}
    whole = request("POST", "/api/scan", scan, timeout=60)
    ranged = request("POST", "/api/scan", scan, headers={"Range": "bytes=" + ",".join(["0-"] * 2700)},
                     timeout=60)
    if ranged[0] != 200 or ranged[2] != whole[2]:
        fail(f"a scan with 2,700 ranges: {ranged[0]}, {len(ranged[2])} bytes, not {len(whole[2])}")
    lst = request("GET", "/api/list?file=coord")
    for rng in ("bytes=0-10", "bytes=5-", "bytes=-3", "bytes=0-,0-,0-"):
        got = request("GET", "/api/list?file=coord", headers={"Range": rng})
        if got[0] != 200 or got[2] != lst[2] or "Content-Range" in got[1]:
            fail(f"/api/list with Range {rng}: {got[0]}, {len(got[2])} bytes")
    got = request("GET", "/app.js", headers={"Range": "bytes=0-10"})
    if got[0] != 200 or len(got[2]) <= 11:
        fail(f"/app.js with Range: {got[0]}, {len(got[2])} bytes")
    # The Host header must name this server.
    for host, want in [(f"{HOST}:{PORT}", 200), (HOST, 200), ("evil.example", 421),
                       (f"evil.example:{PORT}", 421), (f"{HOST}.evil.example:{PORT}", 421),
                       ("localhost.evil.example", 421)]:
        status, _, _ = request("GET", "/api/list?file=wave", headers={"Host": host})
        if status != want:
            fail(f"Host {host}: {status}, wanted {want}")
    reply = raw(b"GET /api/list?file=wave HTTP/1.0\r\n\r\n")
    if status_of(reply) != 421:
        fail(f"HTTP/1.0 without Host: {reply[:40]}")
    # Input is echoed at most 100 characters long.
    for body in [{"code": "S" * 60000}, {"x" * 60000: 1}, {"line": "L" * 5000}]:
        status, _, got = request("POST", "/api/calc", body)
        if status != 400 or not (0 < len(error_of(got)) < 200):
            fail(f"a long text: {status}, an error of {len(error_of(got))} characters")
    status, _, got = request("GET", "/api/list?file=coord&" + "k" * 3000 + "=1")
    if status != 400 or not (0 < len(error_of(got)) < 200):
        fail(f"a long parameter: {status}, an error of {len(error_of(got))} characters")
    # No client reloads: modes 0-2 only.
    for mode in (-1, 3, 4, 5, 6, -2):
        status, _, got = request("POST", "/api/calc", {"code": "Ge", "mode": mode})
        if status != 400 or "mode" not in error_of(got):
            fail(f"mode {mode}: {status} {got[:100]}")
    status, _, got = request("POST", "/api/calc", {"code": "Ge", "mode": -1})
    if error_of(got) != "mode: -1 reloads the database files, which only a restart of the server does":
        fail(f"mode -1: {got}")
    after = request("POST", "/api/calc", CALC)
    if after[2] != base[2]:
        fail("a calc after the refused reloads differs")
    # Limits and numbers worded as they are: bytes of UTF-8, a number out
    # of range, a number too small to be anything but 0 for the library.
    for body, path, want in [
            ({"code": "\u20ac" * 7}, "/api/calc",
             "code: '\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac' is longer than 20 bytes "
             "(in UTF-8, a character outside ASCII takes 2 to 4)"),
            ({"code": "S" * 21}, "/api/calc", "code: '" + "S" * 21 + "' is longer than 20 characters"),
            ({"code": "Si", "rho": 1e-300}, "/api/calc", "rho: too small for a 32-bit number, it would be read as 0"),
            ({"code": "Si", "lattice": [1e-300]}, "/api/calc",
             "lattice: too small for a 32-bit number, it would be read as 0"),
            (None, "/api/list?file=coord&xkey=99999999999", "xkey: out of range"),
            (None, "/api/list?file=coord&xkey=9x", "xkey: not an integer")]:
        status, _, got = request("POST" if body else "GET", path, body)
        if status != 400 or error_of(got) != want:
            fail(f"{path} {body}: {status} {error_of(got)!r}")
    # The page files carry their entity tag; a browser holding the file is
    # answered 304 without a body.
    for path in ("/", "/app.js"):
        status, headers, got = request("GET", path)
        tag = headers.get("ETag", "")
        again = request("GET", path, headers={"If-None-Match": tag})
        other = request("GET", path, headers={"If-None-Match": '"0000"'})
        if status != 200 or not (tag.startswith('"') and tag.endswith('"') and len(tag) > 10) \
                or again[0] != 304 or again[2] or again[1].get("ETag") != tag or other[0] != 200 \
                or other[2] != got:
            fail(f"ETag of {path}: {status} {tag!r}, again {again[0]} {len(again[2])} bytes, other {other[0]}")
    # Listing messages come with the answer.
    for query, msg in [("file=coord&ckey=2", "Invalid Ckey= 2"), ("file=coord&xkey=-5", "Invalid Xkey=-5"),
                       ("file=coord&fkey=100", "Invalid Fkey=**")]:
        status, _, got = request("GET", "/api/list?" + query)
        doc = json.loads(got)
        if status != 200 or doc["ierr"] != 1 or doc["messages"] != [msg]:
            fail(f"list {query}: {status} {doc}")


def slow_client(lines, stop, closed_after, trickle):
    """Connects and sends the request one byte a second until the server closes."""
    start = time.monotonic()
    try:
        s = socket.create_connection((HOST, PORT), timeout=2)
    except OSError:
        closed_after.append(0)
        return
    data = lines
    i = 0
    try:
        while not stop.is_set():
            if trickle and i < len(data):
                s.sendall(data[i:i + 1])
                i += 1
            try:
                s.settimeout(1.0)
                if s.recv(1024) == b"":
                    closed_after.append(time.monotonic() - start)
                    return
            except socket.timeout:
                pass
    except OSError:
        closed_after.append(time.monotonic() - start)
        return
    finally:
        s.close()


def probe_during(seconds, what):
    end = time.monotonic() + seconds
    worst, n = 0.0, 0
    while time.monotonic() < end:
        ok, took = probe_ok()
        n += 1
        worst = max(worst, took)
        if not ok:
            fail(f"{what}: the probe got no answer within 1 s (request {n}, {took:.2f} s)")
            return
        time.sleep(0.1)
    print(f"{what}: {n} probes, the slowest {worst * 1000:.1f} ms")


def attack(count, trickle, seconds, what, cut_within):
    stop = threading.Event()
    closed = []
    headers = (f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
               + "".join(f"X-Slow-{i}: {'z' * 10}\r\n" for i in range(20))).encode()
    threads = [threading.Thread(target=slow_client, args=(headers, stop, closed, trickle)) for _ in range(count)]
    for t in threads:
        t.start()
    time.sleep(0.5)
    probe_during(seconds, what)
    stop.set()
    for t in threads:
        t.join(timeout=5)
    # The server cut them itself, in time.
    if len(closed) != count or max(closed, default=0) > cut_within:
        fail(f"{what}: {len(closed)} of {count} connections closed by the server, "
             f"the last after {max(closed, default=0):.1f} s")


def check_slow():
    # Run with --request-timeout 3 --idle-timeout 3.
    attack(32, True, 6, "32 slowloris connections", 6)
    attack(200, False, 5, "200 idle connections", 6)
    # Idle keep-alive: closed by the server after the idle timeout.
    c = http.client.HTTPConnection(HOST, PORT, timeout=10)
    c.request("POST", "/api/calc", json.dumps(CALC), {"Content-Type": "application/json"})
    c.getresponse().read()
    start = time.monotonic()
    c.sock.settimeout(10)
    try:
        gone = c.sock.recv(1) == b""
    except OSError:
        gone = True
    if not gone or time.monotonic() - start > 5:
        fail(f"an idle keep-alive connection: closed {gone} after {time.monotonic() - start:.1f} s")
    c.close()


def flood(results):
    s = socket.create_connection((HOST, PORT), timeout=5)
    reply = b""
    try:
        s.sendall(f"GET /api/list?file=wave HTTP/1.1\r\nHost: {HOST}:{PORT}\r\n".encode())
        line = b"X-Flood: " + b"f" * 1000 + b"\r\n"
        for _ in range(20000):  # at most 20 MB per connection
            s.sendall(line * 10)
    except OSError:
        pass
    try:
        s.settimeout(5)
        while True:
            b = s.recv(65536)
            if not b:
                break
            reply += b
    except OSError:
        pass
    s.close()
    results.append(status_of(reply))


def check_flood():
    # The sanitizer runtime alone keeps tens of MB in each process: there
    # the bound is on what the floods add.
    base = total_rss_mb() if os.environ.get("ZYT_SANITIZED") == "1" else 0
    results = []
    peak = [0.0]
    stop = threading.Event()

    def watch():
        while not stop.is_set():
            peak[0] = max(peak[0], total_rss_mb())
            time.sleep(0.05)

    w = threading.Thread(target=watch)
    w.start()
    threads = [threading.Thread(target=flood, args=(results,)) for _ in range(4)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout=60)
    stop.set()
    w.join()
    if results != [431] * 4:
        fail(f"header floods: answers {results}, not 431")
    if not (peak[0] > 0 and peak[0] - base < 200):
        fail(f"header floods: the server's RSS reached {peak[0]:.0f} MB (from {base:.0f} MB)")
    print(f"header floods: 431 x {len(results)}, the server's RSS at most {peak[0]:.0f} MB "
          f"(from {base:.0f} MB)")
    # Header lines of 60 KiB in all still pass.
    status, _, _ = request("GET", "/api/list?file=wave", headers={f"X-Many-{i}": "m" * 1000 for i in range(58)})
    if status != 200:
        fail(f"58 KiB of headers: {status}")
    ok, _ = probe_ok()
    if not ok:
        fail("the server after the floods")


# Past what one scan may compute (2,000 points x 100 reflections): refused.
HEAVY = {"code": "Si", "hkl": [[h, k, 0] for h in range(1, 11) for k in range(10)],
         "from": 5, "to": 30, "points": 2000}
# The most one scan may compute: 2,000 points x 20 reflections.
SCAN_MAX = {"code": "Si", "hkl": [[h, k, 0] for h in range(1, 3) for k in range(10)],
            "from": 5, "to": 30, "points": 2000}


def check_busy():
    # Run with --workers 4: three clients send the largest scans one after
    # another on their connections for two seconds, holding three workers;
    # the fourth answers the probes.
    start = time.monotonic()
    request("POST", "/api/scan", SCAN_MAX, timeout=120)
    scan_alone = time.monotonic() - start
    done = []
    until = time.monotonic() + 2.5

    def scans():
        c = http.client.HTTPConnection(HOST, PORT, timeout=120)
        ok = True
        while time.monotonic() < until:
            c.request("POST", "/api/scan", json.dumps(SCAN_MAX), {"Content-Type": "application/json"})
            r = c.getresponse()
            ok = ok and r.status == 200 and json.loads(r.read())["ierr"] == 0
        c.close()
        done.append(ok)

    # One after another, so that each finds the workers before it computing
    # (a computing worker accepts no connection) and none holds two.
    threads = [threading.Thread(target=scans) for _ in range(3)]
    for t in threads:
        t.start()
        time.sleep(0.15)
    times = []
    end = time.monotonic() + 100
    while len(done) < 3 and time.monotonic() < end:
        ok, took = probe_ok(60)
        times.append(took)
        if not ok:
            fail(f"a calc beside three long scans: no answer ({took:.2f} s)")
            break
    for t in threads:
        t.join(timeout=120)
    if done != [True] * 3:
        fail(f"the long scans: {done}")
    # A calc that waited for a scan would take as long as the scan; on a
    # loaded machine a single calc may still be slow now and then, and one
    # may find a scanning worker between two of its scans.
    times.sort()
    median = times[len(times) // 2] if times else 0
    if median > min(0.2, scan_alone / 2) or (times and times[-1] > 3 * scan_alone + 0.5):
        fail(f"calcs beside three long scans: median {median:.3f} s, slowest {times[-1]:.2f} s, "
             f"a scan alone {scan_alone:.2f} s")
    print(f"three clients scanning: {len(times)} calcs answered beside them, median {median * 1000:.1f} ms, "
          f"a scan {scan_alone * 1000:.0f} ms")


def check_queued():
    # Run with --workers 1 --request-timeout 0.5 --idle-timeout 0.5. A keep-alive client's
    # second request arrives while the worker computes the largest scan; the
    # scan's time is not the client's.
    c = http.client.HTTPConnection(HOST, PORT, timeout=120)
    body = json.dumps(CALC)
    c.request("POST", "/api/calc", body, {"Content-Type": "application/json"})
    first = c.getresponse().read()
    done = []
    start = time.monotonic()
    t = threading.Thread(target=lambda: done.append(request("POST", "/api/scan", SCAN_MAX, timeout=120)[0]))
    t.start()
    time.sleep(0.03)
    try:
        c.request("POST", "/api/calc", body, {"Content-Type": "application/json"})
        r = c.getresponse()
        second = (r.status, r.read())
    except (OSError, http.client.HTTPException) as e:
        second = (repr(e), b"")
    c.close()
    t.join(timeout=120)
    scan = time.monotonic() - start
    # Answered, not cut: computed, or, behind a scan longer than the request
    # timeout (as under the sanitizers), refused for the time it waited.
    waited = (503, b'{"error":"the request waited longer than 0.5 s for its worker; try again"}')
    if second != (200, first) and not (scan > 0.5 and second == waited):
        fail(f"a request queued behind a {scan:.2f} s scan: {second[0]} {second[1][:80]}")
    if done != [200]:
        fail(f"the long scan: {done}")


def check_deadline():
    # Run with --deadline ARG --workers 2. The largest scan computes longer
    # than that.
    workers = set(processes()[1:])
    start = time.monotonic()
    status, headers, body = request("POST", "/api/scan", SCAN_MAX, timeout=30)
    took = time.monotonic() - start
    if status != 503 or f"longer than {ARG} s" not in error_of(body) or took > 2.5:
        fail(f"a scan past the deadline: {status} after {took:.1f} s {body[:100]}")
    # The worker is replaced; the next requests are answered as before.
    for _ in range(10):
        ok, _ = probe_ok(2.0)
        if not ok:
            fail("a calc after the deadline was missed")
            break
    # One worker replaced by a new one, the others as they were.
    end = time.monotonic() + 3
    now = set(processes()[1:])
    while not (len(now) == len(workers) and len(now - workers) == 1) and time.monotonic() < end:
        time.sleep(0.05)
        now = set(processes()[1:])
    if not (len(now) == len(workers) and len(now - workers) == 1):
        fail(f"workers {sorted(now)} after the restart, before {sorted(workers)}")


def check_changed():
    data = ARG
    before = request("POST", "/api/calc", CALC)
    # atom.zyt replaced while a scan computes: the scan's later points would
    # come from the new file, so the answer is 503, never a mixed 200. Put
    # back, the file is the one the server started with: answers again.
    scan = SCAN_MAX
    alone = time.monotonic()
    whole = request("POST", "/api/scan", scan, timeout=60)
    alone = time.monotonic() - alone
    with open(f"{data}/atom.zyt", "rb") as f:
        text = f.read()
    with open(f"{data}/atom.new", "wb") as f:
        f.write(text.replace(b"\n14 28.085 2.329\n", b"\n14 29.085 2.329\n"))
    os.link(f"{data}/atom.zyt", f"{data}/atom.keep")
    got = []
    t = threading.Thread(target=lambda: got.append(request("POST", "/api/scan", scan, timeout=60)))
    started = time.monotonic()
    t.start()
    time.sleep(min(0.1, alone / 4))
    os.replace(f"{data}/atom.new", f"{data}/atom.zyt")
    replaced = time.monotonic() - started
    t.join(timeout=60)
    os.replace(f"{data}/atom.keep", f"{data}/atom.zyt")
    status, _, body = got[0] if got else (None, {}, b"")
    if replaced < alone / 2 and (status != 503 or error_of(body) != "database files changed during the request; try again"):
        fail(f"atom.zyt replaced {replaced:.2f} s into a {alone:.2f} s scan: {status} {body[:100]}")
    print(f"atom.zyt replaced {replaced:.2f} s into a {alone:.2f} s scan: {status}")
    again = request("POST", "/api/scan", scan, timeout=60)
    if again[0] != 200 or again[2] != whole[2]:
        fail(f"the scan after atom.zyt was put back: {again[0]} {again[2][:100]}")
    os.rename(f"{data}/coord.zyt", f"{data}/coord.keep")
    os.symlink("/dev/zero", f"{data}/coord.zyt")
    try:
        start = time.monotonic()
        status, _, body = request("POST", "/api/calc", {"code": "Ge", "hkl": [[1, 1, 1]]}, timeout=15)
        took = time.monotonic() - start
        if status != 503 or error_of(body) != "database files changed; restart the server" or took > 10:
            fail(f"coord.zyt a link to /dev/zero: {status} after {took:.1f} s {body[:100]}")
    finally:
        os.remove(f"{data}/coord.zyt")
        os.rename(f"{data}/coord.keep", f"{data}/coord.zyt")
    after = request("POST", "/api/calc", CALC)
    if after[0] != 200 or after[2] != before[2]:
        fail(f"after coord.zyt was restored: {after[0]} {after[2][:100]}")
    # A file edited in place is a change too.
    with open(f"{data}/wave.zyt", "ab") as f:
        f.write(b"\n")
    status, _, body = request("GET", "/api/list?file=wave")
    if status != 503:
        fail(f"wave.zyt edited: {status} {body[:100]}")


def check_listing():
    for query, msg in [("file=coord&ckey=2", "Invalid Ckey= 2")]:
        status, _, got = request("GET", "/api/list?" + query)
        doc = json.loads(got) if status == 200 else {}
        if status != 200 or doc.get("ierr") != 1:
            fail(f"list {query}: {status} {got[:100]}")
        elif ARG == "messages" and doc.get("messages") != [msg]:
            fail(f"list {query}: messages {doc.get('messages')}")
    ok, _ = probe_ok()
    if not ok:
        fail("the server after a listing error")


def check_host():
    for host, want in [(ARG, 200), (f"{ARG}:{PORT}", 200), (f"{HOST}:{PORT}", 200), ("evil.example", 421)]:
        status, _, _ = request("GET", "/api/list?file=wave", headers={"Host": host})
        if status != want:
            fail(f"Host {host} with --allow-host {ARG}: {status}, wanted {want}")


def check_smuggle():
    host = f"Host: {HOST}:{PORT}\r\n"
    body = b'{"code":"Si"}'
    post = f"POST /api/calc HTTP/1.1\r\n{host}Content-Type: application/json\r\n"
    chunked = b"d\r\n" + body + b"\r\n0\r\n\r\n"

    def sized(data):
        return f"{post}Content-Length: {len(data)}\r\nConnection: close\r\n\r\n".encode() + data
    cases = [
        ("two Content-Length", f"{post}Content-Length: 13\r\nContent-Length: 14\r\n\r\n".encode() + body + b" ",
         400, "Content-Length is given more than once"),
        ("Content-Length with chunked", f"{post}Content-Length: 13\r\nTransfer-Encoding: chunked\r\n\r\n".encode()
         + chunked, 400, "Content-Length is given with Transfer-Encoding"),
        ("two Transfer-Encoding", f"{post}Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n".encode()
         + chunked, 400, "Transfer-Encoding is given more than once"),
        ("whitespace before the colon", f"{post}Content-Length : 13\r\n\r\n".encode() + body,
         400, "a header name holds whitespace"),
        ("two Host", f"GET /api/list?file=wave HTTP/1.1\r\n{host}{host}\r\n".encode(),
         400, "Host is given more than once"),
        ("Transfer-Encoding gzip", f"{post}Transfer-Encoding: gzip\r\n\r\n".encode() + body,
         501, "only the chunked Transfer-Encoding is accepted"),
        ("Transfer-Encoding gzip, chunked", f"{post}Transfer-Encoding: gzip, chunked\r\n\r\n".encode() + chunked,
         501, "only the chunked Transfer-Encoding is accepted"),
        ("1,500 parameters", ("GET /api/list?file=wave&" + "&".join(f"a{i}=1" for i in range(1500))
                              + f" HTTP/1.1\r\n{host}\r\n").encode(),
         414, "the query string has more than 64 parameters"),
        ("a NUL byte in the body", sized(body + b"\0garbage"), 400, "the body is not valid JSON"),
        ("a key twice", sized(b'{"code":"Si","code":"Ge"}'), 400, "field 'code' given more than once"),
        ("a key twice, nested", sized(b'{"code":"Si","x":{"a":1,"a":2}}'), 400, "field 'a' given more than once"),
    ]
    for what, data, want, error in cases:
        start = time.monotonic()
        reply = raw(data, timeout=4)
        took = time.monotonic() - start
        head, _, rest = reply.partition(b"\r\n\r\n")
        closes = b"\r\nconnection: close" in head.lower()
        # A framing fault closes the connection: what follows is no request.
        framing = "body" not in what and "twice" not in what
        if status_of(reply) != want or error_of(rest) != error or took > 1 or (framing and not closes):
            fail(f"{what}: {reply[:60]} {rest[:80]} after {took:.2f} s")
    # The same keys in two objects are no duplicate; 64 parameters pass.
    status, _, _ = request("POST", "/api/calc", b'{"code":"Si","hkl":[[4,0,0]]}')
    if status != 200:
        fail(f"a plain body after the shapes: {status}")
    status, _, got = request("GET", "/api/list?file=wave&" + "&".join(["xkey=0"] * 63))
    if status != 400 or "more than once" not in error_of(got):
        fail(f"64 parameters: {status} {got[:80]}")
    ok, _ = probe_ok()
    if not ok:
        fail("the server after the smuggling shapes")


def check_burst():
    # ARG connections to one worker (run with --workers 1), each sending a
    # calc at the same moment: every one is answered at once. libmicrohttpd
    # 0.9.75 in epoll mode stalls after multiples of 128 events.
    n = int(ARG)
    socks = [socket.create_connection((HOST, PORT), timeout=10) for _ in range(n)]
    body = json.dumps(CALC).encode()
    req = (f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
           f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode() + body
    start = time.monotonic()
    for s in socks:
        s.sendall(req)
    answered, other = 0, {}
    for s in socks:
        out = b""
        try:
            while True:
                b = s.recv(65536)
                if not b:
                    break
                out += b
        except OSError:
            pass
        s.close()
        answered += status_of(out) == 200
        if status_of(out) != 200:
            other[out[:40]] = other.get(out[:40], 0) + 1
    took = time.monotonic() - start
    if answered != n or took > 3:
        fail(f"{n} connections at once: {answered} answered in {took:.2f} s; besides {other}")
    print(f"{n} connections at once: {answered} answered in {took:.2f} s")


def scan_bytes(close=True):
    body = json.dumps(SCAN_MAX).encode()
    return (f"POST /api/scan HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\n" + ("Connection: close\r\n" if close else "") + "\r\n").encode() + body


def read_all(s):
    out = b""
    try:
        while True:
            b = s.recv(1 << 20)
            if not b:
                return out
            out += b
    except OSError:
        return out


def check_abandon():
    # Run with --workers 1 --request-timeout ARG, about three times the
    # largest scan.
    status, _, got = request("POST", "/api/scan", HEAVY)
    if status != 400 or error_of(got) != ("points x reflections: 2000 x 100 = 200000 is more than the 40000 "
                                          "one scan may compute; split it"):
        fail(f"a scan of 200,000 points x reflections: {status} {got[:120]}")
    start = time.monotonic()
    if request("POST", "/api/scan", SCAN_MAX, timeout=60)[0] != 200:
        fail("the largest scan allowed")
    alone = time.monotonic() - start
    # 30 scans on connections closed at once, queued behind one that
    # computes: none of them is computed, so a calc after them is quick.
    busy = socket.create_connection((HOST, PORT), timeout=60)
    busy.sendall(scan_bytes())
    time.sleep(0.02)
    for _ in range(30):
        s = socket.create_connection((HOST, PORT), timeout=10)
        s.sendall(scan_bytes())
        s.close()
    start = time.monotonic()
    ok, took = probe_ok(30)
    first = read_all(busy)
    busy.close()
    if not ok or took > 3 * alone + 1 or status_of(first) != 200:
        fail(f"a calc after 30 abandoned scans: {ok} after {took:.2f} s (a scan alone {alone:.2f} s); "
             f"the scan before them {first[:40]}")
    print(f"a calc after 30 abandoned scans: {took:.2f} s, a scan alone {alone:.2f} s")
    # 20 scans from one address on connections the worker holds, waiting
    # behind another: the first 16 wait their turn, or are refused once they
    # have waited longer than the request timeout; the others are refused
    # when their turn comes.
    waiting = [socket.create_connection((HOST, PORT), timeout=60) for _ in range(20)]
    calc = json.dumps(CALC).encode()
    for s in waiting:
        s.sendall((f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
                   f"Content-Length: {len(calc)}\r\n\r\n").encode() + calc)
        r = http.client.HTTPResponse(s)
        r.begin()
        r.read()
    busy = socket.create_connection((HOST, PORT), timeout=60)
    busy.sendall(scan_bytes())
    time.sleep(0.02)
    for s in waiting:
        s.sendall(scan_bytes())
    start = time.monotonic()
    answers = [read_all(s) for s in [busy] + waiting]
    took = time.monotonic() - start
    for s in [busy] + waiting:
        s.close()
    seen = {}
    for a in answers:
        head, _, rest = a.partition(b"\r\n\r\n")
        key = (status_of(a), error_of(rest) if status_of(a) != 200 else "")
        seen[key] = seen.get(key, 0) + 1
    known = {(200, ""), (503, f"the request waited longer than {ARG} s for its worker; try again"),
             (429, "more than 16 scans from this address wait for this worker; try again")}
    computed = seen.get((200, ""), 0)
    if set(seen) - known or sum(seen.values()) != 21 or computed > 17 or not (set(seen) - {(200, "")}) \
            or took > (computed + 1) * alone + 2:
        fail(f"20 scans waiting behind one: {seen} in {took:.2f} s")
    print(f"20 scans waiting behind one: {seen} in {took:.2f} s")


def check_unread():
    # Run with --workers 1. 40 clients ask for the largest scan and never
    # read: the answers they hold stay within the worker's bound (64 MB),
    # the scans past it are refused, and the memory is given back once the
    # clients are gone.
    base = total_rss_mb()
    socks = [socket.create_connection((HOST, PORT), timeout=30) for _ in range(40)]
    for s in socks:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.sendall(scan_bytes())
    peak = base
    end = time.monotonic() + 8
    while time.monotonic() < end:
        peak = max(peak, total_rss_mb())
        time.sleep(0.05)
    ok, _ = probe_ok(5)
    for s in socks:
        s.close()
    time.sleep(1)
    after = total_rss_mb()
    sanitized = os.environ.get("ZYT_SANITIZED") == "1"
    # AddressSanitizer keeps up to 256 MB of freed memory in quarantine.
    if peak - base > (450 if sanitized else 120):
        fail(f"40 clients that do not read: the server grew from {base:.0f} to {peak:.0f} MB")
    if not ok:
        fail("a calc beside 40 clients that do not read")
    if not sanitized and after - base > 30:
        fail(f"after the clients that did not read: {after:.0f} MB, from {base:.0f} MB")
    print(f"40 clients that do not read: {base:.0f} MB, at most {peak:.0f} MB, {after:.0f} MB after")


def sockets_of(pid):
    n = 0
    try:
        for fd in os.listdir(f"/proc/{pid}/fd"):
            try:
                n += os.readlink(f"/proc/{pid}/fd/{fd}").startswith("socket:")
            except OSError:
                pass
    except OSError:
        pass
    return n


def check_spread():
    # Run with --workers 4. 64 keep-alive connections opened one after
    # another, each asking one calc, are spread over the workers; a calc on
    # a new connection beside a worker busy with scans does not wait for it.
    workers = processes()[1:]
    before = {p: sockets_of(p) for p in workers}
    conns = []
    for _ in range(64):
        c = http.client.HTTPConnection(HOST, PORT, timeout=10)
        c.request("POST", "/api/calc", json.dumps(CALC), {"Content-Type": "application/json"})
        c.getresponse().read()
        conns.append(c)
    held = sorted(sockets_of(p) - before[p] for p in workers)
    for c in conns:
        c.close()
    if sum(held) != 64 or held[-1] - held[0] > 4:
        fail(f"64 connections one after another over 4 workers: {held}")
    print(f"64 connections one after another over 4 workers: {held}")
    start = time.monotonic()
    request("POST", "/api/scan", SCAN_MAX, timeout=60)
    alone = time.monotonic() - start
    until = time.monotonic() + 2
    scanning = []

    def scans():
        c = http.client.HTTPConnection(HOST, PORT, timeout=60)
        while time.monotonic() < until:
            began = time.monotonic()
            c.request("POST", "/api/scan", json.dumps(SCAN_MAX), {"Content-Type": "application/json"})
            r = c.getresponse()
            r.read()
            scanning.append((r.status, time.monotonic() - began))
        c.close()

    t = threading.Thread(target=scans)
    t.start()
    time.sleep(0.2)
    times = []
    while time.monotonic() < until - 0.1:
        ok, took = probe_ok(10)
        times.append(took)
        if not ok:
            fail("a calc beside a scanning worker: no answer")
            break
    t.join()
    times.sort()
    # A scan's time under the same load as the calcs beside it: the lone
    # scan before ran on a quieter machine.
    during = sorted(took for _, took in scanning)
    scan = max(alone, during[len(during) // 2]) if during else alone
    # Calcs routed to the scanning worker would wait for most of a scan, and
    # would do so again and again; one calc slowed by a loaded machine is not
    # such a fault, so the second slowest is what counts.
    slow = times[-2] if len(times) > 1 else (times[-1] if times else None)
    if (not times or times[len(times) // 2] > 0.02 or slow > 0.75 * scan
            or {status for status, _ in scanning} != {200}):
        fail(f"calcs beside a scanning worker: median {times[len(times) // 2] if times else None} s, "
             f"second slowest {slow} s, a scan {scan:.2f} s, scans {scanning}")
    print(f"{len(times)} calcs beside a scanning worker, the second slowest {slow * 1000:.1f} ms, "
          f"a scan {scan * 1000:.0f} ms")


def owner_of(sock, workers):
    """The worker that holds the server's end of a client's socket."""
    local = f"0100007F:{PORT:04X}"
    remote = f"0100007F:{sock.getsockname()[1]:04X}"
    with open("/proc/net/tcp") as f:
        inodes = [p[9] for p in (line.split() for line in f) if p[1] == local and p[2] == remote]
    for pid in workers:
        try:
            for fd in os.listdir(f"/proc/{pid}/fd"):
                try:
                    if inodes and os.readlink(f"/proc/{pid}/fd/{fd}") == f"socket:[{inodes[0]}]":
                        return pid
                except OSError:
                    pass
        except OSError:
            pass
    return None


def post(conn, path, body):
    conn.request("POST", path, json.dumps(body), {"Content-Type": "application/json"})


def answer(conn):
    r = conn.getresponse()
    return r.status, r.read()


# About 0.2 s a scan, ten times that under the sanitizers.
SCAN_BGO = dict(SCAN_MAX, code="BGO")


def check_handoff():
    # Run with --workers 2. Ten connections, five on each worker: nine
    # keep-alive ones that have asked a calc, and one that has sent half a
    # request. On the worker of the half request, one connection asks for a
    # long scan; another, idle, moves to the idle worker with the socket
    # itself: a calc sent on it meanwhile is answered on the same connection
    # before the scan. The half request stays, and is answered once whole.
    workers = processes()[1:]
    _, _, calc = request("POST", "/api/calc", CALC)
    _, _, scan = request("POST", "/api/scan", SCAN_BGO, timeout=120)
    conns = []
    for _ in range(9):
        c = http.client.HTTPConnection(HOST, PORT, timeout=120)
        post(c, "/api/calc", CALC)
        answer(c)
        conns.append(c)
    half = socket.create_connection((HOST, PORT), timeout=120)
    body = json.dumps(CALC).encode()
    head = (f"POST /api/calc HTTP/1.1\r\nHost: {HOST}:{PORT}\r\nContent-Type: application/json\r\n"
            f"Content-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
    half.sendall(head[:40])
    time.sleep(0.1)  # read by its worker, which computes nothing yet
    busy = owner_of(half, workers)
    mine = [c for c in conns if owner_of(c.sock, workers) == busy]
    if busy is None or len(mine) < 2:
        fail(f"ten connections over two workers: {len(mine)} beside the half request on worker {busy}")
        return
    idle, scanning = mine[:2]
    port_before = idle.sock.getsockname()[1]
    post(scanning, "/api/scan", SCAN_BGO)
    time.sleep(0.05)
    half.sendall(head[40:] + body)
    post(idle, "/api/calc", CALC)
    got = answer(idle)
    early = select.select([scanning.sock], [], [], 0)[0]
    if got != (200, calc) or early:
        fail(f"a calc on a connection idle beside a long scan: {got[0]} {got[1][:80]}, "
             f"{'after' if early else 'before'} the scan")
    if answer(scanning) != (200, scan):
        fail("the long scan")
    owner = owner_of(idle.sock, workers)
    if idle.sock.getsockname()[1] != port_before or owner == busy or owner is None:
        fail(f"the idle connection: port {port_before} -> {idle.sock.getsockname()[1]}, "
             f"worker {busy} -> {owner}")
    reply = read_all(half)
    half.close()
    if status_of(reply) != 200 or reply.partition(b"\r\n\r\n")[2] != calc:
        fail(f"the half-sent request: {reply[:80]}")
    # Two scans on the connections of one worker: the one that waits in its
    # socket moves to the idle worker and is computed there.
    second = http.client.HTTPConnection(HOST, PORT, timeout=120)
    post(second, "/api/calc", CALC)
    answer(second)
    if owner_of(second.sock, workers) != busy:
        fail("a new connection did not go to the worker with the fewest")
    post(scanning, "/api/scan", SCAN_BGO)
    post(second, "/api/scan", SCAN_BGO)
    got = [answer(scanning), answer(second)]
    owners = {owner_of(scanning.sock, workers), owner_of(second.sock, workers)}
    if got != [(200, scan)] * 2 or owners != set(workers):
        fail(f"two scans on one worker's connections: {[g[0] for g in got]}, on workers {owners} of {workers}")
    for c in conns + [second]:
        c.close()
    print(f"a calc beside a long scan: its idle connection moved from worker {busy} to {owner}")


{"http": check_http, "slow": check_slow, "flood": check_flood, "busy": check_busy, "queued": check_queued, "deadline": check_deadline,
 "changed": check_changed, "listing": check_listing, "host": check_host, "smuggle": check_smuggle, "burst": check_burst,
 "abandon": check_abandon, "unread": check_unread, "spread": check_spread,
 "handoff": check_handoff}[CHECK]()
if failures:
    print(f"web_attack {CHECK}: {len(failures)} failures")
    sys.exit(1)
print(f"web_attack {CHECK}: all checks passed")
