/*
 * Checks the options, computes the first point before opening the output, then loops over the
 * points and writes one CSV row for each. The finished ZytCall of a point is kept and handed to
 * the computation of the next, so the points must be taken in order. Rows go to standard output or
 * into an AtomicFile, which takes the target's name only at the Commit() after the loop, so a
 * return from inside the loop leaves the target untouched. Equal warnings are shown once and
 * otherwise counted.
 */
#include "scan.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <set>

#include "atomic_file.h"
#include "derived.h"
#include "dynamical.h"
#include "energy.h"
#include "list_request.h"
#include "messages.h"
#include "report.h"
#include "scan_series.h"

namespace zytcli {

namespace {

constexpr int kMaxPoints = 1000000;

// Progress on stderr, only for a person watching a run of over a second.
class Progress {
 public:
  explicit Progress(int total) : total_(total), tty_(isatty(STDERR_FILENO) != 0) {}
  // The widest bar is 58 columns: 40 cells, two brackets, a blank and "1000000/1000000" at
  // kMaxPoints. Blanking 60 therefore wipes it whole; a longer count or a wider bar needs a larger
  // number here.
  ~Progress() {
    if (shown_)
      std::fprintf(stderr, "\r%*s\r", 60, "");
  }
  void Update(int done) {
    if (!tty_)
      return;
    const auto now = Clock::now();
    // Silent for the first second, then redrawn at most ten times a second, so that quick points
    // do not spend their time on the terminal.
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
      return;
    last_ = now;
    shown_ = true;
    constexpr int kWidth = 40;
    // Widened before the multiplication so that done * kWidth cannot overflow an int. With 25 of
    // 100 points done, 25 * 40 / 100 fills 10 cells. The division needs total_ > 0, which
    // RunScan's check of --points ensures.
    const int fill = static_cast<int>(static_cast<long long>(done) * kWidth / total_);
    std::fprintf(stderr, "\r[%s%s] %d/%d", std::string(static_cast<std::size_t>(fill), '#').c_str(),
                 std::string(static_cast<std::size_t>(kWidth - fill), ' ').c_str(), done, total_);
    std::fflush(stderr);
  }

 private:
  using Clock = std::chrono::steady_clock;
  int total_;
  bool tty_;
  bool shown_ = false;
  Clock::time_point start_ = Clock::now();
  // Initialised from start_, so it must stay declared after it: members are initialised in the
  // order of their declaration.
  Clock::time_point last_ = start_;
};

// Without a precision, to_chars picks the shortest digits that read back as the same double, and
// it ignores the locale, so the decimal sign cannot turn into a comma and split a CSV cell.
std::string ShortestText(double v) {
  char buf[64];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : std::string("nan");
}

std::string Label(const std::string& name, const Miller& m, int symmetry) {
  return name + "_" + HklText(m, symmetry, "_");
}

}  // namespace

int RunScan(const ScanOptions& o) {
  // One bound is enough to select an axis. A lone --from thus passes the either-or test, which
  // refuses both axes or neither, and is caught by the test for pairs after it.
  const bool by_energy = o.from || o.to;
  const bool by_wave = o.wave_from || o.wave_to;
  if (by_energy == by_wave)
    throw UsageError("give either --from and --to (keV) or --wave-from and --wave-to (Angstrom)");
  const auto lo = by_energy ? o.from : o.wave_from;
  const auto hi = by_energy ? o.to : o.wave_to;
  if (!lo || !hi)
    throw UsageError(by_energy ? "--from and --to go together" : "--wave-from and --wave-to go together");
  try {
    CheckScanRange(by_energy, *lo, *hi);
  } catch (const InputError& e) {
    throw FromInput(e);
  }
  if (o.points < 1 || o.points > kMaxPoints)
    throw UsageError("--points must lie in 1.." + std::to_string(kMaxPoints));

  ZytCall first;
  ApplyMaterial(o.material, first);

  // The first point before the output is touched: a scan that cannot start
  // leaves an existing file as it was.
  std::string note;
  // The names are passed as a function, so the list is fetched only if ComputeFirstPoint calls it.
  std::optional<ScanPoint> pending = ComputeFirstPoint(
      first, ScanAbscissa(*lo, *hi, o.points, 0), by_energy,
      [](const std::string& file) { return ListNames(file, 0, 0, 0).names; }, note);
  if (!note.empty())
    std::fprintf(stderr, "zyt: note: %s\n", note.c_str());
  if (pending->ierr != 0) {
    PrintFailure(pending->ierr, pending->failure, "scan " + pending->where);
    return kExitFailure;
  }

  // Stays empty when the output is "-". Otherwise its destructor removes the temporary file on an
  // early return, while rows already sent to standard output cannot be taken back.
  std::optional<AtomicFile> file;
  std::ostream* out = &std::cout;
  if (o.out != "-") {
    file.emplace(o.out);
    if (!file->ok()) {
      std::fprintf(stderr, "zyt: %s\n", file->error().c_str());
      return kExitFailure;
    }
    out = &file->stream();
  }

  Progress progress(o.points);
  // Keyed by the complete message, all its lines together; a warning that differs in one character
  // is shown again.
  std::set<std::vector<std::string>> warned;
  int repeated = 0;
  bool band_warned = false;
  // Still empty at i = 0, but that round uses `pending`, so ComputeScanPoint first sees it after
  // it has been filled from point 0.
  ZytCall prev;
  for (int i = 0; i < o.points; ++i) {
    const double x = ScanAbscissa(*lo, *hi, o.points, i);
    const ScanPoint p = pending ? std::move(*pending) : ComputeScanPoint(prev, i, x, by_energy);
    // Moving out of an optional does not empty it. Without the reset, the second round would take
    // the moved-from point again instead of computing its own.
    pending.reset();
    if (p.ierr != 0) {
      PrintFailure(p.ierr, p.failure, "scan " + p.where);
      return kExitFailure;  // the temporary file goes with `file`
    }
    for (const auto& m : p.warnings) {
      if (warned.insert(m).second)
        PrintWarning(m, p.where);
      else
        ++repeated;
    }

    const ZytCall& c = p.call;
    // The header waits for the first result because its reflection labels come from the indices
    // and the symmetry in the computed call.
    if (i == 0) {
      for (const char* name : kScanPointColumns)
        *out << (name == kScanPointColumns[0] ? "" : ",") << name;
      for (const auto& m : c.hkl)
        for (const char* name : kScanReflexColumns)
          *out << ',' << Label(name, m, c.symmetry);
      *out << '\n';
    }
    const ZeroOrder z = DeriveZeroOrder(c);
    const double kev = by_energy ? x : z.energy;
    // Shown once per scan, at the first point that has such a warning. It does not pass through
    // `warned`, so later points outside the band do not add to `repeated`.
    if (!band_warned && BandWarning(kev)) {
      band_warned = true;
      std::fprintf(stderr, "zyt: warning %s: %s\n", p.where.c_str(), BandWarning(kev)->c_str());
    }
    // The energies asked for, not the float round trip of their wavelength;
    // delta and beta are halves of floats, so exact as floats too.
    *out << ShortestText(kev) << ',' << FloatText(c.wave) << ',' << FloatText(c.xr0) << ',' << FloatText(c.xi0) << ','
         << FloatText(static_cast<float>(z.delta)) << ',' << FloatText(static_cast<float>(z.beta)) << ','
         << FloatText(c.edge_e) << ',' << GetText(c.edge_elem);
    for (const auto& r : p.reflex) {
      // An absent reflection still takes seven empty cells, one for each value written below for a
      // present one, or the columns after it would shift. Change the two together with
      // kScanReflexColumns.
      if (!r) {
        *out << ",,,,,,,";
        continue;
      }
      for (float v : {r->qb, r->xrh, PhaseOverPi(r->xrh_phase), r->xid, PhaseOverPi(r->xid_phase), r->xiq,
                      PhaseOverPi(r->xiq_phase)})
        *out << ',' << FloatText(v);
    }
    *out << '\n';
    // A failed stream stays failed, so Commit() or the check after the flush still sees the error
    // after the loop is left.
    if (!*out)
      break;  // a full disk: stop at once, reported below
    prev = c;
    progress.Update(i + 1);
  }
  if (file) {
    if (!file->Commit()) {
      std::fprintf(stderr, "zyt: %s\n", file->error().c_str());
      return kExitFailure;
    }
  } else {
    // Rows may still sit in the buffer; only after the flush does the stream's state tell whether
    // they could be written.
    out->flush();
    if (!*out) {
      std::fprintf(stderr, "zyt: cannot write the output: %s\n", std::strerror(errno));
      return kExitFailure;
    }
  }
  if (repeated > 0)
    std::fprintf(stderr, "zyt: %d more warnings repeated those shown above\n", repeated);
  return 0;
}

}  // namespace zytcli
