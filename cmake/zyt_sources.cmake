# The sources of each library, listed by hand so that a file dropped into a
# folder never lands in a library by accident. Paths are relative to the
# project root; the includer sets ZYT_ROOT.

# Service library: compiled into each shared library, so each has its own state.
set(ZYT_SERVE_SOURCES
  src/serve/db_directory.cpp
  src/serve/format_decimal.cpp
  src/serve/format_field.cpp
  src/serve/format_read.cpp
  src/serve/format_template.cpp
  src/serve/format_write.cpp
  src/serve/line_reader.cpp
  src/serve/message.cpp
  src/serve/platform.cpp
  src/serve/screen.cpp
  src/serve/stop.cpp
  src/serve/strings.cpp
  src/serve/text_file.cpp)

# Calculation core: the shared state, the databases, atom physics and the driver.
set(ZYT_CALC_SOURCES
  src/core/db_path.cpp
  src/core/state.cpp
  src/db/basini.cpp
  src/db/chiparse.cpp
  src/db/db_file.cpp
  src/db/redcor.cpp
  src/db/redlat.cpp
  src/db/redwav.cpp
  src/atom/crosec.cpp
  src/atom/debye_waller.cpp
  src/atom/dispersion.cpp
  src/atom/forfac.cpp
  src/atom/redpar.cpp
  src/calc/bragan.cpp
  src/calc/finite.cpp
  src/calc/lattice.cpp
  src/calc/reflex.cpp
  src/calc/zyt1.cpp)

# Listing core: the lister's state, the reader and the request checks.
set(ZYT_LIST_SOURCES
  src/list/bas_list.cpp
  src/list/list_request.cpp
  src/list/list_state.cpp)

# The exported entries and their export maps (.map for ELF, .def for Windows).
set(ZYT_CALC_ENTRY src/entry/calc_entry.cpp)
set(ZYT_CALC_MAP src/entry/zyt.map)
set(ZYT_CALC_DEF src/entry/zyt.def)
set(ZYT_LIST_ENTRY src/entry/list_entry.cpp)
set(ZYT_LIST_MAP src/entry/zyt_list.map)
set(ZYT_LIST_DEF src/entry/zyt_list.def)

foreach(v ZYT_SERVE_SOURCES ZYT_CALC_SOURCES ZYT_LIST_SOURCES ZYT_CALC_ENTRY ZYT_CALC_MAP ZYT_CALC_DEF
          ZYT_LIST_ENTRY ZYT_LIST_MAP ZYT_LIST_DEF)
  list(TRANSFORM ${v} PREPEND ${ZYT_ROOT}/)
endforeach()
