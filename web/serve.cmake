# zyt serve: the web server (cpp-httplib) and the page under web/, carried
# inside the program. Included from cli/CMakeLists.txt after the zyt_cli
# target; without cpp-httplib the program builds and `zyt serve` says so.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(ZYT_HTTPLIB QUIET IMPORTED_TARGET cpp-httplib)
endif()
if(NOT ZYT_HTTPLIB_FOUND)
  message(WARNING "cpp-httplib not found: zyt serve is not built")
  return()
endif()

set(ZYT_WEB_FILES ${CMAKE_SOURCE_DIR}/web/index.html ${CMAKE_SOURCE_DIR}/web/style.css
  ${CMAKE_SOURCE_DIR}/web/app.js ${CMAKE_SOURCE_DIR}/web/favicon.svg)
set(ZYT_WEB_HEADER ${CMAKE_CURRENT_BINARY_DIR}/web/web_assets.h)
# The list goes to the script with | between files: a ; would reach the shell.
string(REPLACE ";" "|" ZYT_WEB_FILE_ARG "${ZYT_WEB_FILES}")
add_custom_command(OUTPUT ${ZYT_WEB_HEADER}
  COMMAND ${CMAKE_COMMAND} -DOUT=${ZYT_WEB_HEADER} -DFILES=${ZYT_WEB_FILE_ARG}
    -P ${CMAKE_SOURCE_DIR}/web/embed.cmake
  DEPENDS ${ZYT_WEB_FILES} ${CMAKE_SOURCE_DIR}/web/embed.cmake
  COMMENT "Embedding the web form"
  VERBATIM)
target_sources(zyt_cli PRIVATE ${ZYT_WEB_HEADER})
target_include_directories(zyt_cli PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/web)
# The header's compile flags (OpenSSL and compression support) change the
# library's types, so they come from its pkg-config file with the library.
target_link_libraries(zyt_cli PRIVATE PkgConfig::ZYT_HTTPLIB)
target_compile_definitions(zyt_cli PRIVATE ZYT_HAVE_HTTPLIB)
