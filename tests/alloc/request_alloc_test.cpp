// After the first request of a process, which builds the database indexes,
// a request takes nothing from the heap: every allocation of the process is
// counted (malloc and its relatives, and operator new, which goes through
// them) while a request runs. Under the sanitizers, which own malloc, only
// operator new is counted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "zyt.h"
#include "zyt_request.h"

namespace {
bool g_counting = false;
long g_allocations = 0;
inline void Count() {
  if (g_counting)
    ++g_allocations;
}
}  // namespace

#ifdef ZYT_COUNT_MALLOC
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
  Count();
  return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t m) {
  Count();
  return __libc_calloc(n, m);
}
void* realloc(void* p, std::size_t n) {
  Count();
  return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t a, std::size_t n) {
  Count();
  return __libc_memalign(a, n);
}
void* memalign(std::size_t a, std::size_t n) {
  Count();
  return __libc_memalign(a, n);
}
int posix_memalign(void** out, std::size_t a, std::size_t n) {
  Count();
  void* p = __libc_memalign(a, n);
  if (!p)
    return ENOMEM;
  *out = p;
  return 0;
}
void free(void* p) { __libc_free(p); }
}
#else
void* operator new(std::size_t n) {
  Count();
  if (void* p = std::malloc(n ? n : 1))
    return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

// A request with one reflection whose call() counts what it allocates.
struct Request : zyt_test::ZytRequest {
  Request(const char* material, const char* lineName, int h, int k, int l)
      : ZytRequest(material, lineName) {
    reflections({{h, k, l}});
  }
  // Runs the request and returns the allocations it made.
  long call() {
    g_allocations = 0;
    g_counting = true;
    ZytRequest::call();
    g_counting = false;
    return g_allocations;
  }
};

// The library keeps parsed entries only of files modified at least two
// seconds before; a build may just have copied the databases here. Waits
// until they have settled, so that repeated requests run with entries kept.
void WaitUntilDatabasesSettle() {
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0)
    return;
  std::string dir(self, static_cast<std::size_t>(n));
  dir.erase(dir.find_last_of('/') + 1);
  for (const char* name : {"coord.zyt", "atom.zyt", "wave.zyt"}) {
    struct stat st;
    if (stat((dir + name).c_str(), &st) != 0)
      continue;
    for (;;) {
      struct timespec now;
      clock_gettime(CLOCK_REALTIME, &now);
      if (now.tv_sec - st.st_mtim.tv_sec > 2)
        break;
      usleep(100000);
    }
  }
}

class RequestAllocation : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WaitUntilDatabasesSettle();
    // The first request of the process builds the indexes and finds the
    // database directory.
    // That it allocates shows that the counting sees the library.
    Request first("Si", "Cu-Ka1", 4, 0, 0);
    EXPECT_GT(first.call(), 0);
    ASSERT_EQ(first.ierr, 0) << first.message();
  }
};

TEST_F(RequestAllocation, NewMaterialRequests) {
  struct Case {
    const char* code;
    const char* line;
    float wave, rho;
    int h, k, l;
  };
  const Case cases[] = {
      {"Si", "Cu-Ka1", 0, 0, 4, 0, 0},       // structure, line name
      {"Si", "", 1.0f, 0, 2, 2, 0},          // own wavelength
      {"KTP", "Mo-Ka1", 0, 0, 2, 0, 0},      // most components and positions
      {"GaAs", "Cu-Ka1", 0, 0, 1, 1, 1},
      {"Ge", "", 1.54f, 0, 3, 3, 3},         // element name as code
      {"SiO2", "Cu-Ka1", 0, 2.2f, 0, 0, 0},  // formula with density
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Request r(c.code, c.line, c.h, c.k, c.l);
    r.wave = c.wave;
    r.rho = c.rho;
    if (c.h == 0 && c.k == 0 && c.l == 0)
      r.nReflex = 0;
    const Request fresh = r;
    EXPECT_EQ(r.call(), 0);
    EXPECT_EQ(r.ierr, 0) << r.message();
    // Again, with the entries of the first kept.
    r = fresh;
    EXPECT_EQ(r.call(), 0);
    EXPECT_EQ(r.ierr, 0) << r.message();
  }
}

TEST_F(RequestAllocation, ScanAndRepeatedRequests) {
  Request r("Si", "Cu-Ka1", 4, 0, 0);
  ASSERT_EQ(r.call(), 0);
  ASSERT_EQ(r.ierr, 0) << r.message();
  std::memset(r.line, ' ', sizeof r.line);
  for (int i = 0; i < 20; ++i) {
    r.mode = 3;
    r.wave = 12.3981f / (8.0f + 0.1f * static_cast<float>(i));
    EXPECT_EQ(r.call(), 0) << "mode 3, point " << i;
    r.mode = 5;
    EXPECT_EQ(r.call(), 0) << "mode 5, point " << i;
  }
  EXPECT_EQ(r.ierr, 0) << r.message();

  Request ten("Si", "Cu-Ka1", 1, 1, 1);
  const int hkl[10][3] = {{1, 1, 1}, {2, 2, 0}, {3, 1, 1}, {4, 0, 0}, {3, 3, 1},
                          {4, 2, 2}, {3, 3, 3}, {4, 4, 0}, {5, 3, 1}, {6, 2, 0}};
  ten.reflections(hkl);
  EXPECT_EQ(ten.call(), 0);
  EXPECT_EQ(ten.ierr, 0) << ten.message();
}

// Requests that fail in the databases or in the input report through the
// message lines only. The formatter parses a message template once per
// process and keeps it, so the first refusal of a kind may allocate; the
// same refusal again takes nothing from the heap.
TEST_F(RequestAllocation, RefusedRequests) {
  struct Case {
    const char* code;
    const char* line;
  };
  for (const Case& c : {Case{"NoSuchMaterial", "Cu-Ka1"}, Case{"Si", "No-Ln"}, Case{"Si", ""}}) {
    SCOPED_TRACE(c.code + std::string(" ") + c.line);
    Request first(c.code, c.line, 4, 0, 0);
    first.call();
    Request again(c.code, c.line, 4, 0, 0);
    EXPECT_EQ(again.call(), 0);
    EXPECT_NE(again.ierr, 0);
    EXPECT_EQ(again.message(), first.message());
  }
}

}  // namespace
