# The Mac build for Apple silicon (CMake presets mac-arm64).
set(ZAVRO_MAC_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/Darwin.cmake)
