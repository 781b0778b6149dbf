// `zyt serve`: its options; the server itself is in server/.
#pragma once
#include <CLI/CLI.hpp>

#include "http_server.h"

namespace zytcli {

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& o);

}  // namespace zytcli
