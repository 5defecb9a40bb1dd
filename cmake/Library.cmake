# The project's libraries, as the build and installed consumers see them:
#
#   morvane_add_library(<target> EXPORT_NAME <name> [SHARED_VARIANT]
#                       SOURCES <file>... [INCLUDE <dir>] [PUBLIC_LINK <lib>...]
#                       [PUBLIC_DEFINITIONS <def>...] [PRIVATE_DEFINITIONS <def>...])
#
# adds the static library <target> (file libmorvane-<name>.a, target morvane::<name> in the
# build and once installed) with the public headers of INCLUDE (relative to the calling
# directory; installed under include/morvane). With SHARED_VARIANT and MORVANE_BUILD_SHARED it
# also adds <target>_shared from the same sources (libmorvane-<name>.so.<soversion>,
# morvane::<name>_shared), which links the shared variant of every PUBLIC_LINK library that has
# one.

# 0.x releases may change the binary interface with every minor version.
if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(MORVANE_SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
else()
  set(MORVANE_SOVERSION ${PROJECT_VERSION_MAJOR})
endif()
# Every public header lies under include/morvane, so that the header folders (vcl/, nodrel/,
# nodreled/) cannot meet another package's in the system's include directory.
set(MORVANE_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/morvane)
# The designer's demo packages: loaded by it alone, so kept out of the library directory.
set(MORVANE_DEMO_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/morvane)

# The include directories of a library: the source folder in the build, the installed folder
# otherwise.
function(morvane_public_includes target)
  foreach(dir ${ARGN})
    cmake_path(ABSOLUTE_PATH dir BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE)
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${dir}>)
  endforeach()
  target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${MORVANE_INSTALL_INCLUDEDIR}>)
endfunction()

function(morvane_add_library target)
  cmake_parse_arguments(L "SHARED_VARIANT" "EXPORT_NAME;INCLUDE"
                        "SOURCES;PUBLIC_LINK;PUBLIC_DEFINITIONS;PRIVATE_DEFINITIONS" ${ARGN})
  if(NOT L_EXPORT_NAME OR NOT L_SOURCES)
    message(FATAL_ERROR "morvane_add_library(${target}): EXPORT_NAME and SOURCES are required")
  endif()
  string(REPLACE "_" "-" file_name "morvane-${L_EXPORT_NAME}")

  set(variants ${target})
  if(L_SHARED_VARIANT AND MORVANE_BUILD_SHARED)
    list(APPEND variants ${target}_shared)
  endif()
  foreach(variant ${variants})
    if(variant STREQUAL target)
      add_library(${variant} STATIC ${L_SOURCES})
      set(export_name ${L_EXPORT_NAME})
      set(links ${L_PUBLIC_LINK})
    else()
      add_library(${variant} SHARED ${L_SOURCES})
      set(export_name ${L_EXPORT_NAME}_shared)
      set_target_properties(${variant} PROPERTIES VERSION ${PROJECT_VERSION}
                                                  SOVERSION ${MORVANE_SOVERSION})
      set(links "")
      foreach(lib ${L_PUBLIC_LINK})
        if(TARGET ${lib}_shared)
          list(APPEND links ${lib}_shared)
        else()
          list(APPEND links ${lib})
        endif()
      endforeach()
    endif()
    set_target_properties(${variant} PROPERTIES OUTPUT_NAME ${file_name}
                                                EXPORT_NAME ${export_name})
    add_library(morvane::${export_name} ALIAS ${variant})
    if(L_INCLUDE)
      morvane_public_includes(${variant} ${L_INCLUDE})
    endif()
    target_compile_features(${variant} PUBLIC cxx_std_20)
    target_compile_definitions(${variant} PUBLIC ${L_PUBLIC_DEFINITIONS}
                                          PRIVATE ${L_PRIVATE_DEFINITIONS})
    target_link_libraries(${variant} PUBLIC ${links})
    morvane_warnings(${variant})
  endforeach()
endfunction()
