# Runs the rix program itself: usage, a missing input and the bundled example,
# checking exit codes and the example's listing.
# Expects RIX (the program), EXAMPLE (examples/i8080) and WORK (a scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${RIX}" WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "Usage: rix file \\[options\\]")
  message(FATAL_ERROR "usage: exit ${rc}\n${out}")
endif()

execute_process(COMMAND "${RIX}" nothere d WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 2 OR NOT out MATCHES "\\* Source file 'nothere.hex' not found \\*\n$")
  message(FATAL_ERROR "missing input: exit ${rc}\n${out}")
endif()

file(COPY "${EXAMPLE}/monitor.hex" DESTINATION "${WORK}")
execute_process(COMMAND "${RIX}" monitor d WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\nDone$")
  message(FATAL_ERROR "example: exit ${rc}\n${out}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/monitor.rix" "${EXAMPLE}/monitor.rix"
                RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "the example's listing differs from ${EXAMPLE}/monitor.rix")
endif()
file(REMOVE_RECURSE "${WORK}")
