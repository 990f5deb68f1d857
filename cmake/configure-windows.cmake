# Configures the Windows half: cmake -P configure-windows.cmake with
# GENERATOR, SOURCE_DIR, BINARY_DIR, CACHE_FILE and STAMP set. The output is
# kept in a log and shown only when the configure fails, so that a build
# says only what it builds.
set(log ${BINARY_DIR}/configure.log)
file(MAKE_DIRECTORY ${BINARY_DIR})
execute_process(
    COMMAND ${CMAKE_COMMAND} -G ${GENERATOR} -C ${CACHE_FILE} -S ${SOURCE_DIR} -B ${BINARY_DIR}
    OUTPUT_FILE ${log}
    ERROR_FILE ${log}
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    file(READ ${log} output)
    message(NOTICE "${output}")
    message(FATAL_ERROR "Configuring the Windows programs failed; the output above is kept in ${log}")
endif()
file(TOUCH ${STAMP})
