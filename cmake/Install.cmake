install(TARGETS eOlvestraSOAP EXPORT eOlvestraSOAPTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY include/eOlvestraSOAP DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT eOlvestraSOAPTargets NAMESPACE eOlvestraSOAP::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/eOlvestraSOAP)
configure_package_config_file(cmake/eOlvestraSOAPConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAPConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/eOlvestraSOAP)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAPConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAPConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAPConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/eOlvestraSOAP)
# Written when installing, for the prefix of that install.
install(CODE "
  set(PC_IN \"${CMAKE_CURRENT_SOURCE_DIR}/cmake/eOlvestraSOAP.pc.in\")
  set(PC_OUT \"${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAP.pc\")
  set(PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(PC_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
  set(PC_SHARED \"${BUILD_SHARED_LIBS}\")
  set(PROJECT_DESCRIPTION \"${PROJECT_DESCRIPTION}\")
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  include(\"${CMAKE_CURRENT_SOURCE_DIR}/cmake/WritePkgConfig.cmake\")")
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/eOlvestraSOAP.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
