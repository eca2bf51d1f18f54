# libFuzzer builds (clang): the whole tree is compiled with coverage and sanitizers, so each
# fuzz target links the same library targets the application does.

# clang 14 cannot emit -fsanitize=function data for split coroutines ("Cannot represent a
# difference across sections"); every other UBSan check stays on.
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)

# gridlark_fuzz_targets(<library> <target>...): each target built from fuzz/<target>.cpp of the
# calling folder, which is also on its include path, and linked against <library> and the
# test helpers.
function(gridlark_fuzz_targets library)
  foreach(target ${ARGN})
    add_executable(${target} fuzz/${target}.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(${target} PRIVATE ${library} gridlark_test_support)
  endforeach()
endfunction()
