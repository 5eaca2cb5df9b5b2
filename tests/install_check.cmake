# Installs the build BINARY_DIR into a fresh PREFIX and checks that exactly
# the plug-in and its header land there, the header as it is in the sources.
#   cmake -D BINARY_DIR=... -D PREFIX=... -D LIBDIR=... -D INCLUDEDIR=...
#         -D HEADER=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BINARY_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE Result OUTPUT_VARIABLE Output ERROR_VARIABLE Output)
if(NOT Result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${Result}):\n${Output}")
endif()

file(GLOB_RECURSE Installed LIST_DIRECTORIES false RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT Installed)
set(Expected "${INCLUDEDIR}/libQelt.h" "${LIBDIR}/libQelt.so")
list(SORT Expected)
if(NOT Installed STREQUAL Expected)
  message(FATAL_ERROR "installed: ${Installed}\nexpected: ${Expected}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${HEADER}" "${PREFIX}/${INCLUDEDIR}/libQelt.h"
                RESULT_VARIABLE Differs)
if(Differs)
  message(FATAL_ERROR "the installed header differs from ${HEADER}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
