// One worker process of `zyt serve`: its own HTTP daemon on the shared
// listening socket and its own instance of both libraries, called from one
// computing thread.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "connection_handoff.h"
#include "http_guard.h"
#include "http_server.h"

namespace zytcli {

// Shared with the supervisor: since when the worker computes (steady-clock
// nanoseconds, 0 when idle), so that a worker stuck past its deadline is
// killed even when it cannot answer any more.
struct WorkerSlot {
  std::atomic<std::int64_t> busy_since_ns{0};
  // The connections the worker holds, and whether it takes new ones: the
  // next connection goes to a worker that computes nothing and holds the
  // fewest.
  std::atomic<int> connections{0};
  std::atomic<bool> accepting{false};
  // The worker's main loop sets it at every tick: a worker stopped (SIGSTOP)
  // or starved of its main thread no longer does.
  std::atomic<std::int64_t> heartbeat_ns{0};
};

struct WorkerConfig {
  int listen_fd = -1;
  ServeOptions options;
  std::vector<std::string> hosts;  // accepted Host header values; empty: any
  DatabaseIdentity databases;
  WorkerSlot* slot = nullptr;      // this worker's
  const WorkerSlot* slots = nullptr;  // every worker's
  int workers = 0;
  int index = 0;                       // of this worker's slot
  std::vector<HandoffChannel> handoff;  // one into each slot; empty: none
  int supervisor = 0;  // pid; the worker ends when it is gone
};

// Serves until SIGTERM or a missed deadline; ends the process.
[[noreturn]] void RunWorker(const WorkerConfig& c);

std::int64_t SteadyNs();

}  // namespace zytcli
