#include "http_worker.h"

#include <malloc.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "http_api.h"
#include "web_assets.h"

namespace zytcli {

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace {

// Request bodies are a few hundred bytes, headers a few hundred more.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr std::size_t kMaxHeaders = 64 * 1024;
// The daemon's per-connection pool holds the headers and the reply's header
// lines; a little above the header bound, so that our own check answers.
constexpr std::size_t kConnectionMemory = kMaxHeaders + 16 * 1024;
constexpr std::int64_t kSecond = 1'000'000'000;

std::int64_t Ns(double seconds) { return static_cast<std::int64_t>(seconds * 1e9); }

std::string Dump(const nlohmann::json& j) {
  // Message lines may hold 8-bit text that is not UTF-8.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
    s.remove_suffix(1);
  return s;
}

struct HttpReply {
  int status = 200;
  std::string body;
  const char* type = "application/json; charset=utf-8";
  const unsigned char* data = nullptr;  // a page file, served in place
  std::size_t size = 0;
  const char* allow = nullptr;
  const char* etag = nullptr;  // of a page file
  bool close = false;
};

HttpReply JsonReply(int status, const nlohmann::json& body, bool close = false) {
  HttpReply r;
  r.status = status;
  r.body = Dump(body);
  r.close = close;
  return r;
}

HttpReply ErrorReply(int status, const std::string& what, bool close = false) {
  return JsonReply(status, {{"error", what}}, close);
}

// One connection: since when it waits for a whole request, and whether it
// has one. A connection that is too slow is shut down from the main thread.
struct ConnectionState {
  int fd = -1;
  std::int64_t ready_ns = 0;
  bool receiving = true;
  std::string address;  // the client's, as bytes of its socket address
  // Its place among the requests of its address that wait in their sockets
  // while the worker computes (seen by the main loop); 0 when not waiting.
  int waiting_rank = 0;
  // The bytes of the requests the daemon has finished with. When the kernel
  // has received just these and the ones still unread, the daemon holds no
  // part of a next request and the connection may move to another worker.
  // Not countable after a chunked body or a request cut short.
  std::uint64_t consumed = 0;
  bool countable = true;
};

// Answers waiting for clients that read slowly or not at all may hold this
// much of a worker's memory; a scan (up to about 4 MB of answer) is refused
// while they hold more. An answer this large gives its memory back when sent.
constexpr std::size_t kMaxReplyBytes = 64u << 20;
constexpr std::size_t kLargeReply = 1u << 20;

// Scans one client address may have waiting for a worker that computes;
// those beyond are refused when their turn comes.
constexpr int kMaxWaitingPerAddress = 16;

enum class Route { kAsset, kList, kCalc, kScan, kMirror, kFilter, kCurve, kReflections };

struct RequestState {
  Route route = Route::kAsset;
  const zytweb::Asset* asset = nullptr;
  std::string body;
  bool too_large = false;
  bool timed_out = false;
  // Its size on the wire, when the headers say it: the header block and a
  // body of a given length.
  std::uint64_t header_bytes = 0, body_bytes = 0;
  bool countable = true;
};

struct Job {
  std::function<ApiReply()> run;
  HttpReply reply;
  bool done = false;
};

struct Worker {
  const WorkerConfig* config = nullptr;
  MHD_Daemon* daemon = nullptr;

  std::mutex connections_lock;
  std::set<ConnectionState*> connections;
  std::map<std::string, int> waiting_by_address;

  // The computing thread takes one job at a time: the daemon's thread waits
  // for each, so a busy worker accepts no new connections.
  std::mutex job_lock;
  std::condition_variable job_posted, job_done;
  std::shared_ptr<Job> pending;

  std::atomic<int> in_flight{0};
  // Bytes of answers queued and not yet sent: a client that does not read
  // holds its answer.
  std::atomic<std::size_t> reply_bytes{0};
  std::atomic<bool> wedged{false};  // a computation missed its deadline
  std::atomic<bool> wedged_answered{false};
  std::atomic<std::int64_t> wedged_since{0};
  std::atomic<bool> quiesced{false};
  // While the daemon's thread waits for a computation it reads nothing:
  // that time is not the clients' to answer for.
  std::atomic<bool> computing{false};
  std::atomic<std::int64_t> computing_since{0};
  // Put in the place of a connection that moved to another worker.
  int ended_socket = -1;
  // When each worker was last handed a waiting request by this one.
  std::vector<std::int64_t> request_handed_ns;
  // The daemon's connection limit, the same in every worker: one that holds
  // this many would close a connection handed to it.
  int max_connections = 0;
};

Worker worker;

// The daemon's own inactivity timeout, in whole seconds. It also runs while
// the daemon's thread waits for a computation and reads nothing, so it has
// the deadline on top; waiting for a request is timed by CutSlowConnections.
unsigned IdleSeconds() {
  const ServeOptions& o = worker.config->options;
  return static_cast<unsigned>(std::ceil(std::max(1.0, o.idle_timeout + o.deadline)));
}

// A worker whose main loop has not ticked for this long (stopped, or
// starved) is neither waited for nor handed connections.
constexpr std::int64_t kAliveNs = 250'000'000;

// Takes the worker off the listening socket: its accepting ends within a
// poll interval, and the other workers no longer wait for its turn.
void StopAccepting() {
  worker.quiesced = true;
  worker.config->slot->accepting = false;
}

// Whether this worker takes the next connection: it computes nothing and
// holds no more connections than any other worker that takes them and
// computes nothing. Left to the daemon, an idle worker that is awake takes
// every connection of a burst, and one that computes takes connections it
// reads only once it is done.
bool MyTurn() {
  const WorkerConfig& c = *worker.config;
  if (worker.computing || c.slot->busy_since_ns != 0)
    return false;
  const int mine = c.slot->connections;
  const std::int64_t now = SteadyNs();
  for (int i = 0; i < c.workers; ++i) {
    const WorkerSlot& other = c.slots[i];
    if (&other != c.slot && other.accepting && other.busy_since_ns == 0 && other.connections < mine &&
        now - other.heartbeat_ns < kAliveNs)
      return false;
  }
  return true;
}

// The worker's own accepting, in place of the daemon's: connections are
// handed to the daemon, which serves them as its own.
void AcceptLoop() {
  const WorkerConfig& c = *worker.config;
  const int listen_fd = c.listen_fd;
  const int handed = c.handoff.empty() ? -1 : c.handoff[static_cast<std::size_t>(c.index)].receive;
  c.slot->accepting = true;
  while (!worker.quiesced) {
    pollfd p[2] = {{listen_fd, POLLIN, 0}, {handed, POLLIN, 0}};
    if (poll(p, handed < 0 ? 1 : 2, 50) < 1)
      continue;
    // Connections another worker handed over while it computes: taken
    // whatever this worker does now, since it was idle when chosen.
    for (int fd; (p[1].revents & POLLIN) && (fd = ReceiveConnection(handed)) >= 0;) {
      sockaddr_storage addr{};
      socklen_t len = sizeof addr;
      getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len);
      MHD_add_connection(worker.daemon, fd, reinterpret_cast<sockaddr*>(&addr), len);
    }
    if (!(p[0].revents & POLLIN))
      continue;
    if (!MyTurn()) {
      // Another worker's turn: look again in a moment.
      const timespec pause{0, 1'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int fd = accept4(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0)
      continue;  // taken by another worker, or gone
    // The daemon closes the socket when it cannot take it.
    MHD_add_connection(worker.daemon, fd, reinterpret_cast<sockaddr*>(&addr), len);
  }
}

HttpReply FromApi(ApiReply a) {
  HideDirectory(a.body, worker.config->databases.dir);
  return JsonReply(a.status, a.body);
}

// The answer is written out here too: a scan's is megabytes, and the
// daemon's thread must not spend that time away from its connections.
void ComputeLoop() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> hold(worker.job_lock);
      worker.job_posted.wait(hold, [] { return worker.pending != nullptr; });
      job = std::move(worker.pending);
    }
    worker.config->slot->busy_since_ns = SteadyNs();
    HttpReply reply;
    try {
      reply = FromApi(job->run());
    } catch (const std::exception&) {
      reply = ErrorReply(500, "internal error");
    }
    worker.config->slot->busy_since_ns = 0;
    {
      std::lock_guard<std::mutex> hold(worker.job_lock);
      job->reply = std::move(reply);
      job->done = true;
    }
    worker.job_done.notify_all();
  }
}

void HandOffIdleConnections();

// How often a computing worker hands its idle connections to idle workers,
// from this long into a computation on: a calc takes some microseconds, a
// scan up to some tenths of a second.
constexpr std::int64_t kHandOffEvery = 20'000'000;

// Runs the job on the computing thread; nothing once the deadline passed.
// Meanwhile the daemon's thread, which reads nothing now, lets the
// connections that wait for this worker move on.
std::optional<HttpReply> Compute(std::function<ApiReply()> run) {
  auto job = std::make_shared<Job>();
  job->run = std::move(run);
  const std::int64_t start = SteadyNs();
  worker.computing = true;
  worker.computing_since = start;
  bool done = false;
  {
    std::unique_lock<std::mutex> hold(worker.job_lock);
    worker.pending = job;
    worker.job_posted.notify_one();
    const std::int64_t end = start + Ns(worker.config->options.deadline);
    for (std::int64_t left = end - start; left > 0 && !done; left = end - SteadyNs()) {
      done = worker.job_done.wait_for(hold, std::chrono::nanoseconds(std::min(left, kHandOffEvery)),
                                      [&] { return job->done; });
      if (!done) {
        hold.unlock();
        HandOffIdleConnections();
        hold.lock();
      }
    }
    done = job->done;
  }
  {
    // The other connections' request timeouts resume where they stopped.
    const std::int64_t waited = SteadyNs() - start;
    std::lock_guard<std::mutex> hold(worker.connections_lock);
    for (ConnectionState* s : worker.connections)
      if (s->receiving)
        s->ready_ns += waited;
    worker.computing = false;
  }
  if (!done)
    return std::nullopt;
  std::lock_guard<std::mutex> hold(worker.job_lock);
  return std::move(job->reply);
}

const zytweb::Asset* FindAsset(std::string_view url) {
  if (url == "/")
    url = "/index.html";
  for (const zytweb::Asset& a : zytweb::kAssets)
    if (url == a.path)
      return &a;
  return nullptr;
}

const char* Header(MHD_Connection* c, const char* name) {
  return MHD_lookup_connection_value(c, MHD_HEADER_KIND, name);
}

MHD_Result AddSize(void* cls, MHD_ValueKind, const char* key, const char* value) {
  auto* total = static_cast<std::size_t*>(cls);
  *total += std::strlen(key) + (value ? std::strlen(value) : 0) + 4;
  return MHD_YES;
}

MHD_Result AddParam(void* cls, MHD_ValueKind, const char* key, const char* value) {
  static_cast<std::multimap<std::string, std::string>*>(cls)->emplace(key, value ? value : "");
  return MHD_YES;
}

bool HostAllowed(MHD_Connection* c) {
  const auto& hosts = worker.config->hosts;
  if (hosts.empty())
    return true;
  const char* host = Header(c, MHD_HTTP_HEADER_HOST);
  if (!host)
    return false;
  for (const std::string& h : hosts)
    if (SameText(host, h))
      return true;
  return false;
}

bool IsJson(const char* type) {
  if (!type)
    return false;
  std::string_view t(type);
  t = Trim(t.substr(0, t.find(';')));
  return SameText(t, "application/json");
}

// What the headers show of their framing, counted over every header line.
struct HeaderShape {
  int content_length = 0, transfer_encoding = 0, host = 0;
  bool name_space = false;  // whitespace in a name, e.g. before the colon
  bool nul = false;         // a NUL byte in a name or value
  std::string_view encoding;
};

MHD_Result NoteShape(void* cls, MHD_ValueKind, const char* key, std::size_t key_size, const char* value,
                     std::size_t value_size) {
  auto* shape = static_cast<HeaderShape*>(cls);
  const std::string_view name(key, key_size);
  shape->nul = shape->nul || name.find('\0') != std::string_view::npos ||
               (value && std::string_view(value, value_size).find('\0') != std::string_view::npos);
  shape->name_space = shape->name_space || name.find_first_of(" \t") != std::string_view::npos;
  if (SameText(name, MHD_HTTP_HEADER_CONTENT_LENGTH))
    ++shape->content_length;
  if (SameText(name, MHD_HTTP_HEADER_HOST))
    ++shape->host;
  if (SameText(name, MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
    ++shape->transfer_encoding;
    shape->encoding = value ? std::string_view(value, value_size) : std::string_view();
  }
  return MHD_YES;
}

// Framing that a proxy in front and this server could read two ways, each
// harmless alone and a smuggled request together: refused and closed.
std::optional<HttpReply> CheckFraming(MHD_Connection* c) {
  HeaderShape shape;
  MHD_get_connection_values_n(c, MHD_HEADER_KIND, NoteShape, &shape);
  const char* why = shape.content_length > 1                               ? "Content-Length is given more than once"
                    : shape.content_length > 0 && shape.transfer_encoding > 0 ? "Content-Length is given with Transfer-Encoding"
                    : shape.transfer_encoding > 1                          ? "Transfer-Encoding is given more than once"
                    : shape.host > 1                                       ? "Host is given more than once"
                    : shape.name_space                                     ? "a header name holds whitespace"
                    : shape.nul                                            ? "a header holds a NUL byte"
                                                                           : nullptr;
  if (why)
    return ErrorReply(MHD_HTTP_BAD_REQUEST, why, true);
  if (shape.transfer_encoding > 0 && !SameText(Trim(shape.encoding), "chunked"))
    return ErrorReply(MHD_HTTP_NOT_IMPLEMENTED, "only the chunked Transfer-Encoding is accepted", true);
  return std::nullopt;
}

// Everything that can be judged from the request line and the headers.
std::optional<HttpReply> CheckHead(MHD_Connection* c, std::string_view url, std::string_view method, RequestState& r) {
  if (std::optional<HttpReply> bad = CheckFraming(c))
    return bad;
  const bool get = method == MHD_HTTP_METHOD_GET || method == MHD_HTTP_METHOD_HEAD;
  const char* allow = "GET, HEAD";
  if (url == "/api/list") {
    r.route = Route::kList;
  } else if (url == "/api/calc" || url == "/api/scan" || url == "/api/mirror" || url == "/api/filter" ||
             url == "/api/curve" || url == "/api/reflections") {
    r.route = url == "/api/calc"          ? Route::kCalc
              : url == "/api/scan"        ? Route::kScan
              : url == "/api/mirror"      ? Route::kMirror
              : url == "/api/curve"       ? Route::kCurve
              : url == "/api/reflections" ? Route::kReflections
                                          : Route::kFilter;
    allow = "POST";
  } else if ((r.asset = FindAsset(url)) == nullptr) {
    return ErrorReply(MHD_HTTP_NOT_FOUND, "no such resource");
  }
  const bool post_route = r.route != Route::kList && r.route != Route::kAsset;
  if (post_route ? method != MHD_HTTP_METHOD_POST : !get) {
    HttpReply e = ErrorReply(MHD_HTTP_METHOD_NOT_ALLOWED,
                             std::string(method.substr(0, 20)) + " is not allowed here; use " + allow);
    e.allow = allow;
    return e;
  }
  std::size_t header_bytes = 0;
  MHD_get_connection_values(c, MHD_HEADER_KIND, AddSize, &header_bytes);
  if (header_bytes > kMaxHeaders)
    return ErrorReply(MHD_HTTP_REQUEST_HEADER_FIELDS_TOO_LARGE, "the headers are too large", true);
  // A page elsewhere may reach a loopback server through a name of its own.
  if (!HostAllowed(c))
    return ErrorReply(MHD_HTTP_MISDIRECTED_REQUEST, "the Host header does not name this server", true);
  if (!post_route)
    return std::nullopt;
  if (const char* enc = Header(c, MHD_HTTP_HEADER_CONTENT_ENCODING); enc && !SameText(Trim(enc), "identity"))
    return ErrorReply(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "compressed bodies are not accepted", true);
  if (!IsJson(Header(c, MHD_HTTP_HEADER_CONTENT_TYPE)))
    return ErrorReply(MHD_HTTP_UNSUPPORTED_MEDIA_TYPE, "the body must be application/json", true);
  if (const char* len = Header(c, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(len, &end, 10);
    if (end == len || n > kMaxBody)
      return ErrorReply(MHD_HTTP_CONTENT_TOO_LARGE, "the body is larger than " + std::to_string(kMaxBody) + " bytes",
                        true);
  }
  return std::nullopt;
}

ConnectionState* StateOf(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
  return info ? static_cast<ConnectionState*>(info->socket_context) : nullptr;
}

// Whether the client closed its side of the connection: a request sent on
// a connection closed at once is not worth computing. (A client that only
// half-closes after its request is taken for gone as well.)
bool ClientGone(int fd) {
  if (fd < 0)
    return false;
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

int ConnectionFd(MHD_Connection* c) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD);
  return info ? info->connect_fd : -1;
}

// Ends a connection's place among the waiting; the lock is held.
void StopWaiting(ConnectionState& s) {
  if (s.waiting_rank != 0) {
    auto it = worker.waiting_by_address.find(s.address);
    if (it != worker.waiting_by_address.end() && --it->second <= 0)
      worker.waiting_by_address.erase(it);
  }
  s.waiting_rank = 0;
}

// A worker handed a waiting request computes it; until it shows so, it is
// given no second one.
constexpr std::int64_t kRequestHandedNs = 100'000'000;

// The idle worker to hand a connection to, -1 when there is none: for a
// connection with a request waiting, one that has not just been handed
// another; for an idle connection, preferably such a one, then the one
// with the fewest connections, counting those handed to it in this round.
int IdleWorker(const std::vector<int>& handed, bool with_request, std::int64_t now) {
  const WorkerConfig& c = *worker.config;
  int best = -1;
  bool best_given = false;
  for (int i = 0; i < c.workers; ++i) {
    const WorkerSlot& other = c.slots[i];
    if (i == c.index || !other.accepting || other.busy_since_ns != 0 || now - other.heartbeat_ns >= kAliveNs ||
        other.connections + handed[static_cast<std::size_t>(i)] >= worker.max_connections - 1)
      continue;
    const bool given = now - worker.request_handed_ns[static_cast<std::size_t>(i)] < kRequestHandedNs;
    if (given && with_request)
      continue;
    const auto load = [&](int w) { return c.slots[w].connections + handed[static_cast<std::size_t>(w)]; };
    if (best < 0 || given < best_given || (given == best_given && load(i) < load(best))) {
      best = i;
      best_given = given;
    }
  }
  return best;
}

// Run on the daemon's thread while it waits for a computation: each
// connection that waits between two requests, the daemon holding no byte of
// the next one, moves to an idle worker. The client keeps its connection,
// and a next request already sent (still in the socket) is answered there
// instead of after this computation; each idle worker takes one such
// request. A connection whose request the daemon has begun to read stays.
void HandOffIdleConnections() {
  const WorkerConfig& c = *worker.config;
  if (c.handoff.empty() || worker.ended_socket < 0)
    return;
  std::vector<int> handed(static_cast<std::size_t>(c.workers), 0);
  const std::int64_t now = SteadyNs();
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  for (ConnectionState* s : worker.connections) {
    if (!s->receiving || s->fd < 0 || !s->countable || ClientGone(s->fd))
      continue;
    // Unread bytes first: a byte that comes in between makes the sum differ.
    int unread = 0;
    if (ioctl(s->fd, FIONREAD, &unread) != 0 || unread < 0)
      continue;
    const std::optional<std::uint64_t> received = BytesReceived(s->fd);
    if (!received || *received != s->consumed + static_cast<std::uint64_t>(unread))
      continue;
    const int to = IdleWorker(handed, unread > 0, now);
    if (to < 0)
      continue;
    // Sent, the socket is the other worker's: this daemon must not read it
    // again, so the ended socket takes its place before the daemon looks.
    if (!SendConnection(c.handoff[static_cast<std::size_t>(to)].send, s->fd))
      continue;
    RetireDescriptor(s->fd, worker.ended_socket);
    ++handed[static_cast<std::size_t>(to)];
    if (unread > 0)
      worker.request_handed_ns[static_cast<std::size_t>(to)] = now;
    StopWaiting(*s);
    s->fd = -1;
    s->receiving = false;
  }
}

// Whether the request waiting in a socket is a scan, by its first bytes.
bool ScanWaits(int fd) {
  constexpr std::string_view kScan = "POST /api/scan ";
  char head[kScan.size()];
  return recv(fd, head, sizeof head, MSG_PEEK | MSG_DONTWAIT) == static_cast<ssize_t>(sizeof head) &&
         std::string_view(head, sizeof head) == kScan;
}

// Run by the main loop while the worker computes a long request: the
// connections whose next request, a scan, has arrived in their socket now
// wait, each with its place. Short requests (a burst of calcs) make nobody
// wait for long, and calcs and listings are never refused for their number.
void NoteWaiting() {
  constexpr std::int64_t kLongRequest = 100'000'000;
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  const std::int64_t now = SteadyNs();
  if (!worker.computing || now - worker.computing_since < kLongRequest)
    return;
  for (ConnectionState* s : worker.connections) {
    int pending = 0;
    if (s->waiting_rank != 0 || !s->receiving || s->fd < 0 || ioctl(s->fd, FIONREAD, &pending) != 0 ||
        pending == 0 || !ScanWaits(s->fd))
      continue;
    s->waiting_rank = ++worker.waiting_by_address[s->address];
  }
}

// A request that waited too long for its worker, or behind too many of its
// address's: refused at once rather than computed for a client that has
// probably given up, or at the cost of every other client.
std::optional<HttpReply> CheckWaited(MHD_Connection* c) {
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  ConnectionState* s = StateOf(c);
  if (!s)
    return std::nullopt;
  // How long ago the request's last bytes came in, by the kernel's count:
  // the time it waited, in the listening socket's backlog or in its own.
  tcp_info info{};
  socklen_t len = sizeof info;
  const double waited =
      s->fd >= 0 && getsockopt(s->fd, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 ? info.tcpi_last_data_recv / 1e3 : 0;
  const int rank = s->waiting_rank;
  StopWaiting(*s);
  const double limit = worker.config->options.request_timeout;
  if (rank > kMaxWaitingPerAddress)
    return ErrorReply(MHD_HTTP_TOO_MANY_REQUESTS,
                      "more than " + std::to_string(kMaxWaitingPerAddress) +
                          " scans from this address wait for this worker; try again",
                      true);
  if (waited > limit) {
    char what[96];
    std::snprintf(what, sizeof what, "the request waited longer than %g s for its worker; try again", limit);
    return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, what, true);
  }
  return std::nullopt;
}

HttpReply Answer(MHD_Connection* c, RequestState& r) {
  if (r.route == Route::kAsset) {
    HttpReply p;
    p.type = r.asset->type;
    p.etag = r.asset->etag;
    // A browser that holds this very file asks with its tag: no body again.
    if (const char* held = Header(c, MHD_HTTP_HEADER_IF_NONE_MATCH);
        held && (Trim(held) == "*" || std::string_view(held).find(p.etag) != std::string_view::npos)) {
      p.status = MHD_HTTP_NOT_MODIFIED;
      return p;
    }
    p.data = r.asset->data;
    p.size = r.asset->size;
    return p;
  }
  if (worker.wedged)
    return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, "this worker is being restarted; try again", true);
  DatabaseSnapshot before;
  if (!DatabasesUnchanged(worker.config->databases, before))
    return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, "database files changed; restart the server");
  if (r.route == Route::kScan && worker.reply_bytes > kMaxReplyBytes)
    return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE,
                      "this worker holds " + std::to_string(kMaxReplyBytes >> 20) +
                          " MB of answers its clients have not read; try again",
                      true);
  const int fd = ConnectionFd(c);
  if (ClientGone(fd))
    return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, "the client has gone", true);
  std::function<ApiReply()> run;
  if (r.route == Route::kList) {
    std::multimap<std::string, std::string> params;
    MHD_get_connection_values(c, MHD_GET_ARGUMENT_KIND, AddParam, &params);
    run = [params] { return ApiList(params); };
  } else if (r.route == Route::kCalc) {
    run = [body = std::move(r.body)] { return ApiCalc(body); };
  } else if (r.route == Route::kMirror) {
    run = [body = std::move(r.body)] { return ApiMirror(body); };
  } else if (r.route == Route::kFilter) {
    run = [body = std::move(r.body)] { return ApiFilter(body); };
  } else if (r.route == Route::kCurve) {
    run = [body = std::move(r.body)] { return ApiCurve(body); };
  } else if (r.route == Route::kReflections) {
    run = [body = std::move(r.body)] { return ApiReflections(body); };
  } else {
    // Between chunks of points: a client gone meanwhile ends the scan.
    run = [body = std::move(r.body), fd] { return ApiScan(body, [fd] { return ClientGone(fd); }); };
  }
  if (std::optional<HttpReply> a = Compute(std::move(run))) {
    // A file replaced or rewritten while the request computed: the library
    // read the new file from then on, so a scan's points would come from
    // two files.
    if (TakeDatabaseSnapshot(worker.config->databases) != before)
      return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, "database files changed during the request; try again");
    return std::move(*a);
  }
  // The library is stuck inside this process: answer, then let the
  // supervisor start a fresh worker.
  r.timed_out = true;
  worker.wedged_since = SteadyNs();
  worker.wedged = true;
  StopAccepting();
  char what[96];
  std::snprintf(what, sizeof what, "the request took longer than %g s and was stopped",
                worker.config->options.deadline);
  return ErrorReply(MHD_HTTP_SERVICE_UNAVAILABLE, what, true);
}

// An answer handed to the daemon until it is sent or its client has gone.
void FreeReply(void* cls) {
  const std::unique_ptr<std::string> body(static_cast<std::string*>(cls));
  worker.reply_bytes -= body->size();
  if (body->size() >= kLargeReply) {
    body->clear();
    body->shrink_to_fit();
    // A burst of large answers leaves the heap grown; give it back.
    malloc_trim(0);
  }
}

MHD_Result Queue(MHD_Connection* c, HttpReply r) {
  MHD_Response* res = nullptr;
  if (r.data) {
    res = MHD_create_response_from_buffer(r.size, const_cast<unsigned char*>(r.data), MHD_RESPMEM_PERSISTENT);
  } else {
    // Handed over without a copy; the daemon frees it once sent.
    auto body = std::make_unique<std::string>(std::move(r.body));
    const std::size_t size = body->size();
    res = MHD_create_response_from_buffer_with_free_callback_cls(size, body->data(), FreeReply, body.get());
    if (res) {
      worker.reply_bytes += size;
      body.release();
    }
  }
  if (!res)
    return MHD_NO;
  MHD_add_response_header(res, MHD_HTTP_HEADER_CONTENT_TYPE, r.type);
  MHD_add_response_header(res, MHD_HTTP_HEADER_CACHE_CONTROL, r.etag ? "no-cache" : "no-store");
  if (r.etag)
    MHD_add_response_header(res, MHD_HTTP_HEADER_ETAG, r.etag);
  MHD_add_response_header(res, "X-Content-Type-Options", "nosniff");
  MHD_add_response_header(res, "Referrer-Policy", "no-referrer");
  MHD_add_response_header(res, "Content-Security-Policy",
                          "default-src 'self'; img-src 'self' data:; frame-ancestors 'none'; "
                          "form-action 'self'");
  if (r.allow)
    MHD_add_response_header(res, MHD_HTTP_HEADER_ALLOW, r.allow);
  if (r.close)
    MHD_add_response_header(res, MHD_HTTP_HEADER_CONNECTION, "close");
  const MHD_Result ok = MHD_queue_response(c, static_cast<unsigned>(r.status), res);
  MHD_destroy_response(res);
  return ok;
}

void SetReceiving(MHD_Connection* c, bool receiving) {
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  if (ConnectionState* s = StateOf(c)) {
    s->receiving = receiving;
    if (receiving)
      s->ready_ns = SteadyNs();
  }
}

// The listing takes four parameters. libmicrohttpd 0.9.75 splits a query
// string into its connection memory after this check sees the request
// line; some 1,500 parameters outgrow that memory, and the daemon then
// answers nothing until the timeout. Counted here on the raw request line.
constexpr std::size_t kMaxParameters = 64;
// The context the request-line check hands over for such a request.
char many_parameters;

void* OnUri(void*, const char* uri, MHD_Connection*) {
  const char* query = uri ? std::strchr(uri, '?') : nullptr;
  std::size_t n = 0;
  for (const char* p = query; p && *p && n <= kMaxParameters; ++p)
    n += *p == '&' || *p == '?';
  if (n <= kMaxParameters)
    return nullptr;
  // The line lies in the daemon's own writable read buffer, where it ends
  // the texts it splits with NULs as well: an empty query string is left
  // for it to split, and the request is answered 414.
  const_cast<char*>(query)[1] = '\0';
  return &many_parameters;
}

MHD_Result OnRequest(void*, MHD_Connection* c, const char* url, const char* method, const char*, const char* upload,
                     std::size_t* upload_size, void** context) {
  const bool many = *context == &many_parameters;
  auto* r = many ? nullptr : static_cast<RequestState*>(*context);
  if (!r) {
    r = new RequestState;
    *context = r;
    ++worker.in_flight;
    if (many) {
      SetReceiving(c, false);
      return Queue(c, ErrorReply(MHD_HTTP_URI_TOO_LONG,
                                 "the query string has more than " + std::to_string(kMaxParameters) + " parameters",
                                 true));
    }
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE))
      r->header_bytes = info->header_size;
    // A chunked body's framing is not seen here.
    r->countable = Header(c, MHD_HTTP_HEADER_TRANSFER_ENCODING) == nullptr;
    std::optional<HttpReply> refused = CheckWaited(c);
    if (!refused)
      refused = CheckHead(c, url, method, *r);
    if (refused) {
      // What the daemon does with a body it was not asked to read is its own.
      r->countable = r->countable && Header(c, MHD_HTTP_HEADER_CONTENT_LENGTH) == nullptr;
      SetReceiving(c, false);
      return Queue(c, std::move(*refused));
    }
    return MHD_YES;
  }
  r->body_bytes += *upload_size;
  if (*upload_size != 0) {
    // A chunked body has no length up front: keep reading, keep nothing.
    if (r->body.size() + *upload_size > kMaxBody)
      r->too_large = true;
    else
      r->body.append(upload, *upload_size);
    *upload_size = 0;
    return MHD_YES;
  }
  SetReceiving(c, false);
  if (r->too_large)
    return Queue(c, ErrorReply(MHD_HTTP_CONTENT_TOO_LARGE,
                               "the body is larger than " + std::to_string(kMaxBody) + " bytes", true));
  return Queue(c, Answer(c, *r));
}

void OnCompleted(void*, MHD_Connection* c, void** context, MHD_RequestTerminationCode code) {
  auto* r = static_cast<RequestState*>(*context);
  if (!r || *context == &many_parameters)
    return;
  if (r->timed_out)
    worker.wedged_answered = true;
  {
    std::lock_guard<std::mutex> hold(worker.connections_lock);
    if (ConnectionState* s = StateOf(c)) {
      s->countable = s->countable && r->countable && code == MHD_REQUEST_TERMINATED_COMPLETED_OK;
      s->consumed += r->header_bytes + r->body_bytes;
    }
  }
  delete r;
  *context = nullptr;
  --worker.in_flight;
  SetReceiving(c, true);
}

void OnConnection(void*, MHD_Connection* c, void** socket_context, MHD_ConnectionNotificationCode code) {
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  if (code == MHD_CONNECTION_NOTIFY_STARTED) {
    auto* s = new ConnectionState;
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
      s->fd = info->connect_fd;
    s->ready_ns = SteadyNs();
    // Each reply is one write; without this a keep-alive client waits for
    // the delayed acknowledgement of the previous one.
    int yes = 1;
    if (s->fd >= 0)
      setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (const MHD_ConnectionInfo* info = MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
      const sockaddr* a = info->client_addr;
      if (a && a->sa_family == AF_INET)
        s->address.assign(reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in*>(a)->sin_addr), 4);
      else if (a && a->sa_family == AF_INET6)
        s->address.assign(reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr), 16);
    }
    worker.connections.insert(s);
    ++worker.config->slot->connections;
    *socket_context = s;
  } else if (auto* s = static_cast<ConnectionState*>(*socket_context)) {
    StopWaiting(*s);
    --worker.config->slot->connections;
    worker.connections.erase(s);
    delete s;
    *socket_context = nullptr;
  }
}

// Connections that took longer than the request timeout to deliver a whole
// request (trickled headers or body, or idle) are cut; the daemon then sees
// the end of the stream and closes them.
void CutSlowConnections() {
  const std::int64_t limit = Ns(worker.config->options.request_timeout);
  const std::int64_t now = SteadyNs();
  std::lock_guard<std::mutex> hold(worker.connections_lock);
  if (worker.computing)
    return;
  for (ConnectionState* s : worker.connections)
    if (s->receiving && s->fd >= 0 && now - s->ready_ns > limit) {
      shutdown(s->fd, SHUT_RDWR);
      s->receiving = false;
    }
}

}  // namespace

void RunWorker(const WorkerConfig& config) {
  worker.config = &config;
  // The supervisor may die without a word: the worker goes with it.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != config.supervisor)
    _exit(0);

  worker.ended_socket = MakeEndedSocket();
  worker.request_handed_ns.assign(static_cast<std::size_t>(config.workers), 0);
  std::thread(ComputeLoop).detach();
  const unsigned idle = IdleSeconds();
  // Room for the descriptors the process needs besides its connections.
  rlimit files{};
  unsigned max_connections = 4000;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
    max_connections = static_cast<unsigned>(std::clamp<rlim_t>(files.rlim_cur, 96, max_connections + 64) - 64);
  worker.max_connections = static_cast<int>(max_connections);
  worker.daemon = MHD_start_daemon(
      MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC | MHD_USE_NO_LISTEN_SOCKET, 0, nullptr, nullptr,
      OnRequest, nullptr, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
      MHD_OPTION_CONNECTION_LIMIT, max_connections, MHD_OPTION_CONNECTION_TIMEOUT, idle, MHD_OPTION_NOTIFY_COMPLETED,
      OnCompleted, nullptr, MHD_OPTION_NOTIFY_CONNECTION, OnConnection, nullptr, MHD_OPTION_URI_LOG_CALLBACK,
      OnUri, nullptr, MHD_OPTION_END);
  if (!worker.daemon) {
    std::fprintf(stderr, "zyt serve: a worker could not start its HTTP daemon\n");
    _exit(3);
  }
  std::thread(AcceptLoop).detach();

  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  const timespec tick{0, 50'000'000};
  for (;;) {
    config.slot->heartbeat_ns = SteadyNs();
    const int sig = sigtimedwait(&stop, nullptr, &tick);
    if (sig == SIGTERM || sig == SIGINT)
      break;
    if (getppid() != config.supervisor)
      _exit(0);
    CutSlowConnections();
    NoteWaiting();
    if (worker.wedged) {
      StopAccepting();
      // The client has its 503 (and so have the requests read after it), or
      // they have had a second for it.
      if ((worker.wedged_answered && worker.in_flight == 0) || SteadyNs() - worker.wedged_since > kSecond)
        _exit(3);
    }
  }
  // SIGTERM: no new connections; requests under way get a second.
  StopAccepting();
  const std::int64_t end = SteadyNs() + kSecond;
  while (worker.in_flight > 0 && SteadyNs() < end) {
    const timespec short_tick{0, 10'000'000};
    nanosleep(&short_tick, nullptr);
  }
  _exit(0);
}

}  // namespace zytcli
