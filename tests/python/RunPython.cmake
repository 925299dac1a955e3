# cmake -P script: a fresh virtual environment, pip install of the package from a copy of
# its folder with no index to reach, then its tests from outside the source folder.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "Failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK})
file(COPY ${SOURCE}/ DESTINATION ${WORK}/source PATTERN __pycache__ EXCLUDE)
run(${PYTHON} -m venv ${WORK}/venv)
set(ENV{PIP_NO_INDEX} 1)
set(ENV{PIP_DISABLE_PIP_VERSION_CHECK} 1)
set(ENV{PIP_CONFIG_FILE} /dev/null)
run(${WORK}/venv/bin/python -m pip install --no-index --no-cache-dir ${WORK}/source)

set(ENV{EOLVESTRA_LIBRARY} ${LIBRARY})
set(ENV{EOLVESTRA_SANDBOX} ${SANDBOX})
if(PRELOAD)
  set(ENV{LD_PRELOAD} ${PRELOAD})
  set(ENV{ASAN_OPTIONS} detect_leaks=0)
endif()
# Run from the work folder, so that the installed package is the one imported.
execute_process(COMMAND ${WORK}/venv/bin/python -m unittest discover -v
    -s ${WORK}/source/tests -t ${WORK}/source/tests
  WORKING_DIRECTORY ${WORK} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The Python package's tests failed (${status})")
endif()
