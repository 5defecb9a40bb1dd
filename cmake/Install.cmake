# What `cmake --install` puts where (GNU directories under the prefix), in three components:
#   runtime      the shared libraries
#   development  headers, static libraries, the CMake package, pkg-config files, documentation
#   tools        nodrel, nodrel-edit, Morvane Designer and its demo packages
include(CMakePackageConfigHelpers)

set(MORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/morvane)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/include/ ${PROJECT_SOURCE_DIR}/host/forms/include/
                  ${PROJECT_SOURCE_DIR}/host/design/include/ ${PROJECT_SOURCE_DIR}/nodrel/include/
                  ${PROJECT_SOURCE_DIR}/nodreled/include/
                  ${PROJECT_SOURCE_DIR}/nodrel/design/include/
        DESTINATION ${MORVANE_INSTALL_INCLUDEDIR} COMPONENT development)

# The GUI-free libraries, and those that need Qt 6 Widgets: the package configuration loads the
# second set only where Qt is found.
set(core_targets vcl_rtl nodrel)
if(MORVANE_BUILD_SHARED)
  list(APPEND core_targets vcl_rtl_shared nodrel_shared)
  # The shared tree model finds the shared host runtime beside it in any prefix.
  set_target_properties(nodrel_shared PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()
set(gui_targets vcl_forms vcl_design nodreled nodrel_design vcl50 vcl40 morvane5 morvane4)
foreach(set core gui)
  install(TARGETS ${${set}_targets} EXPORT morvane-${set}-targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
          LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime
                  NAMELINK_COMPONENT development)
  install(EXPORT morvane-${set}-targets NAMESPACE morvane:: DESTINATION ${MORVANE_CMAKE_DIR}
          COMPONENT development)
endforeach()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/morvane-config.cmake.in
                              ${PROJECT_BINARY_DIR}/morvane-config.cmake
                              INSTALL_DESTINATION ${MORVANE_CMAKE_DIR})
# Before 1.0 a minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/morvane-config-version.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/morvane-config.cmake
              ${PROJECT_BINARY_DIR}/morvane-config-version.cmake
        DESTINATION ${MORVANE_CMAKE_DIR} COMPONENT development)

include(${PROJECT_SOURCE_DIR}/cmake/PkgConfig.cmake)

if(MORVANE_BUILD_TOOLS)
  # The programs find the shared libraries they use relative to themselves.
  file(RELATIVE_PATH bin_to_lib ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
  set(tool_targets nodrel_tool nodrel_edit morvane-designer morvane-designer4)
  set_target_properties(${tool_targets} PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
  install(TARGETS ${tool_targets} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
  install(TARGETS morvanedemo5 morvanedemo4 LIBRARY DESTINATION ${MORVANE_DEMO_PACKAGE_DIR}
          COMPONENT tools)
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR}
        COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs
        COMPONENT development)
