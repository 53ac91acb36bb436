# Everything the build uses comes from Debian packages (scripts/install-deps); nothing is
# downloaded at build time.

find_package(Threads REQUIRED)

include(cmake/Asio.cmake)
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_asio_library("${ASIO_INCLUDE_DIR}")

# Test and benchmark dependencies, looked for only when tests or benchmarks are built. libprotobuf
# serves them as an independent implementation of the wire format; the programs never link it.
# Python runs the end-to-end tests and the whole-process benchmarks.
if(BUILD_TESTS)
    find_package(GTest REQUIRED)
endif()
if(BUILD_TESTS OR BUILD_BENCHMARKS)
    find_package(Protobuf REQUIRED)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
endif()
if(BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
endif()
