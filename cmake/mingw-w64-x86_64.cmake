# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix flavour: std::thread,
# std::mutex and std::future need it). The libraries come from scripts/build-windows-deps.sh,
# which builds them into a cache outside the tree; zlib is Debian's own (libz-mingw-w64-dev).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Test programs run under wine (cmake/wine-run.sh), so CTest runs them as on Linux.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(mingw x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw}-windres)
set(CMAKE_AR ${mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Where the Windows libraries are: the cache the deps script fills (one place for every build
# directory), then the cross compiler's own root.
if(DEFINED ENV{TABRIMO_WINDOWS_PREFIX})
  set(TABRIMO_WINDOWS_PREFIX $ENV{TABRIMO_WINDOWS_PREFIX})
elseif(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
  set(TABRIMO_WINDOWS_PREFIX $ENV{XDG_CACHE_HOME}/tabrimo-windows/prefix)
else()
  set(TABRIMO_WINDOWS_PREFIX $ENV{HOME}/.cache/tabrimo-windows/prefix)
endif()
set(CMAKE_FIND_ROOT_PATH ${TABRIMO_WINDOWS_PREFIX} /usr/${mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config answers for Windows, never with the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} ${TABRIMO_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${mingw}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# CTest, gtest_discover_tests and add_test run Windows programs through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
