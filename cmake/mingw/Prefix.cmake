# Where scripts/windows-libs.sh keeps the third-party libraries of one architecture: outside
# the checkout, keyed by the script, its patches and these toolchain files, so changing any
# of them builds anew.
# `cmake -DTRIPLET=<triplet> -P Prefix.cmake` prints it for the script.
function(eolv_windeps_prefix out triplet)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../.. ABSOLUTE)
  set(keyed "")
  file(GLOB patches RELATIVE ${root} ${root}/scripts/patches/*.patch)
  list(SORT patches)
  foreach(file scripts/windows-libs.sh cmake/mingw/Common.cmake cmake/mingw/Prefix.cmake
          cmake/mingw/i686.cmake cmake/mingw/x86_64.cmake ${patches})
    file(SHA256 ${root}/${file} sum)
    string(APPEND keyed "${sum} ${file}\n")
  endforeach()
  string(SHA256 key "${keyed}")
  string(SUBSTRING ${key} 0 16 key)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(cache $ENV{XDG_CACHE_HOME})
  else()
    set(cache $ENV{HOME}/.cache)
  endif()
  set(${out} ${cache}/eolvestra-windeps/${key}/${triplet} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  eolv_windeps_prefix(prefix ${TRIPLET})
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${prefix})
endif()
