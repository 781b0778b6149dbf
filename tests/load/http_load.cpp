// Load client for `zyt serve` on loopback: C keep-alive clients each send R
// mixed requests (calculations, listings, scans); every answer must be the
// one the same request got when sent alone. Then one client's keep-alive
// latency for a small calculation.
//
// Usage: zyt_http_load PORT CLIENTS REQUESTS [MAX_MEDIAN_MS]
// Prints the throughput and the latency percentiles; exits 1 on any error,
// any mismatch, or a median keep-alive latency of MAX_MEDIAN_MS (default 5)
// or more.
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

// An empty body makes Send issue a GET, so a POST without a body cannot be expressed in this
// table.
struct Call {
  std::string path;
  std::string body;  // empty: GET
};

// The position in this table is the key that ties everything together: serial[k] holds the
// reference answer for kCalls[k], and entry 0 is the small calculation timed at the end. A new
// entry must answer 200 and give the same body each time, since bodies are compared byte for byte.
const std::vector<Call> kCalls = {
    {"/api/calc", R"({"code":"Si","hkl":[[4,0,0]]})"},
    {"/api/calc", R"({"code":"GaAs","hkl":[[1,1,1],[2,2,0]],"energy":10})"},
    {"/api/calc", R"({"code":"Ge","hkl":["400",[1,1,1]],"wave":1.2})"},
    {"/api/calc", R"({"code":"H2O","rho":1,"line":"Mo-Ka1"})"},
    {"/api/calc", R"({"code":"Graphite","hkl":[[0,0,0,2]]})"},
    {"/api/calc", R"({"code":"Xx"})"},
    {"/api/calc", R"({"code":"Cu","hkl":[[1,1,1]],"mode":2})"},
    {"/api/list?file=wave", ""},
    {"/api/list?file=coord&ckey=1", ""},
    {"/api/scan", R"({"code":"Ge","hkl":[[4,0,0]],"from":10,"to":12,"points":15})"},
};

// A status below zero stands for a transport failure rather than an HTTP answer; the body is then
// empty.
struct Answer {
  int status = 0;
  std::string body;
};

Answer Send(httplib::Client& c, const Call& call) {
  httplib::Result r = call.body.empty() ? c.Get(call.path.c_str())
                                        : c.Post(call.path.c_str(), call.body, "application/json");
  // httplib numbers success as 0, so a negated error code is never 0 or 200. Callers can therefore
  // test for 200 alone and still print which error it was.
  if (!r) return {-static_cast<int>(r.error()), {}};
  return {r->status, r->body};
}

httplib::Client Connect(int port) {
  httplib::Client c("127.0.0.1", port);
  c.set_keep_alive(true);
  // The client writes headers and body apart; Nagle would hold the body back.
  c.set_tcp_nodelay(true);
  // A server that stops answering turns into a counted error after 30 seconds instead of blocking
  // the thread and the join below.
  c.set_read_timeout(30, 0);
  return c;
}

// Picks the nearest rank without a full sort and reorders v in place, which does no harm to later
// calls on the same data. With 500 values and p = 0.99 the rank is 0.99 * 499 + 0.5 = 494.51, cut
// to index 494. The min keeps p = 1 on the last element.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const std::size_t k = std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

double Ms(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

// Exit status 2 means wrong usage, 1 a failed run, 0 a pass.
int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: zyt_http_load PORT CLIENTS REQUESTS [MAX_MEDIAN_MS]\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const int clients = std::atoi(argv[2]);
  const int requests = std::atoi(argv[3]);
  const double max_median = argc == 5 ? std::atof(argv[4]) : 5.0;

  // Filled in table order before any thread starts and not changed afterwards, so the threads read
  // it without a lock.
  std::vector<Answer> serial;
  {
    httplib::Client c = Connect(port);
    for (const Call& call : kCalls) {
      serial.push_back(Send(c, call));
      // The reference itself has to be good: even the request for code "Xx" must come back with
      // 200, or the run ends before the load begins.
      if (serial.back().status != 200) {
        std::fprintf(stderr, "FAIL: %s alone: HTTP %d\n", call.path.c_str(), serial.back().status);
        return 1;
      }
    }
  }

  std::atomic<long> errors{0}, mismatches{0};
  // One vector per client, all created before the threads start: the outer vector never moves, and
  // each thread appends to its own element without a lock.
  std::vector<std::vector<double>> latency(static_cast<std::size_t>(clients));
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t)
    threads.emplace_back([&, t] {
      httplib::Client c = Connect(port);
      auto& lat = latency[static_cast<std::size_t>(t)];
      lat.reserve(static_cast<std::size_t>(requests));
      for (int i = 0; i < requests; ++i) {
        // Adding t shifts each client's start in the table, so different requests meet at the
        // server. Client 3 at i = 8 sends entry 11 % 10 = 1.
        const std::size_t k = static_cast<std::size_t>(t + i) % kCalls.size();
        const auto t0 = std::chrono::steady_clock::now();
        const Answer a = Send(c, kCalls[k]);
        // Failed requests are timed too, so the total printed below counts them among the answers.
        lat.push_back(Ms(std::chrono::steady_clock::now() - t0));
        if (a.status != 200) {
          // The old value is compared, so five messages at most are printed per kind while the
          // count goes on.
          if (errors++ < 5)
            std::fprintf(stderr, "FAIL: client %d request %d %s: HTTP %d\n", t, i,
                         kCalls[k].path.c_str(), a.status);
        } else if (a.body != serial[k].body) {
          if (mismatches++ < 5)
            std::fprintf(stderr, "FAIL: client %d request %d %s: a different answer\n", t, i,
                         kCalls[k].path.c_str());
        }
      }
    });
  // The latency vectors may be read only after every thread has ended.
  for (auto& th : threads) th.join();
  const double seconds = Ms(std::chrono::steady_clock::now() - start) / 1000;
  std::vector<double> all;
  for (auto& l : latency) all.insert(all.end(), l.begin(), l.end());
  const long total = static_cast<long>(all.size());
  std::printf("load: %d clients x %d requests: %ld answers in %.1f s, %.0f requests/s, "
              "%ld errors, %ld mismatches\n",
              clients, requests, total, seconds, static_cast<double>(total) / seconds,
              errors.load(), mismatches.load());
  std::printf("load latency (ms): p50 %.2f  p90 %.2f  p99 %.2f  p99.9 %.2f  max %.2f\n",
              Percentile(all, 0.5), Percentile(all, 0.9), Percentile(all, 0.99),
              Percentile(all, 0.999), Percentile(all, 1.0));

  // Keep-alive latency of a small calculation, one client alone.
  std::vector<double> alone;
  {
    // The load threads have been joined and their clients destroyed by now, so this client no
    // longer competes with them.
    httplib::Client c = Connect(port);
    for (int i = 0; i < 500; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const Answer a = Send(c, kCalls[0]);
      alone.push_back(Ms(std::chrono::steady_clock::now() - t0));
      // These errors come after the load line was printed; they show up in the exit status, not in
      // its error count.
      if (a.status != 200 || a.body != serial[0].body) ++errors;
    }
  }
  const double median = Percentile(alone, 0.5);
  std::printf("keep-alive latency of a small calc (ms): p50 %.3f  p99 %.3f\n", median,
              Percentile(alone, 0.99));
  bool ok = errors == 0 && mismatches == 0;
  // A median equal to the limit fails as well.
  if (median >= max_median) {
    std::fprintf(stderr, "FAIL: keep-alive median latency %.2f ms, not below %g ms\n", median,
                 max_median);
    ok = false;
  }
  return ok ? 0 : 1;
}
