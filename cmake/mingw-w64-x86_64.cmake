# Cross-building for 64-bit Windows with Debian's mingw-w64 (posix threads).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DRYX_MINGW_PREFIXES="a;b" ...
#
# RYX_MINGW_PREFIXES: install folders of libraries cross-built for this target (OpenSSL,
# GoogleTest; scripts/install-deps --windows makes them). Libraries and headers are looked
# for only there and in the cross compiler's own folder, never in the build machine's;
# programs (wsdl2h, soapcpp2) are the build machine's. Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RYX_MINGW_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${RYX_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RYX_WINE NAMES wine wine64)
if(RYX_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${RYX_WINE}")
endif()
