# Run with `cmake -P`: bridge_keep_platform_sources keeps each system's own
# platform files and drops the other system's, whatever the folder.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/platform_sources.cmake)

set(all_sources
    src/platform/launcher.h
    src/platform/launcher_linux.cpp
    src/platform/launcher_macos.cpp
    src/core/output.cpp
    tests/support/process_stats_linux.cpp
    tests/support/process_stats_macos.cpp
    tests/support/linux_named.cpp
    tests/support/macos_named.cpp
    src/platform/sigpipe_linux.cpp.in)

function(expect_kept system expected)
  set(CMAKE_SYSTEM_NAME ${system})
  set(sources ${all_sources})
  bridge_keep_platform_sources(sources)
  if(NOT sources STREQUAL expected)
    message(FATAL_ERROR "${system}: kept\n  ${sources}\nexpected\n  ${expected}")
  endif()
endfunction()

set(common src/platform/launcher.h src/core/output.cpp)
set(named tests/support/linux_named.cpp tests/support/macos_named.cpp src/platform/sigpipe_linux.cpp.in)
expect_kept(Linux "src/platform/launcher.h;src/platform/launcher_linux.cpp;src/core/output.cpp;tests/support/process_stats_linux.cpp;${named}")
expect_kept(Darwin "src/platform/launcher.h;src/platform/launcher_macos.cpp;src/core/output.cpp;tests/support/process_stats_macos.cpp;${named}")
expect_kept(FreeBSD "${common};${named}")
message(STATUS "platform sources: every case passed")
