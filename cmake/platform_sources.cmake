# Platform files sit side by side: NAME_linux.cpp holds the Linux code and
# NAME_macos.cpp the macOS code. bridge_keep_platform_sources drops from a
# list of sources the files that belong to another system, so that every
# glob of sources builds only the files of the system being built for.
#
#   file(GLOB_RECURSE SOURCES CONFIGURE_DEPENDS src/*.cpp)
#   bridge_keep_platform_sources(SOURCES)

function(bridge_keep_platform_sources list_name)
  set(sources ${${list_name}})
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    list(FILTER sources EXCLUDE REGEX "_linux\\.cpp$")
  endif()
  if(NOT CMAKE_SYSTEM_NAME STREQUAL "Darwin")
    list(FILTER sources EXCLUDE REGEX "_macos\\.cpp$")
  endif()
  set(${list_name} ${sources} PARENT_SCOPE)
endfunction()
