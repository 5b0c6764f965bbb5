# Cross-builds 64-bit Windows programs on Debian with mingw-w64
# (g++-mingw-w64-x86-64, binutils-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QMD_MINGW_TRIPLET x86_64-w64-mingw32)
# The POSIX thread model: the win32 one of GCC 12 has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${QMD_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QMD_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QMD_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QMD_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static: libstdc++, libgcc and winpthreads go into the executable, which then
# imports only Windows system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
