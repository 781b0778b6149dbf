// The material of a calculation: a structure of coord.zyt, an element of
// atom.zyt, or a chemical formula with its density.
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
  int n = 0, err = 0;
  ChiParse(code, kMaxComp, n, ElemNames()[0].data(), 4, s.nAtoms.data(), err);
  s.nComp = n;
  return err;
}

// Reads the entry of the structure found at header line `header` of coord.zyt.
class StructureReader {
 public:
  StructureReader(const DbFileName& file, std::span<char> code, float& rho, int& error)
      : file_(file), codeText_(code), rho_(rho), error_(error) {}

  void read(int header);

 private:
  bool fail(std::string_view tmpl, std::initializer_list<FmtArg> rest, int code = 3);
  // Reads the next data line; false (with the message) at the end or on an error.
  bool next();
  bool numbers(std::span<char> text, float* values, int count);

  const DbFileName& file_;
  // The trimmed code, measured anew since the formula parser rewrites it.
  std::string_view code() const { return Trimmed(std::string_view(codeText_.data(), codeText_.size())); }

  std::span<char> codeText_;
  float& rho_;
  int& error_;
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

void StructureReader::read(int header) {
  auto& s = State();
  auto& work = s.WorkLine;
  if (!reader_.open(file_)) {
    fail("('\"',A,'\"',/,/,' - open error')", {});
    return;
  }
  if (TextFile::Read r = reader_.skip(header); r != TextFile::Read::Ok) {
    fail(r == TextFile::Read::End ? kIncomplete : kReadError, {code()});
    return;
  }

  float head[3];
  if (!next() || !numbers(work.span(), head, 3))
    return;
  int nComp = TruncToInt(static_cast<double>(head[0]) + 0.1);
  int symmetry = TruncToInt(static_cast<double>(head[1]) + 0.1);
  // Only counts the arrays can hold reach the state: a later request of the
  // same material loops over them.
  s.nComp = nComp >= 0 && nComp <= kMaxComp ? nComp : 0;
  if (symmetry >= 0 && symmetry <= kAmorphous)
    s.Symmetry = symmetry;
  if (!(rho_ > 0))
    rho_ = head[2];
  if (!(rho_ > 0) && symmetry == kAmorphous) {
    fail(
        "('\"',A,'\"',/,/,'Missing, zero, or negative density data ',/,"
        "'in the database for the amorphous structure:',/,A)",
        {code()}, 5);
    return;
  }
  if (symmetry < 0 || symmetry > kAmorphous) {
    fail("('\"',A,'\"',/,/,A,' - invalid symmetry code')", {code()});
    return;
  }
  if (symmetry == 0)
    s.Symmetry = symmetry = 1;
  if (nComp > kMaxComp) {
    fail("('\"',A,'\"',/,/,A,' - number of components > ',I3)", {code(), kMaxComp});
    return;
  }
  if (nComp < 0) {
    fail(kReadError, {code()});
    return;
  }

  if (symmetry != kAmorphous) {
    if (!next())
      return;
    int found = N_column(work.span());
    bool ok = symmetry == 1 ? (found == 1 || found == 2)
                            : found == kLatticeCount[static_cast<std::size_t>(symmetry)];
    if (!ok) {
      fail("('\"',A,'\"',/,/,A,' - wrong number of lattice',' constants (',I1,')')", {code(), found});
      return;
    }
    float v[7];
    if (!numbers(work.span(), v, 7))
      return;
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
          take(L[static_cast<std::size_t>(k)], v[k]);
        break;
      default: break;
    }
  }

  if (nComp == 0) {
    if (symmetry != kAmorphous) {
      fail("('\"',A,'\"',/,/,A,' - zero number of components')", {code()});
      return;
    }
    // An amorphous material given by its code alone: the code is its formula.
    if (ParseFormula(codeText_) != 0) {
      Messages()(5) = Messages()(1).view();
      fail("('\"',A,'\"',/,/,'Syntax error is chemical formula: <',A,'>',/)", {code()}, 5);
      return;
    }
    if (int k = ElementCheck(s.nComp, ElemNames()); k != 0)
      fail("('\"',A,'\"',/,/,'Error parsing ',A,/,'Atom <',A,'> not found in ZYT database')",
           {code(), s.Elem[static_cast<std::size_t>(k - 1)].trimmed()}, 5);
    return;
  }

  for (int i = 0; i < nComp; ++i) {
    auto ui = static_cast<std::size_t>(i);
    if (!next())
      return;
    if (s.Elem[ui].blank())
      s.Elem[ui] = work.view().substr(0, 4);
    Text<76> dw = work.view().substr(4);
    if (!dw.blank()) {
      float v[3];
      int err = 0;
      Rdreal(v, 3, dw.span(), err);
      int mode = err == 0 ? TruncToInt(static_cast<double>(v[0]) + 0.5) : -1;
      if (mode < 0 || mode > 3) {
        fail("('\"',A,'\"',/,/,A,' - invalid Debye-Waller',' factor for \"',A,'\"')", {code(), s.Elem[ui].view()});
        return;
      }
      s.DwMode[ui] = mode;
      s.DwValue[ui] = v[1];
      s.DwTemp[ui] = v[2];
    }

    if (!next())
      return;
    int atoms = 0;
    float occupation = 0;
    if (FormatRead(work.view(), "(I3,G12.5)", {atoms, occupation}) != 0) {
      s.nAtoms[ui] = 0;
      fail(kReadError, {code()});
      return;
    }
    if (atoms < 1) {
      s.nAtoms[ui] = 0;
      fail(kIncomplete, {code()});
      return;
    }
    if (atoms > kMaxPos && symmetry != kAmorphous) {
      s.nAtoms[ui] = 0;
      fail("('\"',A,'\"',/,/,A,' - number of coords for',' component ',I2,' exceeds ',I3)", {code(), i + 1, kMaxPos});
      return;
    }
    s.nAtoms[ui] = atoms;
    if (s.Occup[ui] == 0)
      s.Occup[ui] = occupation;

    if (symmetry == kAmorphous)
      continue;
    for (int j = 0; j < atoms; ++j) {
      float xyz[3];
      if (!next() || !numbers(work.span(), xyz, 3))
        return;
      auto uj = static_cast<std::size_t>(j);
      s.X[ui][uj] = xyz[0];
      s.Y[ui][uj] = xyz[1];
      s.Z[ui][uj] = xyz[2];
    }
  }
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
    error = 1;
    return;
  }

  // Debye-Waller overrides belong to one structure entry; left in place they
  // would apply to the components of the next material.
  s.DwMode = {};
  s.DwValue = {};
  s.DwTemp = {};

  if (int i = FindEntry(s.coord, codeView); i >= 0) {
    StructureReader reader(file, codeText, rho, error);
    reader.read(s.coord.Lines[static_cast<std::size_t>(i)]);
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
  if (ParseFormula(codeText) != 0) {
    WriteDbMessage(
        "(2('\"',A,'\"',/),/,' - structure code <',A,'> not ','found in these databases.',/,"
        "'Also it cannot not be parsed ','as a chemical formula')",
        {coordFile.view(), atomFile.view(), Trimmed(codeView)});
    error = 5;
    return;
  }
  if (int k = ElementCheck(s.nComp, ElemNames()); k != 0) {
    WriteDbMessage(
        "('Structure code <',A,'> ','parsed as a chemical formula,',/,'but element <',A,'> not found in ',"
        "'the database file:',/,/,'\"',A,'\"')",
        {Trimmed(codeView), s.Elem[static_cast<std::size_t>(k - 1)].trimmed(), atomFile.view()});
    error = 4;
    return;
  }
  s.Symmetry = kAmorphous;
  if (rho > 0)
    return;
  WriteDbMessage("('Density required for the mate','rial with chemical formula <',A,'>')", {Trimmed(codeView)});
  error = -1;
}

}  // namespace zyt
