# The developer's kit, in kit/ of the build folder (and in the installer): what a C or C++
# program needs to use the DLL. Everything is made from the one description or from the
# built DLL, never kept by hand:
#   include/eOlvestraSOAP.idl   the type library's IDL
#   include/eOlvestraSOAP_h.h   its C/C++ header (interfaces, coclasses, the plain exports),
#   include/eOlvestraSOAP_i.c   and the definitions of its IIDs, CLSIDs and LIBID (widl)
#   eOlvestraSOAP.tlb           the type library
#   lib/eOlvestraSOAP.def       the exports, decorated as the architecture imports them
#   lib/libeOlvestraSOAP.dll.a  import library for MinGW (dlltool)
#   lib/eOlvestraSOAP.lib       import library for Microsoft's linker (llvm-dlltool)
set(kit ${PROJECT_BINARY_DIR}/kit)
set(EOLV_KIT ${kit})
find_program(EOLV_DLLTOOL NAMES ${EOLV_MINGW_TRIPLET}-dlltool REQUIRED)
find_program(EOLV_LLVM_DLLTOOL NAMES llvm-dlltool REQUIRED)
find_program(EOLV_NM NAMES ${EOLV_MINGW_TRIPLET}-nm REQUIRED)
if(EOLV_MINGW_TRIPLET MATCHES "^i686")
  set(kit_arch x86)
  set(kit_machine i386)
else()
  set(kit_arch x64)
  set(kit_machine i386:x86-64)
endif()

add_custom_command(OUTPUT ${kit}/include/eOlvestraSOAP.idl ${kit}/include/eOlvestraSOAP_h.h
                          ${kit}/include/eOlvestraSOAP_i.c ${kit}/eOlvestraSOAP.tlb
  COMMAND ${CMAKE_COMMAND} -E make_directory ${kit}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${gen}/eOlvestraSOAP.idl ${gen}/eOlvestraSOAP.tlb ${kit}/include
  COMMAND ${CMAKE_COMMAND} -E rename ${kit}/include/eOlvestraSOAP.tlb ${kit}/eOlvestraSOAP.tlb
  COMMAND ${EOLV_WIDL} -I ${idl_dir}/include -h -H eOlvestraSOAP_h.h -u -U eOlvestraSOAP_i.c
          eOlvestraSOAP.idl
  WORKING_DIRECTORY ${kit}/include
  DEPENDS ${gen}/eOlvestraSOAP.idl ${gen}/eOlvestraSOAP.tlb
  COMMENT "Developer's kit: the IDL, its header and identifiers, the type library" VERBATIM)

set(module_def ${CMAKE_CURRENT_SOURCE_DIR}/eOlvestraSOAP.def)
add_custom_command(OUTPUT ${kit}/lib/eOlvestraSOAP.def ${kit}/lib/libeOlvestraSOAP.dll.a
                          ${kit}/lib/eOlvestraSOAP.lib
  COMMAND ${CMAKE_COMMAND} -DMODULE_DEF=${module_def} -DNM=${EOLV_NM}
          -DSYMBOLS=${PROJECT_BINARY_DIR}/eOlvestraSOAP.dll.debug -DARCH=${kit_arch}
          -DOUTPUT=${kit}/lib/eOlvestraSOAP.def -P ${PROJECT_SOURCE_DIR}/cmake/KitDef.cmake
  COMMAND ${EOLV_DLLTOOL} --kill-at -d eOlvestraSOAP.def -D eOlvestraSOAP.dll
          -l libeOlvestraSOAP.dll.a
  COMMAND ${EOLV_LLVM_DLLTOOL} -k -m ${kit_machine} -d eOlvestraSOAP.def -D eOlvestraSOAP.dll
          -l eOlvestraSOAP.lib
  WORKING_DIRECTORY ${kit}/lib
  DEPENDS eOlvestraSOAP ${module_def} ${PROJECT_SOURCE_DIR}/cmake/KitDef.cmake
  COMMENT "Developer's kit: the .def and the import libraries" VERBATIM)

add_custom_target(eolv_kit ALL DEPENDS ${kit}/include/eOlvestraSOAP_h.h ${kit}/lib/eOlvestraSOAP.lib)
