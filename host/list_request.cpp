#include "list_request.h"

#include <cctype>
#include <fstream>
#include <numeric>

#include "names.h"
#include "report.h"
#include "symmetry.h"
#include "zyt.h"
#include "zyt_call.h"

namespace zytcli {

namespace {

// The widest name any file has is 20; the library accepts up to 32.
constexpr int kNameLen = ZYT_NAME_LEN;
constexpr int kFirstCapacity = 256;
constexpr int kMaxCapacity = 1 << 20;

// The lister has no message lines: it leaves its messages in the error file
// of the current directory, each group behind "==> " header lines.
std::vector<std::string> ErrorFileMessages() {
  std::ifstream in("Zyt_list.err");
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.rfind("==> ", 0) == 0)
      continue;
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

}  // namespace

ListResult ListNames(const std::string& file, int xkey, int fkey, int ckey) {
  ListResult r;
  std::string db = file;
  int capacity = kFirstCapacity;
  while (true) {
    std::vector<char> names(static_cast<std::size_t>(capacity) * kNameLen, ' ');
    int max = capacity, count = 0;
    r.ierr = 0;
    ZYT_LIST(db.data(), static_cast<int>(db.size()), &xkey, &fkey, &ckey, names.data(), kNameLen, &max, &count,
             &r.ierr);
    // Too many for the buffer: the count says only "more", so grow and retry.
    if (r.ierr == ZYT_LIST_ERR_TOO_MANY && count > capacity && capacity < kMaxCapacity) {
      capacity *= 4;
      continue;
    }
    if (r.ierr != 0) {
      r.messages = ErrorFileMessages();
      return r;
    }
    for (int i = 0; i < count && i < capacity; ++i)
      r.names.push_back(GetText(names.data() + static_cast<std::ptrdiff_t>(i) * kNameLen, kNameLen));
    return r;
  }
}

namespace {

// Any wavelength will do: the entry's own data do not depend on it.
constexpr float kDescribeWave = 1.0f;

std::string ReducedFormula(const ZytCall& c) {
  int g = 0;
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i)
    g = std::gcd(g, c.atoms[static_cast<std::size_t>(i)]);
  std::string f;
  for (int i = 0; i < c.ncomp && i < kMaxComp; ++i) {
    const int n = c.atoms[static_cast<std::size_t>(i)];
    std::string e = ElemName(c, i);
    // Element names are stored in capitals in some entries: "SI" reads "Si".
    for (std::size_t k = 1; k < e.size(); ++k)
      e[k] = static_cast<char>(std::tolower(static_cast<unsigned char>(e[k])));
    f += e;
    if (g > 0 && n / g != 1)
      f += std::to_string(n / g);
  }
  return f;
}

}  // namespace

std::vector<CoordEntry> DescribeCoord(const std::vector<std::string>& codes) {
  std::vector<CoordEntry> out;
  for (const auto& code : codes) {
    CoordEntry e;
    e.code = code;
    e.names = NamesOf(code, Aliases());
    ZytCall c;
    PutText(c.code, code);
    c.wave = kDescribeWave;
    Invoke(c);
    e.ierr = c.ierr;
    if (c.ierr == 0) {
      e.formula = ReducedFormula(c);
      e.symmetry = c.symmetry;
      e.a = c.lattice[0];
      e.c = c.lattice[2];
      e.density = c.rho;
    }
    out.push_back(e);
  }
  return out;
}

nlohmann::json CoordListJson(const std::vector<CoordEntry>& entries) {
  nlohmann::json j = nlohmann::json::array();
  for (const auto& e : entries) {
    const bool ok = e.ierr == 0;
    const bool amorphous = e.symmetry == kAmorphous;
    j.push_back({{"code", e.code},
                 {"ierr", e.ierr},
                 {"formula", ok ? nlohmann::json(e.formula) : nlohmann::json(nullptr)},
                 {"symmetry", ok ? nlohmann::json(e.symmetry) : nlohmann::json(nullptr)},
                 {"symmetry_name", ok ? nlohmann::json(SymmetryName(e.symmetry)) : nlohmann::json(nullptr)},
                 {"crystal_system", ok ? nlohmann::json(CrystalSystem(e.symmetry)) : nlohmann::json(nullptr)},
                 {"a", ok && !amorphous ? FloatJson(e.a) : nlohmann::json(nullptr)},
                 {"c", ok && !amorphous ? FloatJson(e.c) : nlohmann::json(nullptr)},
                 {"density", ok ? FloatJson(e.density) : nlohmann::json(nullptr)},
                 {"names", e.names}});
  }
  return j;
}

nlohmann::json ListJson(const std::string& file, const ListResult& r) {
  nlohmann::json j = {{"version", ZYT_VERSION_STRING},
                      {"file", file},
                      {"ierr", r.ierr},
                      {"names", r.names},
                      {"messages", r.messages}};
  // The materials' listing carries the names of their symmetry codes, so the page need not restate them.
  if (file == "coord") {
    j["symmetry_names"] = SymmetryNames();
    j["crystal_systems"] = CrystalSystems();
  }
  return j;
}

}  // namespace zytcli
