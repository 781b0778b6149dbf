// The web API of `zyt serve`, apart from HTTP: each handler takes the
// request's body or query and returns the status and the JSON document.
// The libraries are not re-entrant, so calls into each are serialised; a
// handler holds a lock only while a library computes, never while a client
// is read from or written to.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zytcli {

struct ApiReply {
  int status = 200;
  nlohmann::json body;
};

// POST /api/calc: the inputs of `zyt calc`, the document of `zyt calc --json`.
ApiReply ApiCalc(const std::string& body);
// POST /api/scan: the inputs of `zyt scan`, the scan as columns.
// `abandoned` is asked between chunks of points whether the client has
// gone: the scan then ends with a 503.
ApiReply ApiScan(const std::string& body, const std::function<bool()>& abandoned = {});
// POST /api/mirror: the inputs of `zyt mirror`, the document of its --json.
ApiReply ApiMirror(const std::string& body);
// POST /api/filter: the inputs of `zyt filter`, the document of its --json.
ApiReply ApiFilter(const std::string& body);
// POST /api/curve: the inputs of `zyt curve`, the document of its --json.
ApiReply ApiCurve(const std::string& body);
// POST /api/reflections: the inputs of `zyt reflections`, the document of its --json.
ApiReply ApiReflections(const std::string& body);
// GET /api/list?file=coord|atom|wave|group&xkey=&fkey=&ckey=
ApiReply ApiList(const std::multimap<std::string, std::string>& params);

// Both libraries find their database files: empty, else what went wrong.
// Run before serving, so that the database directory is fixed from the start.
std::vector<std::string> CheckDatabases();

// A malformed request: HTTP 400.
ApiReply BadRequestReply(const std::string& what);

}  // namespace zytcli
