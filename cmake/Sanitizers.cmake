# MORVANE_SANITIZE=address,undefined or thread: applied to everything we build.
if(MORVANE_SANITIZE)
  add_compile_options(-fsanitize=${MORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${MORVANE_SANITIZE})
endif()
# Coverage instrumentation for libFuzzer in every library the fuzz targets link.
if(MORVANE_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Adds a GoogleTest executable made of the given sources and registers its tests with CTest.
function(morvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  morvane_warnings(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600
                       ENVIRONMENT "${T_ENVIRONMENT}")
endfunction()

# The same for tests of windows: headless, on Qt's offscreen platform.
function(morvane_gui_test name)
  morvane_test(${name} ${ARGN} ENVIRONMENT QT_QPA_PLATFORM=offscreen)
endfunction()

# What the sanitizers ask of our own code, as private definitions of the targets that use them:
# VCL_CHECKED_MEMORY when memory accesses are checked (memory kept for reuse would hide a use
# after free, so caches keep nothing) and VCL_LEAK_CHECKED when leaks are.
set(checked_memory 0)
set(leak_checked 0)
if(MORVANE_SANITIZE MATCHES "address|memory")
  set(checked_memory 1)
endif()
if(MORVANE_SANITIZE MATCHES "address|leak")
  set(leak_checked 1)
endif()
set(MORVANE_SANITIZER_DEFINITIONS VCL_CHECKED_MEMORY=${checked_memory}
                                  VCL_LEAK_CHECKED=${leak_checked})
