# What cpack makes of the install rules, run in the build folder
# (`cpack -G TGZ`, `cpack -G "TGZ;DEB"`); nothing of it is built by
# `cmake --build`:
#
#   TGZ   mcp-bridge-X.Y.Z-SYSTEM.tar.gz: every component, the bridge and the
#         stand-in, the demo client and the demo bundle to try it with
#   DEB   mcp-bridge_X.Y.Z_ARCH.deb: the bridge alone (component "bridge")
#
# The executables are stripped in the packages. A release sets its own
# maintainer: -DBRIDGE_PACKAGE_CONTACT="Name <address>".

set(BRIDGE_PACKAGE_CONTACT "mcp-bridge maintainers <maintainers@mcp-bridge.invalid>"
    CACHE STRING "The maintainer named in the packages")

set(CPACK_PACKAGE_NAME mcp-bridge)
set(CPACK_PACKAGE_VENDOR "mcp-bridge maintainers")
set(CPACK_PACKAGE_CONTACT "${BRIDGE_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Connects MCP clients to the Vantelo VIP desktop application")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "mcp-bridge lets an AI assistant (any MCP client) use the tools of the\n"
  "image application Vantelo VIP. The client starts it as a child process\n"
  "and speaks JSON-RPC 2.0 over standard input and output; the bridge\n"
  "carries each message to the application's MCP endpoint on 127.0.0.1 and\n"
  "the replies back, and answers the handshake and the tool list itself\n"
  "while the application is not running.")
set(CPACK_STRIP_FILES ON)
if(APPLE)
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR TGZ DEB)
endif()

set(CPACK_COMPONENT_BRIDGE_DISPLAY_NAME "mcp-bridge")
set(CPACK_COMPONENT_BRIDGE_DESCRIPTION "The bridge between an MCP client and Vantelo VIP")
set(CPACK_COMPONENT_STANDIN_DISPLAY_NAME "Stand-in application and demo")
set(CPACK_COMPONENT_STANDIN_DESCRIPTION
    "vantelo-standin (serves MCP as the application would), demo-client and the demo bundle")

set(CPACK_DEBIAN_PACKAGE_NAME mcp-bridge)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
find_program(BRIDGE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(BRIDGE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

# The choice of components per generator is made when cpack runs.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_CURRENT_LIST_DIR}/packaging_per_generator.cmake")

include(CPack)
