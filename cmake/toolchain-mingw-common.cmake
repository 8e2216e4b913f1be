# Shared part of the two mingw-w64 toolchain files; PORTICO_MINGW_TRIPLE names the target.
set(CMAKE_C_COMPILER ${PORTICO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PORTICO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PORTICO_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${PORTICO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every Windows binary links the mingw runtime statically, so nothing but system DLLs
# (and our own) has to lie beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
