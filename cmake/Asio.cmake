# The target `asio`: standalone Asio's headers from `include_dir`, with the settings that both
# builds give it.
function(add_asio_library include_dir)
    add_library(asio INTERFACE)
    target_include_directories(asio SYSTEM INTERFACE "${include_dir}")
    # Asio detects C++20 coroutines for g++ only; both compilers have them in C++23.
    target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED
                               ASIO_HAS_CO_AWAIT ASIO_HAS_STD_COROUTINE)
    target_link_libraries(asio INTERFACE Threads::Threads)
endfunction()
