# MinGW-w64 cross toolchain shared by both architectures; the per-architecture file sets
# EOLV_MINGW_TRIPLET first.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

# The -posix compilers: GCC 12's -win32 ones have no std::mutex or std::thread.
set(CMAKE_C_COMPILER ${EOLV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${EOLV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${EOLV_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${EOLV_MINGW_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${EOLV_MINGW_TRIPLET}-ranlib CACHE FILEPATH "")

# The third-party prefix built by scripts/windows-libs.sh, found from the same key the script
# uses unless one is given.
include(${CMAKE_CURRENT_LIST_DIR}/Prefix.cmake)
if(NOT EOLV_WINDEPS_PREFIX)
  eolv_windeps_prefix(EOLV_WINDEPS_PREFIX ${EOLV_MINGW_TRIPLET})
endif()
# The prefix first: CMake prefers libz.dll.a over libz.a within one folder, and only the
# prefix holds nothing but static archives.
set(CMAKE_FIND_ROOT_PATH ${EOLV_WINDEPS_PREFIX} /usr/${EOLV_MINGW_TRIPLET})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES EOLV_WINDEPS_PREFIX EOLV_MINGW_TRIPLET)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread go into every module, which then imports system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# ctest runs the test programs under Wine, each architecture with its own loader.
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR AND NOT EOLV_WINDEPS_BUILDING)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh
      ${EOLV_MINGW_TRIPLET})
endif()
