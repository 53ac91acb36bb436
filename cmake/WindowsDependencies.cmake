# What the Windows cross build (mingw-w64, tests under Wine) uses, in place of Dependencies.cmake.
# Everything still comes from Debian packages: Asio's headers, GoogleTest's sources, mingw-w64
# and Wine. Debian has no Windows build of libprotobuf or Google Benchmark, so the interop tests
# and the benchmarks stay with the Linux build.

find_package(Threads REQUIRED)
# Python drives the tests under Wine that start programs: the Ctrl-C notification, the start-up,
# and both programs end to end.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# The Windows 10 API level (Asio wants one defined, else its #warning breaks -Werror), and
# <windows.h> without its min and max macros.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)

# libgcc, libstdc++ and winpthread are linked in, so the programs need no DLL of the toolchain.
# With -static and C++23, GCC 12's mingw libstdc++ defines std::type_info::operator== in two of
# its objects, the same function twice: the linker takes either.
add_link_options(-static -Wl,--allow-multiple-definition)

# Asio is header-only, but Debian installs it among the Linux headers of /usr/include, which the
# cross compiler must never search: a folder of the build tree shows Asio alone.
find_path(ASIO_HOST_INCLUDE_DIR asio.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(asio_include_dir "${CMAKE_BINARY_DIR}/asio-include")
file(MAKE_DIRECTORY "${asio_include_dir}")
foreach(entry asio.hpp asio)
    file(CREATE_LINK "${ASIO_HOST_INCLUDE_DIR}/${entry}" "${asio_include_dir}/${entry}" SYMBOLIC)
endforeach()
include(cmake/Asio.cmake)
add_asio_library("${asio_include_dir}")
target_link_libraries(asio INTERFACE ws2_32 mswsock)

# GoogleTest, built for mingw in the build tree from the sources that libgtest-dev ships (the
# project's warning flags are set on its own targets only). Its targets GTest::gtest,
# GTest::gmock and their _main libraries are the ones that find_package(GTest) gives the Linux
# build.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources")
set(INSTALL_GTEST OFF CACHE BOOL "Install GoogleTest with the project" FORCE)
add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)

# The tests run as Windows programs under Wine (CTest's cross-compiling emulator), in a Wine
# prefix of their own inside the build tree, with one persistent Wine server for the whole run:
# the fixture wine_session starts it (making the prefix on the first run) and stops it at the end.
set(WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's loader of 64-bit programs")
set(WINE_SERVER /usr/lib/wine/wineserver64 CACHE FILEPATH "Wine's server")
set(WINE_PREFIX "${CMAKE_BINARY_DIR}/wine-prefix")
set(WINE_ENVIRONMENT WINEPREFIX=${WINE_PREFIX} WINEDEBUG=-all)
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_COMMAND};-E;env;${WINE_ENVIRONMENT};${WINE_LOADER}")

# The two tests of the fixture wine_session, which every test under Wine requires.
function(add_wine_session)
    foreach(action start stop)
        add_test(NAME wine_session_${action}
                 COMMAND "${CMAKE_COMMAND}" -DACTION=${action} "-DPREFIX=${WINE_PREFIX}"
                         "-DLOADER=${WINE_LOADER}" "-DSERVER=${WINE_SERVER}"
                         -P "${PROJECT_SOURCE_DIR}/cmake/WineSession.cmake")
    endforeach()
    set_tests_properties(wine_session_start PROPERTIES FIXTURES_SETUP wine_session)
    set_tests_properties(wine_session_stop PROPERTIES FIXTURES_CLEANUP wine_session)
endfunction()

# A test program that runs under Wine as one CTest test.
function(add_wine_test name)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine_session ${ARGN})
endfunction()
