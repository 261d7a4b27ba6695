# The Mac build's toolchain (included by arm64.cmake and x86_64.cmake, which set ZAVRO_MAC_ARCH):
# Zig compiles for macOS, ld64.lld-14 links against the stub system root, both through
# zig-driver.py. scripts/mac-build.sh installs the tools and makes the system root first.
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_SYSTEM_VERSION 20.0)  # Darwin 20 is macOS 11, the deployment target
set(CMAKE_SYSTEM_PROCESSOR ${ZAVRO_MAC_ARCH})

get_filename_component(_zavro_top "${CMAKE_CURRENT_LIST_DIR}/../.." ABSOLUTE)
set(CMAKE_C_COMPILER "${CMAKE_CURRENT_LIST_DIR}/cc-${ZAVRO_MAC_ARCH}")
set(CMAKE_CXX_COMPILER "${CMAKE_CURRENT_LIST_DIR}/c++-${ZAVRO_MAC_ARCH}")
set(CMAKE_AR "/usr/bin/llvm-ar-14" CACHE FILEPATH "")
set(CMAKE_RANLIB "/usr/bin/llvm-ranlib-14" CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL "/usr/bin/llvm-install-name-tool-14" CACHE FILEPATH "")

# The stub system root: Zig's libSystem and our lists' stubs (scripts/mac-stubs.py). CMake passes
# it as -isysroot, which the driver takes as lld's -syslibroot. The architecture comes from the
# driver, never from -arch.
set(CMAKE_OSX_SYSROOT "${_zavro_top}/build/mac/sysroot" CACHE PATH "")
set(CMAKE_OSX_DEPLOYMENT_TARGET "11.0" CACHE STRING "")
set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH "${CMAKE_OSX_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Apple's ranlib takes options llvm-ranlib does not; the archive needs no more than an index.
set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/Rules.cmake")
