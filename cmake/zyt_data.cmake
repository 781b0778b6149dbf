# Where the database files live in the build tree.
#
# The libraries read the files beside the host program before the directory
# named by "ZYT", so bin/ must hold none: the zyt program finds its data in
# share/zyt/ (as installed) and can still be pointed elsewhere. Programs that
# rely on the data beside them are built into a directory of their own that
# gets its own copy (zyt_data_beside).

file(GLOB ZYT_DATA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/*.zyt)
# The hosts' own tables (total attenuation, common names of materials),
# which the libraries never read; they go wherever the database files go.
set(ZYT_HOST_DATA_FILES ${CMAKE_SOURCE_DIR}/data/attenuation.json ${CMAKE_SOURCE_DIR}/data/aliases.txt)
set(ZYT_SHARE_DIR ${CMAKE_BINARY_DIR}/share/zyt)

# Copies left in bin/ by older builds would shadow every other directory.
set(ZYT_STALE_BIN_DATA)
foreach(f ${ZYT_DATA_FILES} ${ZYT_HOST_DATA_FILES} ${CMAKE_SOURCE_DIR}/data/README.md)
  get_filename_component(n ${f} NAME)
  list(APPEND ZYT_STALE_BIN_DATA ${CMAKE_BINARY_DIR}/bin/${n})
endforeach()

add_custom_target(zyt_data ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ZYT_SHARE_DIR}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZYT_DATA_FILES} ${ZYT_HOST_DATA_FILES}
    ${CMAKE_SOURCE_DIR}/data/README.md ${ZYT_SHARE_DIR}/
  COMMAND ${CMAKE_COMMAND} -E rm -f ${ZYT_STALE_BIN_DATA}
  DEPENDS ${ZYT_DATA_FILES} ${ZYT_HOST_DATA_FILES})

# zyt_data_beside(TARGET DIR): TARGET is built into DIR, which holds a copy of
# the database files.
function(zyt_data_beside target dir)
  string(MAKE_C_IDENTIFIER "zyt_data_in_${dir}" copy)
  if(NOT TARGET ${copy})
    add_custom_target(${copy}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZYT_DATA_FILES} ${ZYT_HOST_DATA_FILES} ${dir}/
      DEPENDS ${ZYT_DATA_FILES} ${ZYT_HOST_DATA_FILES})
  endif()
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  add_dependencies(${target} ${copy})
endfunction()
