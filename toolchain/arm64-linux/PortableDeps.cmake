# What the portable test build (ZAVRO_PORTABLE_TESTS) takes from this machine's packages, as
# sources: the JSON library's headers and GoogleTest/GoogleMock, compiled by the build's own
# compiler. Only the JSON library's own folder is put on the include path, never /usr/include,
# whose C headers are this machine's.
set(_zavro_json_root "${CMAKE_BINARY_DIR}/portable-include")
file(MAKE_DIRECTORY "${_zavro_json_root}")
file(CREATE_LINK /usr/include/nlohmann "${_zavro_json_root}/nlohmann" SYMBOLIC)
if(NOT EXISTS "${_zavro_json_root}/nlohmann/json.hpp")
  message(FATAL_ERROR "nlohmann json's headers are missing (/usr/include/nlohmann: nlohmann-json3-dev)")
endif()
add_library(nlohmann_json INTERFACE)
target_include_directories(nlohmann_json SYSTEM INTERFACE "${_zavro_json_root}")
add_library(nlohmann_json::nlohmann_json ALIAS nlohmann_json)

if(ZAVRO_BUILD_TESTS)
  if(NOT EXISTS /usr/src/googletest/CMakeLists.txt)
    message(FATAL_ERROR "GoogleTest's sources are missing (/usr/src/googletest: googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
endif()
