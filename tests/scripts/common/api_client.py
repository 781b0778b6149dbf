"""Clients of the server under test: a JSON body POSTed and its JSON answer
read; one request on a connection of its own; bytes sent as they stand."""
import http.client
import json
import socket
import urllib.error
import urllib.request


def post_json(url, path, body, timeout=60):
    """(HTTP status, the decoded answer); an HTTP error's JSON body is the answer too."""
    req = urllib.request.Request(url + path, data=json.dumps(body).encode(),
                                 headers={"Content-Type": "application/json"})
    try:
        with urllib.request.urlopen(req, timeout=timeout) as r:
            return r.status, json.loads(r.read())
    except urllib.error.HTTPError as e:
        return e.code, json.loads(e.read())


def exchange(host, port, method, path, body=None, headers=None, timeout=10):
    """One request on a new connection: (status, headers, body bytes). A dict
    or list body goes as JSON, with its Content-Type unless headers say one."""
    c = http.client.HTTPConnection(host, port, timeout=timeout)
    h = {"Content-Type": "application/json"} if body is not None else {}
    h.update(headers or {})
    if isinstance(body, (dict, list)):
        body = json.dumps(body).encode()
    c.request(method, path, body=body, headers=h)
    r = c.getresponse()
    out = (r.status, dict(r.getheaders()), r.read())
    c.close()
    return out


def send_raw(host, port, data, timeout=10):
    """Sends bytes as they stand; returns what comes back until the peer closes."""
    s = socket.create_connection((host, port), timeout=timeout)
    try:
        s.sendall(data)
        out = b""
        while True:
            b = s.recv(65536)
            if not b:
                return out
            out += b
    except OSError as e:
        return out or repr(e).encode()
    finally:
        s.close()
