"""POST a JSON body to the server under test and read its JSON answer."""
import json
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
