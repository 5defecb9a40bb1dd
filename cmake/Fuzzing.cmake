# Fuzz targets live in fuzz/<name>/fuzz_<name>.cpp with a seed corpus in fuzz/<name>/corpus/.
# With MORVANE_BUILD_FUZZ (clang) each becomes a libFuzzer binary fuzz_<name>; in every other
# build the same source is linked with a small main that replays the corpus, as a test.
function(morvane_fuzz_target name)
  set(src ${CMAKE_CURRENT_SOURCE_DIR}/${name}/fuzz_${name}.cpp)
  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${name}/corpus)
  if(MORVANE_BUILD_FUZZ)
    add_executable(fuzz_${name} ${src})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_libraries(fuzz_${name} PRIVATE ${ARGN})
  else()
    add_executable(replay_${name} ${src} ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
    target_link_libraries(replay_${name} PRIVATE ${ARGN})
    morvane_warnings(replay_${name})
    if(MORVANE_BUILD_TESTS)
      add_test(NAME fuzz_replay_${name} COMMAND replay_${name} ${corpus})
    endif()
  endif()
endfunction()
