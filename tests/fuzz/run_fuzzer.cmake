# Runs a libFuzzer target for SECONDS seconds on a fresh copy of the seed corpus SEEDS, made in
# WORK; crash inputs land in WORK/artifacts. Fails when the fuzzer finds a fault.
#   cmake -DFUZZER=... -DSEEDS=... -DWORK=... -DSECONDS=30 -P run_fuzzer.cmake
foreach(variable FUZZER SEEDS WORK SECONDS)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "run_fuzzer.cmake: ${variable} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/corpus" "${WORK}/artifacts")
file(COPY "${SEEDS}/" DESTINATION "${WORK}/corpus")

execute_process(
    COMMAND "${FUZZER}" "${WORK}/corpus" -max_total_time=${SECONDS} -timeout=10
            -rss_limit_mb=2048 -print_final_stats=1 "-artifact_prefix=${WORK}/artifacts/"
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${FUZZER} found a fault (exit ${result}); inputs in ${WORK}/artifacts")
endif()
