# Writes the source revision header; run at every build, so the revision follows new commits
cmake_policy(SET CMP0053 NEW)
# without a new configure. The file is rewritten only when the text changes.
# A source archive carries its revision in REVISION, having no history to ask.
if(NOT EOLV_REVISION AND EXISTS ${SOURCE_DIR}/REVISION)
  file(STRINGS ${SOURCE_DIR}/REVISION EOLV_REVISION LIMIT_COUNT 1)
endif()
if(NOT EOLV_REVISION)
  execute_process(COMMAND git describe --always --dirty --abbrev=12
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE EOLV_REVISION
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EOLV_REVISION)
    set(EOLV_REVISION "unknown")
  endif()
endif()
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" EOLV_REVISION "${EOLV_REVISION}")
file(CONFIGURE OUTPUT ${OUTPUT} CONTENT "#pragma once
// Generated at build time.
namespace eolvestra::settings {
inline constexpr const char* kSourceRevision = \"@EOLV_REVISION@\";
}  // namespace eolvestra::settings
" @ONLY)
