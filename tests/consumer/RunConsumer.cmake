# cmake -P script: (build the library alone when LIBRARY_SOURCE is given,) install it,
# then build the consumers against the installed package and run them.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Failed (${status}): ${ARGN}\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect condition what)
  if(NOT ${condition})
    message(FATAL_ERROR "${what}")
  endif()
endfunction()

set(flags "")
if(SANITIZE)
  set(flags "-fsanitize=${SANITIZE}")
endif()

file(REMOVE_RECURSE ${PREFIX} ${WORK})
if(LIBRARY_SOURCE)
  file(REMOVE_RECURSE ${BUILD_DIR})
  run(${CMAKE_COMMAND} -S ${LIBRARY_SOURCE} -B ${BUILD_DIR} -G ${GENERATOR}
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DEOLV_BUILD_TESTS=OFF
    -DEOLV_BUILD_TOOLS=OFF -DEOLV_BUILD_BENCH=OFF -DEOLV_SANITIZE=${SANITIZE}
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC})
  run(${CMAKE_COMMAND} --build ${BUILD_DIR} --parallel 4)
endif()
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})

foreach(file include/eOlvestraSOAP/eOlvestraSOAP.h include/eOlvestraSOAP/eOlvestraSOAP.hpp)
  expect("EXISTS;${PREFIX}/${file}" "Not installed: ${file}")
endforeach()
file(GLOB_RECURSE pc_files ${PREFIX}/*/eOlvestraSOAP.pc)
list(LENGTH pc_files pc_count)
expect("pc_count;EQUAL;1" "Not one eOlvestraSOAP.pc installed: ${pc_files}")
get_filename_component(pc_dir ${pc_files} DIRECTORY)
get_filename_component(libdir ${pc_dir} DIRECTORY)

# find_package, C++ and C.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G ${GENERATOR}
  -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${CC}
  "-DCMAKE_C_FLAGS=${flags}" "-DCMAKE_CXX_FLAGS=${flags}" "-DCMAKE_EXE_LINKER_FLAGS=${flags}")
run(${CMAKE_COMMAND} --build ${WORK})
run(${WORK}/consumer)
run(${WORK}/consumer_c)

# pkg-config: the installed prefix, and enough to compile and link a C host.
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(${PKG_CONFIG} --variable=prefix eOlvestraSOAP)
string(STRIP "${output}" pc_prefix)
expect("pc_prefix;STREQUAL;${PREFIX}" "eOlvestraSOAP.pc names prefix '${pc_prefix}', not ${PREFIX}")
run(${PKG_CONFIG} --cflags --libs eOlvestraSOAP)
separate_arguments(pc_flags UNIX_COMMAND "${output}")
run(${CC} ${flags} ${SOURCE}/main.c -o ${WORK}/consumer_pc ${pc_flags} -Wl,-rpath,${libdir})
run(${WORK}/consumer_pc)

run(${READELF} -d ${WORK}/consumer_c)
if(SHARED)
  expect("output;MATCHES;libeOlvestraSOAP\\.so" "consumer_c does not load libeOlvestraSOAP.so")
else()
  if(output MATCHES "libeOlvestraSOAP")
    message(FATAL_ERROR "a static consumer still needs libeOlvestraSOAP:\n${output}")
  endif()
  file(GLOB shared_objects ${libdir}/libeOlvestraSOAP.so*)
  if(shared_objects)
    message(FATAL_ERROR "a static build installed ${shared_objects}")
  endif()
endif()

# The installed CLI finds the installed library through its RUNPATH, without help.
if(TOOLS)
  run(${READELF} -d ${PREFIX}/bin/eolvestra)
  expect("output;MATCHES;\\(RUNPATH\\)[^\n]*\\[\\$ORIGIN/\\.\\./lib[^\n]*\\]"
    "eolvestra has no RUNPATH $ORIGIN/../lib:\n${output}")
  set(ENV{LD_LIBRARY_PATH} "")
  run(ldd ${PREFIX}/bin/eolvestra)
  expect("output;MATCHES;libeOlvestraSOAP\\.so[^\n]*=> ${PREFIX}/bin/\\.\\./lib"
    "eolvestra does not load the installed library:\n${output}")
  run(${PREFIX}/bin/eolvestra zakodiraj text key)
  expect("output;MATCHES;." "eolvestra printed nothing")
endif()
if(MAN_PAGE)
  expect("EXISTS;${PREFIX}/share/man/man1/eolvestra.1" "no man page installed")
  file(READ ${PREFIX}/share/man/man1/eolvestra.1 man)
  expect("man;MATCHES;\\.SH OPTIONS" "the man page has no OPTIONS section")
endif()
