# The developer's kit, in kit/ of the build folder (and in the installer): what a C or C++
# program needs to use the DLL. Everything is made from the one description or from the
# built DLL, never kept by hand:
#   include/eOlvestraSOAP.idl   the type library's IDL
#   include/eOlvestraSOAP_h.h   its C/C++ header (interfaces, coclasses, the plain exports),
#   include/eOlvestraSOAP_i.c   and the definitions of its IIDs, CLSIDs and LIBID (widl)
#   include/eOlvestraSOAP/eOlvestraSOAP.h   the public C header, for the C exports
#   eOlvestraSOAP.tlb           the type library
#   lib/eOlvestraSOAP.def       the exports, named as the architecture imports them
#   lib/libeOlvestraSOAP.dll.a  import library for MinGW (dlltool)
#   lib/eOlvestraSOAP.lib       import library for Microsoft's linker (llvm-dlltool)
set(kit ${PROJECT_BINARY_DIR}/kit)
set(EOLV_KIT ${kit})
find_program(EOLV_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
if(EOLV_MINGW_TRIPLET MATCHES "^i686")
  set(kit_arch x86)
  set(kit_machine i386)
else()
  set(kit_arch x64)
  set(kit_machine i386:x86-64)
endif()

add_custom_command(OUTPUT ${kit}/include/eOlvestraSOAP.idl ${kit}/include/eOlvestraSOAP_h.h
                          ${kit}/include/eOlvestraSOAP_i.c ${kit}/eOlvestraSOAP.tlb
                          ${kit}/include/eOlvestraSOAP/eOlvestraSOAP.h
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kit}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${gen}/eOlvestraSOAP.idl ${gen}/eOlvestraSOAP.tlb ${kit}/include
  COMMAND ${CMAKE_COMMAND} -E rename ${kit}/include/eOlvestraSOAP.tlb ${kit}/eOlvestraSOAP.tlb
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/include/eOlvestraSOAP/eOlvestraSOAP.h
          ${kit}/include/eOlvestraSOAP/eOlvestraSOAP.h
  COMMAND ${EOLV_WIDL} -I ${idl_dir}/include -h -H eOlvestraSOAP_h.h -u -U eOlvestraSOAP_i.c
          eOlvestraSOAP.idl
  WORKING_DIRECTORY ${kit}/include
  DEPENDS ${gen}/eOlvestraSOAP.idl ${gen}/eOlvestraSOAP.tlb
          ${PROJECT_SOURCE_DIR}/include/eOlvestraSOAP/eOlvestraSOAP.h
  COMMENT "Developer's kit: the headers, the IDL, its header and identifiers, the type library" VERBATIM)

# The import libraries from the module's own .def (the MinGW one is the module's, made by
# dlltool beside it), for the 32-bit names with their argument sizes.
add_custom_command(OUTPUT ${kit}/lib/eOlvestraSOAP.def ${kit}/lib/libeOlvestraSOAP.dll.a
                          ${kit}/lib/eOlvestraSOAP.lib
  COMMAND ${CMAKE_COMMAND} -DINPUT=${def} -DOUTPUT=${kit}/lib/eOlvestraSOAP.def
          -P ${PROJECT_SOURCE_DIR}/cmake/KitDef.cmake
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_LINKER_FILE:eOlvestraSOAP>
          ${kit}/lib/libeOlvestraSOAP.dll.a
  COMMAND ${EOLV_LLVM_DLLTOOL} -k -m ${kit_machine} -d eOlvestraSOAP.def -D eOlvestraSOAP.dll
          -l eOlvestraSOAP.lib
  WORKING_DIRECTORY ${kit}/lib
  DEPENDS eOlvestraSOAP ${def} ${PROJECT_SOURCE_DIR}/cmake/KitDef.cmake
  COMMENT "Developer's kit: the .def and the import libraries" VERBATIM)

add_custom_target(eolv_kit ALL DEPENDS ${kit}/include/eOlvestraSOAP_h.h ${kit}/lib/eOlvestraSOAP.lib)
