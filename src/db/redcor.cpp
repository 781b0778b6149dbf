// The material of a calculation: a structure of coord.zyt, an element of
// atom.zyt, or a chemical formula with its density.
#include "core/error_codes.h"
#include "core/state.h"
#include "db/db.h"
#include "db/db_file.h"
#include "serve/message.h"
#include "serve/strings.h"

namespace zyt {

namespace {

Text<4>* ElemNames() {
  static_assert(sizeof(CalcState::Elem) == 4 * kMaxComp, "element names must be contiguous");
  return State().Elem.data();
}

// Parses the code as a formula into the components.
int ParseFormula(std::span<char> code) {
  auto& s = State();
  int n = 0, err = kOk;
  ChiParse(code, kMaxComp, n, ElemNames()[0].data(), 4, s.nAtoms.data(), err);
  s.nComp = n;
  return err;
}

// Reads the entry of the structure found at header line `header` of
// coord.zyt: from the file, each line's numbers copied into `rec` as they
// are taken, or, when `kept`, from the record of an earlier read of the same
// file. The checks and what reaches the state are the same either way.
class StructureReader {
 public:
  StructureReader(const DbFileName& file, std::span<char> code, float& rho, int& error, StructureRecord& rec,
                  bool kept)
      : file_(file), codeText_(code), rho_(rho), error_(error), rec_(rec), kept_(kept) {}

  // True when the entry was read without a failure.
  bool read(int header);
  bool keepable(const IndexSource& source) const { return KeepableRead(reader_, source); }

 private:
  bool fail(std::string_view tmpl, std::initializer_list<FmtArg> rest, int code = kErrDatabase);
  // Reads the next data line; false (with the message) at the end or on an error.
  bool next();
  bool numbers(std::span<char> text, float* values, int count);
  // The lines of the entry, each from the file or the record.
  bool head(std::array<float, 3>& v);
  bool lattice_line(int& fields);
  bool lattice_numbers(std::array<float, 7>& v);
  bool component_line(StructureRecord::Component& c);
  bool count_line();
  bool count_numbers(StructureRecord::Component& c);
  bool position(StructureRecord::Component& c, std::size_t j);

  const DbFileName& file_;
  // The trimmed code, measured anew since the formula parser rewrites it.
  std::string_view code() const { return Trimmed(std::string_view(codeText_.data(), codeText_.size())); }

  std::span<char> codeText_;
  float& rho_;
  int& error_;
  StructureRecord& rec_;
  bool kept_;
  bool failed_ = false;
  DbReader reader_;
};

bool StructureReader::fail(std::string_view tmpl, std::initializer_list<FmtArg> rest, int code) {
  FmtArg args[4] = {file_.path(), 0, 0, 0};
  std::size_t n = 1;
  for (const FmtArg& a : rest)
    if (n < 4)
      args[n++] = a;
  WriteDbMessage(tmpl, std::span<const FmtArg>(args, n));
  error_ = code;
  failed_ = true;
  return false;
}

constexpr std::string_view kReadError = "('\"',A,'\"',/,/,' - read error',' at structure <',A,'>')";
constexpr std::string_view kIncomplete = "('\"',A,'\"',/,/,A,' - uncomplete data',' for the structure')";

bool StructureReader::next() {
  TextFile::Read r = reader_.next_data();
  if (r == TextFile::Read::Ok)
    return true;
  if (r == TextFile::Read::End)
    return fail(kIncomplete, {code()});
  return fail(kReadError, {code()});
}

bool StructureReader::numbers(std::span<char> text, float* values, int count) {
  int err = 0;
  Rdreal(values, count, text, err);
  return err == 0 || fail(kReadError, {code()});
}

bool StructureReader::head(std::array<float, 3>& v) {
  if (!kept_ && (!next() || !numbers(State().WorkLine.span(), rec_.head.data(), 3)))
    return false;
  v = rec_.head;
  return true;
}

bool StructureReader::lattice_line(int& fields) {
  if (!kept_) {
    if (!next())
      return false;
    rec_.latticeFields = N_column(State().WorkLine.span());
  }
  fields = rec_.latticeFields;
  return true;
}

bool StructureReader::lattice_numbers(std::array<float, 7>& v) {
  if (!kept_ && !numbers(State().WorkLine.span(), rec_.lattice.data(), 7))
    return false;
  v = rec_.lattice;
  return true;
}

bool StructureReader::component_line(StructureRecord::Component& c) {
  if (kept_)
    return true;
  if (!next())
    return false;
  auto& work = State().WorkLine;
  c.elem = work.view().substr(0, 4);
  Text<76> dw = work.view().substr(4);
  c.dwGiven = !dw.blank();
  if (!c.dwGiven)
    return true;
  int err = 0;
  Rdreal(c.dw.data(), 3, dw.span(), err);
  c.dwMode = err == 0 ? TruncToInt(static_cast<double>(c.dw[0]) + 0.5) : -1;
  return true;
}

bool StructureReader::count_line() { return kept_ || next(); }

bool StructureReader::count_numbers(StructureRecord::Component& c) {
  if (kept_)
    return true;
  c.atoms = 0;
  c.occupation = 0;
  return FormatRead(State().WorkLine.view(), "(I3,G12.5)", {c.atoms, c.occupation}) == 0;
}

bool StructureReader::position(StructureRecord::Component& c, std::size_t j) {
  return kept_ || (next() && numbers(State().WorkLine.span(), c.xyz[j].data(), 3));
}

bool StructureReader::read(int header) {
  auto& s = State();
  if (!kept_) {
    if (!reader_.open(file_)) {
      fail("('\"',A,'\"',/,/,' - open error')", {});
      return false;
    }
    if (TextFile::Read r = reader_.skip(header); r != TextFile::Read::Ok) {
      fail(r == TextFile::Read::End ? kIncomplete : kReadError, {code()});
      return false;
    }
  }

  std::array<float, 3> head{};
  if (!this->head(head))
    return false;
  int nComp = TruncToInt(static_cast<double>(head[0]) + 0.1);
  int symmetry = TruncToInt(static_cast<double>(head[1]) + 0.1);
  // Only counts the arrays can hold reach the state: a later request of the
  // same material loops over them.
  s.nComp = nComp >= 0 && nComp <= kMaxComp ? nComp : 0;
  if (symmetry >= 0 && symmetry <= kAmorphous)
    s.Symmetry = symmetry;
  if (!(rho_ > 0))
    rho_ = head[2];
  if (!(rho_ > 0) && symmetry == kAmorphous)
    return fail(
        "('\"',A,'\"',/,/,'Missing, zero, or negative density data ',/,"
        "'in the database for the amorphous structure:',/,A)",
        {code()}, kErrMaterial);
  if (symmetry < 0 || symmetry > kAmorphous)
    return fail("('\"',A,'\"',/,/,A,' - invalid symmetry code')", {code()});
  if (symmetry == 0)
    s.Symmetry = symmetry = 1;
  if (nComp > kMaxComp)
    return fail("('\"',A,'\"',/,/,A,' - number of components > ',I3)", {code(), kMaxComp});
  if (nComp < 0)
    return fail(kReadError, {code()});

  if (symmetry != kAmorphous) {
    int found = 0;
    if (!lattice_line(found))
      return false;
    bool ok = symmetry == 1 ? (found == 1 || found == 2)
                            : found == kLatticeCount[static_cast<std::size_t>(symmetry)];
    if (!ok)
      return fail("('\"',A,'\"',/,/,A,' - wrong number of lattice',' constants (',I1,')')", {code(), found});
    std::array<float, 7> v{};
    if (!lattice_numbers(v))
      return false;
    auto& L = s.Lattice;
    auto take = [](float& field, float value) {
      if (field == 0)
        field = value;
    };
    take(L[0], v[0]);
    switch (symmetry) {
      case 1: take(s.Poisson, v[1]); break;
      case 2:
      case 3: take(L[2], v[1]); break;
      case 4: take(L[3], v[1]); break;
      case 5: take(L[1], v[1]), take(L[2], v[2]); break;
      case 6: take(L[1], v[1]), take(L[2], v[2]), take(L[4], v[3]); break;
      case 7:
        for (int k = 1; k < 6; ++k)
          take(L[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)]);
        break;
      default: break;
    }
  }

  if (nComp == 0) {
    if (symmetry != kAmorphous)
      return fail("('\"',A,'\"',/,/,A,' - zero number of components')", {code()});
    // An amorphous material given by its code alone: the code is its formula.
    if (ParseFormula(codeText_) != kOk) {
      Messages()(5) = Messages()(1).view();
      return fail("('\"',A,'\"',/,/,'Syntax error is chemical formula: <',A,'>',/)", {code()}, kErrMaterial);
    }
    if (int k = ElementCheck(s.nComp, ElemNames()); k != 0)
      return fail("('\"',A,'\"',/,/,'Error parsing ',A,/,'Atom <',A,'> not found in ZYT database')",
                  {code(), s.Elem[static_cast<std::size_t>(k - 1)].trimmed()}, kErrMaterial);
    return true;
  }

  for (int i = 0; i < nComp; ++i) {
    auto ui = static_cast<std::size_t>(i);
    StructureRecord::Component& c = rec_.comps[ui];
    if (!component_line(c))
      return false;
    if (s.Elem[ui].blank())
      s.Elem[ui] = c.elem.view();
    if (c.dwGiven) {
      const int mode = c.dwMode;
      if (mode < 0 || mode > 3)
        return fail("('\"',A,'\"',/,/,A,' - invalid Debye-Waller',' factor for \"',A,'\"')",
                    {code(), s.Elem[ui].view()});
      s.DwMode[ui] = mode;
      s.DwValue[ui] = c.dw[1];
      s.DwTemp[ui] = c.dw[2];
    }

    if (!count_line())
      return false;
    if (!count_numbers(c)) {
      s.nAtoms[ui] = 0;
      return fail(kReadError, {code()});
    }
    const int atoms = c.atoms;
    if (atoms < 1) {
      s.nAtoms[ui] = 0;
      return fail(kIncomplete, {code()});
    }
    if (atoms > kMaxPos && symmetry != kAmorphous) {
      s.nAtoms[ui] = 0;
      return fail("('\"',A,'\"',/,/,A,' - number of coords for',' component ',I2,' exceeds ',I3)",
                  {code(), i + 1, kMaxPos});
    }
    s.nAtoms[ui] = atoms;
    if (s.Occup[ui] == 0)
      s.Occup[ui] = c.occupation;

    if (symmetry == kAmorphous)
      continue;
    for (int j = 0; j < atoms; ++j) {
      auto uj = static_cast<std::size_t>(j);
      if (!position(c, uj))
        return false;
      s.X[ui][uj] = c.xyz[uj][0];
      s.Y[ui][uj] = c.xyz[uj][1];
      s.Z[ui][uj] = c.xyz[uj][2];
    }
  }
  return !failed_;
}

// The kept structure entry for the index slot, or null; `slot` receives the
// place a new read may take (the entry's own, else the least recently used).
KeptStructure* FindKept(EntryCache& cache, const IndexSource& source, int header, std::string_view name,
                        KeptStructure*& slot) {
  slot = &cache.structures[0];
  for (KeptStructure& k : cache.structures) {
    if (k.tag.matches(source, header, name)) {
      k.lastUse = ++cache.useClock;
      slot = &k;
      return &k;
    }
    if (!k.tag.valid ? slot->tag.valid : (slot->tag.valid && k.lastUse < slot->lastUse))
      slot = &k;
  }
  return nullptr;
}

}  // namespace

int ElementCheck(int n, const Text<4>* names) {
  const auto& atoms = State().atom;
  for (int k = 0; k < n; ++k)
    if (FindEntry(atoms, names[k].view()) < 0)
      return k + 1;
  return 0;
}

void RedCor(char* code, int /*choice*/, float& rho, int& error) {
  static bool saved = false;
  RoutineScope scope("Zyt/RedCor", saved);
  auto& s = State();
  DbFileName file("coord.zyt");
  std::span<char> codeText(code, kCodeLen);
  std::string_view codeView(code, kCodeLen);

  if (Lengh32(codeView) == 0) {
    Messages()(1) = "No crystal code specified!";
    error = kErrNoCode;
    return;
  }

  // Debye-Waller overrides belong to one structure entry; left in place they
  // would apply to the components of the next material.
  s.DwMode = {};
  s.DwValue = {};
  s.DwTemp = {};

  if (int i = FindEntry(s.coord, codeView); i >= 0) {
    const int header = s.coord.Lines[static_cast<std::size_t>(i)];
    const std::string_view name = s.coord.Names[static_cast<std::size_t>(i)].view();
    KeptStructure* slot = nullptr;
    KeptStructure* kept = FindKept(s.kept, s.coord.Source, header, name, slot);
    static StructureRecord fresh;
    if (!kept)
      fresh = StructureRecord{};
    StructureReader reader(file, codeText, rho, error, kept ? kept->rec : fresh, kept != nullptr);
    // Read without a failure from the file indexed, settled: kept for the
    // next request that finds the file unchanged.
    if (reader.read(header) && !kept && reader.keepable(s.coord.Source)) {
      slot->rec = fresh;
      slot->tag.set(s.coord.Source.file, header, name);
      slot->lastUse = ++s.kept.useClock;
    }
    return;
  }

  if (Lengh32(codeView) <= 4 && FindEntry(s.atom, codeView.substr(0, 4)) >= 0) {
    s.nComp = 1;
    s.Elem[0] = codeView.substr(0, 4);
    s.nAtoms[0] = 1;
    s.Symmetry = kAmorphous;
    return;
  }

  // The messages name the databases as "Coord.Zyt" and "Atom.Zyt".
  std::string_view dir = s.DbPath.view().substr(0, static_cast<std::size_t>(DbDirLength()));
  JoinedPath coordFile(dir, "Coord.Zyt"), atomFile(dir, "Atom.Zyt");
  if (ParseFormula(codeText) != kOk) {
    WriteDbMessage(
        "(2('\"',A,'\"',/),/,' - structure code <',A,'> not ','found in these databases.',/,"
        "'Also it cannot not be parsed ','as a chemical formula')",
        {coordFile.view(), atomFile.view(), Trimmed(codeView)});
    error = kErrMaterial;
    return;
  }
  if (int k = ElementCheck(s.nComp, ElemNames()); k != 0) {
    WriteDbMessage(
        "('Structure code <',A,'> ','parsed as a chemical formula,',/,'but element <',A,'> not found in ',"
        "'the database file:',/,/,'\"',A,'\"')",
        {Trimmed(codeView), s.Elem[static_cast<std::size_t>(k - 1)].trimmed(), atomFile.view()});
    error = kErrFormulaElement;
    return;
  }
  s.Symmetry = kAmorphous;
  if (rho > 0)
    return;
  WriteDbMessage("('Density required for the mate','rial with chemical formula <',A,'>')", {Trimmed(codeView)});
  error = kMissingDensity;
}

}  // namespace zyt
