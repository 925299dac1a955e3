# Project-wide warning and sanitizer flags, applied through an interface target.
add_library(eolv_options INTERFACE)
target_compile_options(eolv_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
  $<$<COMPILE_LANGUAGE:CXX>:-Wnon-virtual-dtor>)
# GCC 12 reports -Wrestrict inside libstdc++'s own std::string code at -O3 (GCC bug 105329),
# a false positive that no change of ours can avoid without hand-rolling string joins.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(eolv_options INTERFACE -Wno-restrict)
endif()
# Sanitizer instrumentation makes GCC's flow analysis report -Wmaybe-uninitialized inside
# libstdc++ (std::regex, std::function); the sanitizers check real uses at run time anyway.
if(EOLV_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(eolv_options INTERFACE -Wno-maybe-uninitialized)
endif()
if(EOLV_WERROR)
  target_compile_options(eolv_options INTERFACE -Werror)
endif()
if(EOLV_SANITIZE)
  add_compile_options(-fsanitize=${EOLV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${EOLV_SANITIZE})
endif()
