# The hosts' optics: total attenuation from attenuation.json and the
# reflectivity of layer stacks. Plain C++ on the standard library and
# nlohmann-json, no call into the libraries: the hosts feed it the
# library's delta and beta.
find_path(ZYT_OPTICS_JSON_INCLUDE nlohmann/json.hpp)
if(NOT ZYT_OPTICS_JSON_INCLUDE)
  message(WARNING "nlohmann-json not found: the optics of the hosts are not built")
  return()
endif()
add_library(zyt_optics STATIC
  ${CMAKE_SOURCE_DIR}/host/attenuation.cpp
  ${CMAKE_SOURCE_DIR}/host/attenuation_file.cpp
  ${CMAKE_SOURCE_DIR}/host/reflectivity.cpp)
target_include_directories(zyt_optics PUBLIC ${CMAKE_SOURCE_DIR}/host ${ZYT_OPTICS_JSON_INCLUDE})
