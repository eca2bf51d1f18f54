# libFuzzer builds: a library's sources compiled again with coverage and sanitizers, and fuzz
# targets linked against that copy.

# clang 14 cannot emit -fsanitize=function data for split coroutines ("Cannot represent a
# difference across sections"); every other UBSan check stays on.
set(GRIDLARK_FUZZ_FLAGS -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)

# gridlark_fuzz_library(<name> <source>...): a static library of the sources, instrumented for
# fuzzing. The caller states its include directories and links.
function(gridlark_fuzz_library name)
  add_library(${name} STATIC ${ARGN})
  target_compile_options(${name} PRIVATE ${GRIDLARK_FUZZ_FLAGS})
endfunction()

# gridlark_fuzz_targets(<library> <target>...): each target built from fuzz/<target>.cpp of the
# calling folder, which is also on its include path, and linked against <library>.
function(gridlark_fuzz_targets library)
  foreach(target ${ARGN})
    add_executable(${target} fuzz/${target}.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_compile_options(${target} PRIVATE ${GRIDLARK_FUZZ_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_libraries(${target} PRIVATE ${library})
  endforeach()
endfunction()
