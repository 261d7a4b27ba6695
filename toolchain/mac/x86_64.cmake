# The Mac build for Intel Macs (CMake presets mac-x86_64).
set(ZAVRO_MAC_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/Darwin.cmake)
