// `zyt serve`: the web form and its JSON API on one port.
#pragma once
#include <string>

#include <CLI/CLI.hpp>

namespace zytcli {

struct ServeOptions {
  std::string host = "127.0.0.1";
  int port = 8080;  // 0: any free port, printed on start
};

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& o);
// Serves until SIGINT or SIGTERM; returns the exit status.
int RunServe(const ServeOptions& o);

}  // namespace zytcli
