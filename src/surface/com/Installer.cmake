# The installer packages' registry entries for this architecture's DLL, in installer/ of the
# build folder, written by a generator built for this machine from the registration table
# the DLL registers with (RegistryEntries.h). scripts/windows-installer.sh builds the
# packages from both architectures' build folders.
set(installer ${PROJECT_BINARY_DIR}/installer)
set(registry_generator ${gen}/GenerateInstallerRegistry)
add_custom_command(OUTPUT ${registry_generator}
  COMMAND ${EOLV_HOST_CXX} -std=c++20 -Wall -Wextra -Werror -I${PROJECT_SOURCE_DIR}/src
          ${CMAKE_CURRENT_SOURCE_DIR}/GenerateInstallerRegistry.cpp -o ${registry_generator}
  DEPENDS GenerateInstallerRegistry.cpp RegistryEntries.h ${description}
  COMMENT "Building the installer's registry generator for the build machine")
add_custom_command(OUTPUT ${installer}/registry.wxi
  COMMAND ${CMAKE_COMMAND} -E make_directory ${installer}
  COMMAND ${registry_generator} ${installer}/registry.wxi ${kit_arch} Dll_${kit_arch}
          Folder_${kit_arch}
  DEPENDS ${registry_generator}
  COMMENT "Generating the installer's registry entries")
add_custom_target(eolv_installer_registry ALL DEPENDS ${installer}/registry.wxi)
