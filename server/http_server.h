// `zyt serve`: the web form and its JSON API on one port, answered by worker
// processes that share the listening socket, under a supervisor.
#pragma once
#include <string>
#include <vector>

namespace zytcli {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;                      // 0: any free port, printed on start
  int workers = 0;                      // 0: one per core, at most 16
  double deadline = 10;                 // seconds a request may compute before its worker is replaced
  double request_timeout = 5;           // seconds for a whole request to arrive, idle time included
  double idle_timeout = 5;              // seconds a reply may stall on a client that does not read
  std::vector<std::string> allow_host;  // Host header names accepted besides the address
};

// Serves until SIGINT or SIGTERM; returns the exit status.
int RunServe(const ServeOptions& o);

}  // namespace zytcli
