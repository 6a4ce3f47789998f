# Read by cpack once for each generator, after CPackConfig.cmake.
if(CPACK_GENERATOR STREQUAL "DEB")
  # A system package holds the bridge alone; the stand-in and the demo are
  # for trying the bridge out, from the archive or a build. A package of one
  # component takes its name, file name and description from these.
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL bridge)
  set(CPACK_DEBIAN_BRIDGE_PACKAGE_NAME "${CPACK_PACKAGE_NAME}")
  set(CPACK_DEBIAN_BRIDGE_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_BRIDGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
endif()
