# Windows on x86-64, cross-built with Debian's mingw-w64 g++ (posix threads) and run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Every program linked whole, the C++ runtime and the threads library included: an .exe that
# runs where no MinGW DLL is.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
# Wine runs what is built, for the tests: without its debug chatter, in the prefix the
# environment names (the windows preset keeps one inside its build folder).
find_program(ATB_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(ATB_WINE64 wine64)
if(ATB_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ATB_WINE64})
endif()
