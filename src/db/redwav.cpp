// Wavelength of one calculation: the caller's own, or that of a
// characteristic X-ray line read from wave.zyt.
#include <cmath>

#include "core/error_codes.h"
#include "core/state.h"
#include "db/db.h"
#include "db/db_file.h"
#include "serve/message.h"

namespace zyt {

namespace {

// No wavelength given: the library has no selection dialog, so it reports
// what the dialog would have asked for.
void NoWavelength(int& error) {
  auto& m = Messages();
  WriteDbMessage(
      "('  Select X-ray wave by one of the ways:',/,40('\xC4'),/,'Name of characteristic line:',/,"
      "'Wave length   in  Angstroms:',/,'X-ray quant energy  in  Kev:')",
      {});
  m(2).clear();
  m(6).clear();
  m(7) = "No wavelength information provided!";
  error = kErrNoWavelength;
}

}  // namespace

void RedWav(float& wave, int choice, int& error) {
  static bool saved = false;
  RoutineScope scope("Zyt/RedWav", saved);
  // The caller's own wavelength needs no file: its name is not even written
  // behind the directory.
  if (choice != 3 && wave > 0)
    return;
  auto& s = State();
  DbFileName file("wave.zyt");
  constexpr std::string_view kNotFound = "(' \"',A,'\"',/,/,' - line <',A,'> - not found')";
  constexpr std::string_view kCannotOpen = "(' \"',A,'\"',/,/,' - cannot open')";
  constexpr std::string_view kReadError = "(' \"',A,'\"',/,/,' - read error')";
  auto fail = [&](std::string_view tmpl) {
    WriteDbMessage(tmpl, {file.path()});
    error = kErrDatabase;
  };
  auto notFound = [&] {
    WriteDbMessage(kNotFound, {file.path(), s.Line.view()});
    error = kErrDatabase;
  };

  if (choice == 3)
    return NoWavelength(error);
  if (wave > 0)
    return;
  if (s.Line.blank())
    return NoWavelength(error);  // the selection would start at the line name

  int found = FindEntry(s.wave, s.Line.view());
  if (found < 0)
    return notFound();

  const int header = s.wave.Lines[static_cast<std::size_t>(found)];
  static_assert(std::tuple_size_v<decltype(s.kept.lines)> == std::tuple_size_v<decltype(s.wave.Names)>);
  KeptLine& kept = s.kept.lines[static_cast<std::size_t>(found)];
  if (kept.tag.matches(s.wave.Source, header, s.Line.view())) {
    wave = kept.wave;
    return;
  }

  DbReader reader;
  if (!reader.open(file))
    return fail(kCannotOpen);
  // The file ending before the header line means it changed since indexing.
  TextFile::Read r = reader.skip(header - 1);
  if (r == TextFile::Read::Ok)
    r = reader.next();
  if (r == TextFile::Read::End)
    return notFound();
  if (r == TextFile::Read::Error)
    return fail(kReadError);
  Text<1> mark;
  if (FormatRead(s.WorkLine.view(), "(A1,A,G16.8)", {mark.span(), s.Line.span(), wave}) != 0 || mark[0] != '#')
    return fail(kReadError);
  // Only a wavelength a request can use is kept; the driver refuses others.
  if (wave > 0 && std::isfinite(wave) && KeepableRead(reader, s.wave.Source)) {
    kept.wave = wave;
    kept.tag.set(s.wave.Source.file, header, s.Line.view());
  }
}

}  // namespace zyt
