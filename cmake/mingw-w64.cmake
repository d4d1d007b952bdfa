# Cross-compiles netsift.exe for 64-bit Windows with Debian's MinGW-w64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NETSIFT_MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex, which the win32 model of g++ 12
# lacks; its threading library links statically like the rest.
set(CMAKE_C_COMPILER ${NETSIFT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NETSIFT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${NETSIFT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NETSIFT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without its runtime DLLs beside it a MinGW program does not start, so none is needed:
# the tests' programs as much as netsift.exe.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
