# Compiler settings of the project's own targets.

if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "clang 16 or later is needed for std::expected with libstdc++")
endif()

# The warnings of a target of the project: set on each target that the project compiles from its
# own sources, so that generated and third-party code keeps its own settings.
function(set_project_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow)
    if(WARNINGS_AS_ERRORS)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()

# std::expected for the targets that use it (the text library and everything built on it links
# this). libstdc++ 12 declares std::expected only when __cpp_concepts says 202002L (its
# conditionally trivial special members need that level), which clang 16 implements but does not
# announce yet: such a target tells clang the level, and clang's warning about the redefined
# predefined macro is silenced. g++ announces the level itself.
add_library(std_expected INTERFACE)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_compile_options(std_expected INTERFACE
                           $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>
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
