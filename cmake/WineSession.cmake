# Starts or stops the Wine server of a Wine prefix, for the tests that run under Wine:
#   cmake -DACTION=start|stop -DPREFIX=<folder> -DLOADER=<wine64> -DSERVER=<wineserver64>
#         -P WineSession.cmake
# start makes the prefix when it does not exist yet (about 15 s), leaves a persistent server and
# the prefix's services running, so that each program under Wine starts in well under a second;
# stop ends the server and every Wine process of the prefix.

set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
# The prefix needs neither Mono nor Gecko, whose installers would be offered otherwise.
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
# The server and the processes it keeps write into a log of their own, never into CTest's pipes,
# which would stay open as long as they run.
set(log "${PREFIX}/../wine-session.log")

if(ACTION STREQUAL "start")
    file(MAKE_DIRECTORY "${PREFIX}")
    # A server left by a run that was cut short goes first.
    execute_process(COMMAND "${SERVER}" -k OUTPUT_QUIET ERROR_QUIET)
    execute_process(COMMAND "${SERVER}" -p OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                    RESULT_VARIABLE started)
    if(NOT started EQUAL 0)
        message(FATAL_ERROR "wineserver -p failed (${started}); see ${log}")
    endif()
    # wineboot starts the prefix's services (and sets up a new prefix first, which Wine marks with
    # this file when it is done). Started here, they keep this log as their output: started by
    # the first test, they would keep that test's output open for as long as the server runs.
    if(EXISTS "${PREFIX}/.update-timestamp")
        set(boot wineboot)
    else()
        set(boot wineboot --init)
    endif()
    execute_process(COMMAND "${LOADER}" ${boot} OUTPUT_FILE "${log}" ERROR_FILE "${log}"
                    RESULT_VARIABLE booted)
    if(NOT booted EQUAL 0)
        message(FATAL_ERROR "${boot} failed (${booted}); see ${log}")
    endif()
elseif(ACTION STREQUAL "stop")
    execute_process(COMMAND "${SERVER}" -k OUTPUT_QUIET ERROR_QUIET)
else()
    message(FATAL_ERROR "ACTION must be start or stop, not '${ACTION}'")
endif()
