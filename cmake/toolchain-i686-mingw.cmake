# Cross-compiling for Windows on i686 with Debian's mingw-w64:
#   cmake -S . -B build-windows-i686 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-mingw.cmake
set(VOKZE_MINGW_ARCH i686)
set(CMAKE_SYSTEM_PROCESSOR x86)
# Floating point in SSE2 registers, as on x86-64, rather than the x87's wider ones: the same
# double results everywhere, and no library call to round (every x86 since 2001 has SSE2).
set(VOKZE_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
