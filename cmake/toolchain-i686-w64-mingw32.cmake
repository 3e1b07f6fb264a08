# Cross build for 32-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-i686).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
# or simply: cmake --preset win32
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(BANKHAUL_MINGW_TRIPLE i686-w64-mingw32)
# The POSIX thread model: GCC 12's win32 model has no std::thread, std::mutex or
# std::condition_variable, and the core must not depend on which flavour happens to be the
# system's default alternative.
set(CMAKE_C_COMPILER ${BANKHAUL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BANKHAUL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BANKHAUL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${BANKHAUL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe stands alone: libgcc, libstdc++ and winpthread are linked in, so nothing has to
# be copied next to it, on Windows or under Wine.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
