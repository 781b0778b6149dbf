# The installable package: versioned shared libraries, and make install of the
# libraries, the header, the database files, the program (when it is built)
# and the Python module, with what C and CMake users find the libraries by:
# lib/pkgconfig/zyt.pc and lib/cmake/zyt/zytConfig.cmake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The version is set once, in project(); the header and the Python module
# carry it for their users and must agree.
file(STRINGS ${PROJECT_SOURCE_DIR}/include/zyt.h ZYT_HEADER_VERSION REGEX "^#define ZYT_VERSION_")
foreach(line
    "#define ZYT_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}"
    "#define ZYT_VERSION_MINOR ${PROJECT_VERSION_MINOR}"
    "#define ZYT_VERSION_PATCH ${PROJECT_VERSION_PATCH}"
    "#define ZYT_VERSION_STRING \"${PROJECT_VERSION}\"")
  if(NOT line IN_LIST ZYT_HEADER_VERSION)
    message(FATAL_ERROR "include/zyt.h lacks '${line}': the version is ${PROJECT_VERSION}")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/python/zyt/_version.py ZYT_PY_VERSION REGEX "^__version__ = ")
if(NOT ZYT_PY_VERSION STREQUAL "__version__ = \"${PROJECT_VERSION}\"")
  message(FATAL_ERROR "python/zyt/_version.py says ${ZYT_PY_VERSION}: the version is ${PROJECT_VERSION}")
endif()

# libzyt.so -> libzyt.so.0 -> libzyt.so.0.1.0
set_target_properties(zyt zyt_list PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
foreach(lib zyt zyt_list)
  target_include_directories(${lib} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()

# zyt_relative(VAR FROM TO): the path from one directory under the prefix to
# another, for files that find each other after the prefix has moved.
function(zyt_relative var from to)
  if(IS_ABSOLUTE "${from}" OR IS_ABSOLUTE "${to}")
    message(FATAL_ERROR "zyt installs relocatably: give ${from} and ${to} relative to the prefix")
  endif()
  file(RELATIVE_PATH rel "/prefix/${from}" "/prefix/${to}")
  string(REGEX REPLACE "/$" "" rel "${rel}")
  if(rel STREQUAL "")
    set(rel .)
  endif()
  set(${var} "${rel}" PARENT_SCOPE)
endfunction()

set(ZYT_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/zyt)
set(ZYT_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/zyt)

install(TARGETS zyt zyt_list EXPORT zytTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/zyt.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The installed program looks for the data in ../share/zyt beside its bin/.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/ DESTINATION ${ZYT_INSTALL_DATADIR}
  FILES_MATCHING PATTERN "*.zyt" PATTERN "attenuation.json" PATTERN "README.md")

add_custom_target(zyt_install_parts DEPENDS zyt zyt_list zyt_data)
if(TARGET zyt_cli)
  zyt_relative(ZYT_BIN_TO_LIB ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR})
  set_target_properties(zyt_cli PROPERTIES INSTALL_RPATH "\$ORIGIN/${ZYT_BIN_TO_LIB}")
  install(TARGETS zyt_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # nginx in front of `zyt serve` (docs/reliability.md).
  install(FILES ${PROJECT_SOURCE_DIR}/server/nginx/zyt.conf DESTINATION ${ZYT_INSTALL_DATADIR}/nginx)
  add_dependencies(zyt_install_parts zyt_cli)
endif()

# pkg-config: found relative to the .pc file, so the prefix of cmake --install
# --prefix (or a moved tree) holds without configuring again.
zyt_relative(ZYT_PC_TO_PREFIX ${CMAKE_INSTALL_LIBDIR}/pkgconfig .)
configure_file(${PROJECT_SOURCE_DIR}/cmake/zyt.pc.in ${PROJECT_BINARY_DIR}/zyt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zyt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# find_package(zyt): the imported targets zyt::zyt and zyt::zyt_list.
install(EXPORT zytTargets NAMESPACE zyt:: DESTINATION ${ZYT_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/zytConfig.cmake.in
  ${PROJECT_BINARY_DIR}/zytConfig.cmake
  INSTALL_DESTINATION ${ZYT_INSTALL_CMAKEDIR}
  PATH_VARS ZYT_INSTALL_DATADIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zytConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zytConfig.cmake ${PROJECT_BINARY_DIR}/zytConfigVersion.cmake
  DESTINATION ${ZYT_INSTALL_CMAKEDIR})

# The Python module, in the prefix's site directory (where Debian's Python
# looks for a prefix of /usr/local), told at install where the prefix is.
if(ZYT_PYTHON AND NOT DEFINED ZYT_INSTALL_PYTHONDIR)
  execute_process(COMMAND ${ZYT_PYTHON} -c
    "import sys, sysconfig\nv = '%d.%d' % sys.version_info[:2]\nif sysconfig.get_default_scheme() == 'posix_local':\n    print('lib/python' + v + '/dist-packages')\nelse:\n    print(sysconfig.get_path('purelib', 'posix_prefix', vars={'base': '', 'platbase': ''}).lstrip('/'))"
    OUTPUT_VARIABLE ZYT_PY_SITE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE ZYT_PY_RC)
  if(ZYT_PY_RC EQUAL 0 AND ZYT_PY_SITE)
    set(ZYT_INSTALL_PYTHONDIR ${ZYT_PY_SITE} CACHE STRING
      "Where make install puts the Python module, relative to the prefix")
  endif()
endif()
if(ZYT_INSTALL_PYTHONDIR)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zyt DESTINATION ${ZYT_INSTALL_PYTHONDIR}
    PATTERN "__pycache__" EXCLUDE PATTERN "*.pyc" EXCLUDE PATTERN "_installed.py" EXCLUDE)
  # Its native part, into the package.
  if(TARGET zyt_python)
    install(TARGETS zyt_python LIBRARY DESTINATION ${ZYT_INSTALL_PYTHONDIR}/zyt)
    add_dependencies(zyt_install_parts zyt_python)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/install_python.cmake.in
    ${PROJECT_BINARY_DIR}/install_python.cmake @ONLY)
  install(SCRIPT ${PROJECT_BINARY_DIR}/install_python.cmake)
else()
  message(WARNING "no Python found (ZYT_PYTHON): make install leaves out the Python module")
endif()
