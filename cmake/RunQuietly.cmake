# Runs a command with its output going to a log file, and shows the log only when the
# command fails (the code generators print a banner on every run).
#
#   cmake "-DRYX_COMMAND=COMMAND;ARG;..." -DRYX_LOG=FILE -P RunQuietly.cmake

if(NOT RYX_LOG OR NOT RYX_COMMAND)
  message(FATAL_ERROR "usage: cmake \"-DRYX_COMMAND=COMMAND;ARG;...\" -DRYX_LOG=FILE -P RunQuietly.cmake")
endif()

execute_process(COMMAND ${RYX_COMMAND}
  RESULT_VARIABLE _result
  OUTPUT_VARIABLE _output
  ERROR_VARIABLE _output)
file(WRITE "${RYX_LOG}" "${_output}")
if(NOT _result EQUAL 0)
  list(JOIN RYX_COMMAND " " _shown)
  message("${_output}")
  message(FATAL_ERROR "failed (${_result}): ${_shown}\n(output kept in ${RYX_LOG})")
endif()
