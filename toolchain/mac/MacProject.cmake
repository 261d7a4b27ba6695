# The Mac build's project settings (included by the top CMakeLists.txt when building for Darwin with
# toolchain/mac): what the bundle needs and the tool's portable logic, nothing that runs here.
set(ZAVRO_MAC_BUILD ON)
if(ZAVRO_BUILD_TESTS OR ZAVRO_BUILD_BENCH OR ZAVRO_BUILD_TOOLS)
  message(FATAL_ERROR "The Mac build makes the bundle only: configure it with the presets mac-arm64 and "
    "mac-x86_64 (ZAVRO_BUILD_TESTS, ZAVRO_BUILD_BENCH and ZAVRO_BUILD_TOOLS off).")
endif()
find_package(Python3 COMPONENTS Interpreter REQUIRED)

# nlohmann json is header only: Debian's headers, without the rest of /usr/include (Linux's).
set(_zavro_mac_include ${CMAKE_BINARY_DIR}/mac-include)
file(MAKE_DIRECTORY ${_zavro_mac_include})
if(NOT EXISTS ${_zavro_mac_include}/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${_zavro_mac_include}/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_zavro_mac_include})

# GoogleTest compiled for the Mac from Debian's sources, for test programs that are linked here to
# show that code builds for a Mac (they cannot run here).
set(_zavro_gtest /usr/src/googletest/googletest)
add_library(zavro_mac_gtest STATIC ${_zavro_gtest}/src/gtest-all.cc ${_zavro_gtest}/src/gtest_main.cc)
target_include_directories(zavro_mac_gtest PUBLIC ${_zavro_gtest}/include PRIVATE ${_zavro_gtest})
target_compile_options(zavro_mac_gtest PRIVATE -w)

# zavro_mac_link_test(NAME name SOURCES ... LIBS ...): a GoogleTest program linked for this Mac.
function(zavro_mac_link_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} zavro_mac_gtest Threads::Threads)
endfunction()
