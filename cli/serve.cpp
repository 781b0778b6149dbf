#include "serve.h"

#include <cstdio>

#include "messages.h"
#include "options.h"

#ifdef ZYT_HAVE_HTTPLIB
#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <thread>

#include "serve_api.h"
#include "web_assets.h"
#endif

namespace zytcli {

CLI::App* AddServeCommand(CLI::App& app, ServeOptions& o) {
  auto* serve = app.add_subcommand("serve", "The web form and its JSON API");
  serve->add_option("--port", o.port, "TCP port (default 8080; 0 picks a free one)")
      ->check(IntRange(0, 65535));
  serve->add_option("--host", o.host,
                    "Address to listen on (default 127.0.0.1: this machine only)");
  return serve;
}

#ifndef ZYT_HAVE_HTTPLIB

int RunServe(const ServeOptions&) {
  std::fprintf(stderr, "zyt: this program was built without the web server (cpp-httplib)\n");
  return kExitFailure;
}

#else

namespace {

// Request bodies are a few hundred bytes; this bounds what a client can make
// the server hold.
constexpr std::size_t kMaxBody = 64 * 1024;

std::string Dump(const nlohmann::json& j) {
  // Message lines may hold 8-bit text that is not UTF-8.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Reply(httplib::Response& res, const ApiReply& r) {
  res.status = r.status;
  res.set_header("Cache-Control", "no-store");
  res.set_content(Dump(r.body), "application/json; charset=utf-8");
}

bool IsJson(const httplib::Request& req) {
  const std::string type = req.get_header_value("Content-Type");
  return type.rfind("application/json", 0) == 0;
}

// POST handlers: the body must be JSON and small enough.
template <typename Handler>
httplib::Server::Handler JsonPost(Handler handler) {
  return [handler](const httplib::Request& req, httplib::Response& res) {
    if (!IsJson(req)) return Reply(res, BadRequestReply("the body must be application/json"));
    if (req.body.size() > kMaxBody)
      return Reply(res, BadRequestReply("the body is larger than " + std::to_string(kMaxBody) +
                                        " bytes"));
    Reply(res, handler(req.body));
  };
}

void ServeAssets(httplib::Server& svr) {
  for (const zytweb::Asset& a : zytweb::kAssets) {
    auto handler = [&a](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      res.set_content(reinterpret_cast<const char*>(a.data), a.size, a.type);
    };
    svr.Get(a.path, handler);
    if (std::string(a.path) == "/index.html") svr.Get("/", handler);
  }
}

}  // namespace

int RunServe(const ServeOptions& o) {
  // SIGINT and SIGTERM go to one waiting thread, which stops the server;
  // the server's threads inherit the blocked mask. A client that hangs up
  // must not end the process.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  // The database directory is found now and stays for the server's life.
  const std::vector<std::string> problem = CheckDatabases();
  if (!problem.empty()) {
    for (const auto& l : problem) std::fprintf(stderr, "%s\n", l.c_str());
    std::fprintf(stderr, "zyt: the database files were not found or do not work\n");
    return kExitFailure;
  }

  httplib::Server svr;
  // SO_REUSEADDR for a quick restart, but not the library's default
  // SO_REUSEPORT, which would let a second server share the port and take
  // part of the requests.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // One more byte than we accept, so that our own check answers with 400.
  svr.set_payload_max_length(kMaxBody + 1);
  svr.set_read_timeout(10, 0);
  svr.set_write_timeout(10, 0);
  svr.set_default_headers({
      {"X-Content-Type-Options", "nosniff"},
      {"Referrer-Policy", "no-referrer"},
      {"Content-Security-Policy",
       "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; form-action 'self'"},
  });
  ServeAssets(svr);
  svr.Get("/api/list", [](const httplib::Request& req, httplib::Response& res) {
    Reply(res, ApiList(req.params));
  });
  svr.Post("/api/calc", JsonPost([](const std::string& b) { return ApiCalc(b); }));
  svr.Post("/api/scan", JsonPost([](const std::string& b) { return ApiScan(b); }));
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    // Errors found by the HTTP layer itself (no such path, too large a
    // body, a malformed request) answer in the API's form too.
    const char* what = res.status == 404   ? "no such resource"
                       : res.status == 413 ? "the body is too large"
                       : res.status == 414 ? "the URI is too long"
                                           : "bad request";
    if (res.status == 413) res.status = 400;
    if (!res.body.empty()) return;
    res.set_content(Dump({{"error", what}}), "application/json; charset=utf-8");
  });
  svr.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                               std::exception_ptr) {
    res.status = 500;
    res.set_content(Dump({{"error", "internal error"}}), "application/json; charset=utf-8");
  });

  int port = o.port;
  if (port == 0) {
    port = svr.bind_to_any_port(o.host);
    if (port < 0) port = 0;
  } else if (!svr.bind_to_port(o.host, port)) {
    port = 0;
  }
  if (port == 0) {
    std::fprintf(stderr, "zyt: cannot listen on %s port %d\n", o.host.c_str(), o.port);
    return kExitFailure;
  }
  const bool ipv6 = o.host.find(':') != std::string::npos;
  std::printf("zyt serve: http://%s%s%s:%d/\n", ipv6 ? "[" : "", o.host.c_str(), ipv6 ? "]" : "",
              port);
  std::fflush(stdout);

  std::atomic<bool> signalled{false};
  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stop_signals, &sig);
    signalled = true;
    svr.stop();
  });
  const bool ok = svr.listen_after_bind();
  // When the server ended on its own, wake the waiting thread.
  if (!signalled) pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : kExitFailure;
}

#endif

}  // namespace zytcli
