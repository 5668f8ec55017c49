# Cross-compiling kapcsolo for 64-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64). Use:
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DKAPCSOLO_TESTS=OFF
#   cmake --build build-win -j 2
#
# The result is one self-contained build-win/kapcsolo.exe. The join runs on
# several threads (std::thread), which GCC's win32 thread model does not
# offer: the posix one is taken (Debian: the -posix compilers, which link
# winpthreads statically into the .exe). Another prefix (for MSYS2's or
# another distribution's compiler) can be given with -DMINGW_PREFIX=...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX "x86_64-w64-mingw32" CACHE STRING "Target triplet of the MinGW-w64 tools")

find_program(MINGW_CXX NAMES ${MINGW_PREFIX}-g++-posix ${MINGW_PREFIX}-g++ REQUIRED)
find_program(MINGW_CC NAMES ${MINGW_PREFIX}-gcc-posix ${MINGW_PREFIX}-gcc)
find_program(MINGW_RC NAMES ${MINGW_PREFIX}-windres)

set(CMAKE_CXX_COMPILER "${MINGW_CXX}")
if(MINGW_CC)
  set(CMAKE_C_COMPILER "${MINGW_CC}")
endif()
if(MINGW_RC)
  set(CMAKE_RC_COMPILER "${MINGW_RC}")
endif()

# Libraries and headers come from the target's tree only; programs (the build
# tools) from the host.
set(CMAKE_FIND_ROOT_PATH "/usr/${MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Lets a build tree run the test programs through Wine when it is there.
find_program(MINGW_WINE NAMES wine wine64)
if(MINGW_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${MINGW_WINE}")
endif()
