# ctest: the DLL imports Windows system DLLs only, none of the MinGW runtime or of the
# third-party libraries, which are linked in.
#   cmake -DDLL=<file> -DOBJDUMP=<objdump> -P CheckDllImports.cmake
cmake_minimum_required(VERSION 3.25)
set(system advapi32 bcrypt crypt32 gdi32 kernel32 msvcrt ole32 oleaut32 rpcrt4 secur32 shell32
  shlwapi user32 ws2_32)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${DLL}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL}: no imports found")
endif()
foreach(line ${imports})
  string(REGEX REPLACE "DLL Name: (.+)\\.[dD][lL][lL]$" "\\1" name "${line}")
  string(TOLOWER "${name}" name)
  if(NOT name IN_LIST system)
    message(FATAL_ERROR "${DLL} imports ${name}.dll, which is not a Windows system DLL")
  endif()
  list(APPEND seen ${name})
endforeach()
message(STATUS "imports: ${seen}")
