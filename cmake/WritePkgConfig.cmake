# Runs at install time, so that the prefix is the one given to cmake --install --prefix.
# In: PC_IN, PC_OUT, PC_LIBDIR, PC_INCLUDEDIR, PC_SHARED, PROJECT_DESCRIPTION, PROJECT_VERSION.
set(prefix "${CMAKE_INSTALL_PREFIX}")
foreach(kind libdir includedir)
  string(TOUPPER "PC_${kind}" dir)
  if(IS_ABSOLUTE "${${dir}}")
    set(${kind} "${${dir}}")
  else()
    set(${kind} "\${prefix}/${${dir}}")
  endif()
endforeach()
set(requires "libcurl libxml-2.0 libzip libdeflate zlib")
set(runtime "-lstdc++ -lm -pthread")
if(PC_SHARED)
  set(PC_LINK_FIELDS "Requires.private: ${requires}\nLibs: -L\${libdir} -leOlvestraSOAP\nLibs.private: ${runtime}")
else()
  # Only an archive is installed, so every program needs its dependencies, not just a
  # fully static one (pkg-config --static would also ask for their own static libraries).
  set(PC_LINK_FIELDS "Requires: ${requires}\nLibs: -L\${libdir} -leOlvestraSOAP ${runtime}")
endif()
configure_file("${PC_IN}" "${PC_OUT}" @ONLY)
