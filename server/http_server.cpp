#include "http_server.h"

#include "attenuation.h"

#include <cstdio>

#include "exit_status.h"

#ifdef ZYT_HAVE_MHD
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "data_dir.h"
#include "http_api.h"
#include "http_worker.h"
#endif

namespace zytcli {

#ifndef ZYT_HAVE_MHD

int RunServe(const ServeOptions&) {
  std::fprintf(stderr, "zyt: this program was built without the web server (libmicrohttpd)\n");
  return kExitFailure;
}

#else

namespace {

namespace fs = std::filesystem;

constexpr int kBacklog = 1024;
constexpr int kMaxDefaultWorkers = 16;
// A worker that misses its deadline answers and ends by itself; past this
// margin the supervisor kills it.
constexpr double kKillMargin = 2.0;
// A worker whose main loop has not ticked for this long (it ticks every
// 50 ms) is stopped or starved: its connections would hang unnoticed.
constexpr std::int64_t kHeartbeatLimitNs = 3'000'000'000;

// A new private directory in the temporary directory, with the
// supervisor's own directory in it; empty when it cannot be made.
fs::path MakePrivateRoot(std::string& why) {
  std::error_code ec;
  const fs::path tmp = fs::temp_directory_path(ec);
  const fs::path parent = ec ? fs::path("/tmp") : tmp;
  std::string pattern = parent / "zyt-serve-XXXXXX";
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a private working directory in " + parent.string() + ": " + std::strerror(errno);
    return {};
  }
  const fs::path root = pattern;
  if (!fs::create_directory(root / "supervisor", ec)) {
    why = "cannot make a private working directory in " + root.string();
    fs::remove_all(root, ec);
    return {};
  }
  return root;
}

struct Listener {
  int fd = -1;
  int port = 0;
};

Listener Listen(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
    return {};
  Listener l;
  for (addrinfo* a = found; a && l.fd < 0; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0)
      continue;
    int yes = 1;
    // SO_REUSEADDR for a quick restart, but not SO_REUSEPORT, which would
    // let a second server share the port and take part of the requests.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (bind(fd, a->ai_addr, a->ai_addrlen) == 0 && listen(fd, kBacklog) == 0) {
      l.fd = fd;
    } else {
      close(fd);
    }
  }
  freeaddrinfo(found);
  if (l.fd < 0)
    return {};
  // Every worker polls the socket; the ones that lose the race must not block.
  fcntl(l.fd, F_SETFL, fcntl(l.fd, F_GETFL) | O_NONBLOCK);
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  getsockname(l.fd, reinterpret_cast<sockaddr*>(&addr), &len);
  l.port = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  return l;
}

bool AnyAddress(const std::string& host) { return host == "0.0.0.0" || host == "::"; }

// The Host header values a browser sends for this server: the address it
// listens on, or a name the operator allowed, with or without the port.
std::vector<std::string> AllowedHosts(const ServeOptions& o, int port) {
  if (AnyAddress(o.host))
    return {};
  std::vector<std::string> names = o.allow_host;
  names.push_back(o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host);
  std::vector<std::string> out;
  for (const std::string& n : names) {
    out.push_back(n);
    out.push_back(n + ":" + std::to_string(port));
  }
  return out;
}

// The libraries append file names to "ZYT" as given; the workers run in
// directories of their own, so a relative value must become absolute.
void AnchorDataVariable() {
  const char* env = std::getenv("ZYT");
  if (!env || !*env || env[0] == '/')
    return;
  std::error_code ec;
  const std::string abs = fs::current_path(ec).string() + "/" + env;
  if (!ec)
    setenv("ZYT", abs.c_str(), 1);
}

struct WorkerProcess {
  pid_t pid = 0;
  fs::path dir;
  std::int64_t started_ns = 0;
  std::int64_t restart_at_ns = 0;  // when a dead worker is due again
  int generation = 0;
};

class Supervisor {
 public:
  Supervisor(const ServeOptions& o, WorkerConfig base, fs::path root, WorkerSlot* slots, int n)
      : options_(o), base_(std::move(base)), root_(std::move(root)), slots_(slots), workers_(n) {}

  bool StartAll() {
    for (std::size_t i = 0; i < workers_.size(); ++i)
      if (!Start(i))
        return false;
    return true;
  }

  // Until SIGTERM, SIGINT, SIGHUP or SIGQUIT (true), or until no worker can
  // be started any more (false).
  bool Run(const sigset_t& signals) {
    const timespec tick{0, 50'000'000};
    for (;;) {
      const int sig = sigtimedwait(&signals, nullptr, &tick);
      if (sig == SIGTERM || sig == SIGINT || sig == SIGHUP || sig == SIGQUIT)
        return true;
      Reap(false);
      const std::int64_t now = SteadyNs();
      for (std::size_t i = 0; i < workers_.size(); ++i) {
        WorkerProcess& w = workers_[i];
        if (w.pid == 0 && now >= w.restart_at_ns)
          Start(i);
        if (lost_)
          return false;
        if (w.pid == 0)
          continue;
        const std::int64_t busy = slots_[i].busy_since_ns;
        if (busy != 0 && now - busy > static_cast<std::int64_t>((options_.deadline + kKillMargin) * 1e9)) {
          kill(w.pid, SIGKILL);
        } else if (now - std::max(slots_[i].heartbeat_ns.load(), w.started_ns) > kHeartbeatLimitNs) {
          std::fprintf(stderr, "zyt serve: worker %zu does not answer its heartbeat; replacing it\n", i);
          kill(w.pid, SIGKILL);
          w.started_ns = now;  // one report, until it is reaped
        }
      }
    }
  }

  // SIGTERM to every worker, which gives its requests a second; SIGKILL
  // for any still there a quarter of a second later.
  void Stop() {
    for (const WorkerProcess& w : workers_)
      if (w.pid)
        kill(w.pid, SIGTERM);
    const std::int64_t end = SteadyNs() + 1'250'000'000;
    while (Running() && SteadyNs() < end) {
      Reap(true);
      const timespec t{0, 10'000'000};
      nanosleep(&t, nullptr);
    }
    for (const WorkerProcess& w : workers_)
      if (w.pid)
        kill(w.pid, SIGKILL);
    while (Running())
      Reap(true, true);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  bool Running() const {
    return std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return w.pid != 0; });
  }

  bool Start(std::size_t i) {
    WorkerProcess& w = workers_[i];
    std::error_code ec;
    w.dir = root_ / ("worker" + std::to_string(i) + "-" + std::to_string(++w.generation));
    if (!fs::create_directory(w.dir, ec) && !fs::is_directory(root_)) {
      // A cleaner of temporary files took the private directory: a new one.
      std::string why;
      const fs::path fresh = MakePrivateRoot(why);
      if (fresh.empty()) {
        std::fprintf(stderr, "zyt serve: the private directory %s is gone and %s\n", root_.c_str(), why.c_str());
        lost_ = true;
        return false;
      }
      std::fprintf(stderr, "zyt serve: the private directory %s is gone; the workers now work in %s\n",
                   root_.c_str(), fresh.c_str());
      root_ = fresh;
      if (chdir((root_ / "supervisor").c_str()) != 0) {
        lost_ = true;
        return false;
      }
      w.dir = root_ / ("worker" + std::to_string(i) + "-" + std::to_string(w.generation));
    }
    if (!fs::is_directory(w.dir) && !fs::create_directory(w.dir, ec)) {
      std::fprintf(stderr, "zyt serve: cannot make a working directory for a worker in %s: %s\n", root_.c_str(),
                   ec.message().c_str());
      w.restart_at_ns = SteadyNs() + 1'000'000'000;
      return false;
    }
    slots_[i].busy_since_ns = 0;
    slots_[i].heartbeat_ns = 0;
    slots_[i].connections = 0;
    slots_[i].accepting = false;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
      std::fprintf(stderr, "zyt serve: cannot start a worker: %s\n", std::strerror(errno));
      fs::remove_all(w.dir, ec);
      w.restart_at_ns = SteadyNs() + 1'000'000'000;
      return false;
    }
    if (pid == 0) {
      if (chdir(w.dir.c_str()) != 0)
        _exit(3);
      WorkerConfig c = base_;
      c.slot = &slots_[i];
      c.slots = slots_;
      c.workers = static_cast<int>(workers_.size());
      c.index = static_cast<int>(i);
      RunWorker(c);
    }
    w.pid = pid;
    w.started_ns = SteadyNs();
    return true;
  }

  void Reap(bool stopping, bool block = false) {
    for (;;) {
      int status = 0;
      const pid_t pid = waitpid(-1, &status, block ? 0 : WNOHANG);
      if (pid <= 0)
        return;
      for (std::size_t i = 0; i < workers_.size(); ++i) {
        WorkerProcess& w = workers_[i];
        if (w.pid != pid)
          continue;
        w.pid = 0;
        // Gone: it takes no connections, and holds none.
        slots_[i].accepting = false;
        slots_[i].connections = 0;
        slots_[i].busy_since_ns = 0;
        std::error_code ec;
        fs::remove_all(w.dir, ec);
        if (stopping)
          break;
        if (WIFSIGNALED(status))
          std::fprintf(stderr, "zyt serve: worker %zu ended by signal %d; starting another\n", i, WTERMSIG(status));
        else
          std::fprintf(stderr, "zyt serve: worker %zu ended with status %d; starting another\n", i,
                       WEXITSTATUS(status));
        // A worker that dies at once is not restarted in a tight loop.
        const std::int64_t now = SteadyNs();
        w.restart_at_ns = now - w.started_ns < 1'000'000'000 ? now + 500'000'000 : now;
      }
      if (block)
        return;
    }
  }

  ServeOptions options_;
  WorkerConfig base_;
  fs::path root_;
  WorkerSlot* slots_;
  std::vector<WorkerProcess> workers_;
  bool lost_ = false;  // the private directory is gone and cannot be made again
};

int DefaultWorkers() {
  const unsigned n = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(n), 1, kMaxDefaultWorkers);
}

}  // namespace

int RunServe(const ServeOptions& o) {
  // SIGINT, SIGTERM, SIGHUP, SIGQUIT (a graceful stop, each) and SIGCHLD are
  // taken by sigtimedwait; the workers inherit the mask. A client that hangs
  // up, a full disk quota for the error files, or a stray SIGUSR1, SIGUSR2
  // or SIGALRM must not end a process.
  sigset_t signals;
  sigemptyset(&signals);
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD})
    sigaddset(&signals, sig);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  for (int sig : {SIGPIPE, SIGXFSZ, SIGUSR1, SIGUSR2, SIGALRM})
    signal(sig, SIG_IGN);

  AnchorDataVariable();
  // Idle and slow connections each hold a descriptor until their timeout.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // Each process keeps its error files in a directory of its own, always
  // writable and never shared with the user's.
  std::error_code ec;
  std::string why;
  const fs::path root = MakePrivateRoot(why);
  if (root.empty()) {
    std::fprintf(stderr, "zyt: %s\n", why.c_str());
    return kExitFailure;
  }
  if (chdir((root / "supervisor").c_str()) != 0) {
    std::fprintf(stderr, "zyt: cannot enter a private working directory in %s\n", root.c_str());
    fs::remove_all(root, ec);
    return kExitFailure;
  }
  auto give_up = [&](const char* what) {
    if (what)
      std::fprintf(stderr, "%s\n", what);
    fs::remove_all(root, ec);
    return kExitFailure;
  };

  // The database files are found now, and must stay as found.
  const std::vector<std::string> problem = CheckDatabases();
  if (!problem.empty()) {
    for (const auto& l : problem)
      std::fprintf(stderr, "%s\n", l.c_str());
    return give_up("zyt: the database files were not found or do not work");
  }
  // The attenuation table is read here, once: every worker has it from its
  // start instead of reading it within a client's deadline.
  if (std::string error; !HostAttenuationTable(error))
    std::fprintf(stderr, "zyt serve: warning: %s; attenuation lengths and filters are not available\n",
                 error.c_str());

  const Listener l = Listen(o.host, o.port);
  if (l.fd < 0) {
    std::fprintf(stderr, "zyt: cannot listen on %s port %d\n", o.host.c_str(), o.port);
    return give_up(nullptr);
  }

  WorkerConfig base;
  base.listen_fd = l.fd;
  base.options = o;
  base.hosts = AllowedHosts(o, l.port);
  base.databases = TakeDatabaseIdentity(DatabaseDir());
  base.supervisor = getpid();
  const int n = o.workers > 0 ? o.workers : DefaultWorkers();
  void* shared = mmap(nullptr, sizeof(WorkerSlot) * static_cast<std::size_t>(n), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED)
    return give_up("zyt: cannot share memory with the workers");
  auto* slots = new (shared) WorkerSlot[static_cast<std::size_t>(n)];
  // A computing worker hands its idle connections to the others; without
  // the channels they wait for it, as they would anyway.
  base.handoff.resize(static_cast<std::size_t>(n));
  for (HandoffChannel& h : base.handoff)
    if (!MakeHandoffChannel(h)) {
      base.handoff.clear();
      break;
    }

  Supervisor s(o, base, root, slots, n);
  if (!s.StartAll()) {
    s.Stop();
    return give_up("zyt: the workers could not be started");
  }
  const bool ipv6 = o.host.find(':') != std::string::npos;
  std::printf("zyt serve: http://%s%s%s:%d/\n", ipv6 ? "[" : "", o.host.c_str(), ipv6 ? "]" : "", l.port);
  std::fflush(stdout);
  const bool stopped = s.Run(signals);
  close(l.fd);
  s.Stop();
  munmap(shared, sizeof(WorkerSlot) * static_cast<std::size_t>(n));
  return stopped ? 0 : kExitFailure;
}

#endif

}  // namespace zytcli
