# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra)
if(WARNINGS_AS_ERRORS)
    add_compile_options(-Werror)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # libstdc++ 12 guards <expected> behind the C++20 concepts feature level (conditionally
    # trivial special members), which clang 16 implements but does not announce yet.
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
        message(FATAL_ERROR "clang 16 or later is needed for std::expected with libstdc++")
    endif()
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
                        $<$<COMPILE_LANGUAGE:CXX>:-Wno-macro-redefined>)
endif()

if(ENABLE_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Puts a program (or the shared library beside it) into PROGRAM_OUTPUT_DIR.
function(place_in_program_dir target)
    set_target_properties(${target} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY "${PROGRAM_OUTPUT_DIR}"
        LIBRARY_OUTPUT_DIRECTORY "${PROGRAM_OUTPUT_DIR}")
endfunction()
