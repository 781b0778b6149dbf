/*
 * Declares the `serve` subcommand and binds its options to the fields of a ServeOptions; nothing
 * is started here. Parsing writes into that object later, so it must outlive the parse.
 */
#include "serve.h"

#include "options.h"

namespace zytcli {

// The defaults named in the help are plain text: an option not given leaves its field as it was,
// so a changed default must be changed in both places. The returned pointer belongs to `app`.
CLI::App* AddServeCommand(CLI::App& app, ServeOptions& o) {
  auto* serve = app.add_subcommand("serve", "The web form and its JSON API");
  serve->add_option("--port", o.port, "TCP port (default 8080; 0 picks a free one)")->check(IntRange(0, 65535));
  serve->add_option("--host", o.host, "Address to listen on (default 127.0.0.1: this machine only)");
  serve->add_option("--workers", o.workers, "Worker processes (default: one per core, at most 16)")
      ->check(IntRange(1, 256));
  // Fractions of a second are accepted, but the lower bound refuses zero and negative times while
  // parsing.
  serve
      ->add_option("--deadline", o.deadline, "Seconds a request may compute before its worker is replaced (default 10)")
      ->check(CLI::Range(0.01, 3600.0));
  serve
      ->add_option("--request-timeout", o.request_timeout,
                   "Seconds for a whole request to arrive, idle time before it included "
                   "(default 5)")
      ->check(CLI::Range(0.1, 3600.0));
  serve
      ->add_option("--idle-timeout", o.idle_timeout,
                   "Seconds a reply may stall on a client that does not read (default 5)")
      ->check(CLI::Range(0.1, 3600.0));
  serve->add_option("--allow-host", o.allow_host, "A name the Host header may carry besides the address (repeatable)");
  return serve;
}

}  // namespace zytcli
