# ctest: the release DLL carries no debug information of its own, only a link to the file
# beside it that holds it, and an address inside the DLL still reads as a source line.
#   cmake -DDLL=<file> -DOBJDUMP=<objdump> -DNM=<nm> -DADDR2LINE=<addr2line> -P CheckDebugLink.cmake
cmake_minimum_required(VERSION 3.25)
set(debug ${DLL}.debug)
foreach(file ${DLL} ${debug})
  execute_process(COMMAND ${OBJDUMP} -h ${file} OUTPUT_VARIABLE sections RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${OBJDUMP} could not read ${file}")
  endif()
  set(sections_${file} "${sections}")
endforeach()
if(sections_${DLL} MATCHES "\\.debug_info")
  message(FATAL_ERROR "${DLL} still carries its debug information")
endif()
if(NOT sections_${DLL} MATCHES "\\.gnu_debuglink")
  message(FATAL_ERROR "${DLL} has no .gnu_debuglink")
endif()
if(NOT sections_${debug} MATCHES "\\.debug_info")
  message(FATAL_ERROR "${debug} holds no debug information")
endif()

# addr2line follows the link and checks its CRC: a stale or foreign file reads as "??".
execute_process(COMMAND ${NM} ${debug} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
string(REGEX MATCH "([0-9a-fA-F]+) T _?DllRegisterServer(@0)?\n" found "${symbols}")
if(failed OR NOT found)
  message(FATAL_ERROR "${debug} does not name DllRegisterServer")
endif()
execute_process(COMMAND ${ADDR2LINE} -e ${DLL} 0x${CMAKE_MATCH_1} OUTPUT_VARIABLE line
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT line MATCHES "ComRegistration\\.cpp:[0-9]+")
  message(FATAL_ERROR "DllRegisterServer's address in ${DLL} reads as '${line}'")
endif()
message(STATUS "DllRegisterServer: ${line}")
