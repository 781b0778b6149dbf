# Writes the files of the web form into one C++ header, so that the program
# carries its page. Run as: cmake -DOUT=header -DFILES="a|b" -P embed.cmake
string(REPLACE "|" ";" FILES "${FILES}")
set(body "")
set(table "")
set(n 0)
foreach(f IN LISTS FILES)
  get_filename_component(name "${f}" NAME)
  get_filename_component(ext "${f}" LAST_EXT)
  if(ext STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(ext STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  elseif(ext STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(ext STREQUAL ".svg")
    set(type "image/svg+xml")
  else()
    set(type "application/octet-stream")
  endif()
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  string(APPEND body "inline constexpr unsigned char kFile${n}[] = {\n${bytes}0};\n")
  string(LENGTH "${hex}" hexlen)
  math(EXPR size "${hexlen} / 2")
  # The entity tag: a strong validator of the file's bytes.
  file(SHA256 "${f}" sum)
  string(SUBSTRING "${sum}" 0 20 tag)
  string(APPEND table "    {\"/${name}\", \"${type}\", kFile${n}, ${size}, \"\\\"${tag}\\\"\"},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUT}"
"// Generated from web/ by web/embed.cmake; do not edit.
#pragma once
#include <cstddef>

namespace zytweb {

struct Asset {
  const char* path;
  const char* type;
  const unsigned char* data;
  std::size_t size;
  const char* etag;  // quoted, as the ETag header carries it
};

${body}
inline constexpr Asset kAssets[] = {
${table}};

}  // namespace zytweb
")
