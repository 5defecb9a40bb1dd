# A pkg-config file for each installed library, in <libdir>/pkgconfig. Each file names its prefix
# relative to its own place, so an installed tree may be moved (or unpacked from the Debian
# package into a scratch root) and still be found with PKG_CONFIG_PATH.
#
#   morvane_pkgconfig(<name> LIB <library> DESCRIPTION <text>
#                     [REQUIRES <module>...] [CFLAGS <flag>...] [LIBS <flag>...]
#                     [LIBS_PRIVATE <flag>...])
file(RELATIVE_PATH pc_to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")

function(morvane_pkgconfig name)
  cmake_parse_arguments(P "" "LIB;DESCRIPTION" "REQUIRES;CFLAGS;LIBS;LIBS_PRIVATE" ${ARGN})
  list(JOIN P_REQUIRES ", " requires)
  list(JOIN P_CFLAGS " " cflags)
  list(JOIN P_LIBS " " libs)
  list(JOIN P_LIBS_PRIVATE " " libs_private)
  set(text "prefix=\${pcfiledir}/${pc_to_prefix}\n"
           "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
           "includedir=\${prefix}/${MORVANE_INSTALL_INCLUDEDIR}\n\n"
           "Name: ${name}\n"
           "Description: ${P_DESCRIPTION} (C++20)\n"
           "Version: ${PROJECT_VERSION}\n")
  if(requires)
    list(APPEND text "Requires: ${requires}\n")
  endif()
  string(STRIP "-I\${includedir} ${cflags}" cflags)
  string(STRIP "-L\${libdir} -l${P_LIB} ${libs}" libs)
  list(APPEND text "Cflags: ${cflags}\n" "Libs: ${libs}\n")
  if(libs_private)
    list(APPEND text "Libs.private: ${libs_private}\n")
  endif()
  set(file ${PROJECT_BINARY_DIR}/pkgconfig/${name}.pc)
  string(JOIN "" text ${text})
  file(WRITE ${file} "${text}")
  install(FILES ${file} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
endfunction()

set(host_definition -DVCL_HOST_VERSION=${MORVANE_HOST_VERSION})
morvane_pkgconfig(morvane-vcl LIB morvane-vcl CFLAGS ${host_definition}
                  LIBS_PRIVATE -pthread -l${CMAKE_DL_LIBS}
                  DESCRIPTION "morvane host runtime: objects, type information, streams")
morvane_pkgconfig(morvane-nodrel LIB morvane-nodrel REQUIRES morvane-vcl
                  DESCRIPTION "morvane tree model TNodrel and its streaming")
morvane_pkgconfig(morvane-vcl-forms LIB morvane-vcl-forms REQUIRES morvane-vcl Qt6Widgets
                  DESCRIPTION "morvane host forms and controls on Qt 6 Widgets (static)")
morvane_pkgconfig(morvane-vcl-design LIB morvane-vcl-design REQUIRES morvane-vcl-forms
                  DESCRIPTION "morvane host design part: property editors, palette (static)")
# The editor window's stored layout is a resource that only a forced reference keeps.
morvane_pkgconfig(morvane-nodreled LIB morvane-nodreled
                  REQUIRES morvane-nodrel morvane-vcl-forms morvane-vcl-design
                  LIBS -Wl,--undefined=vcl_resources_nodreled
                  DESCRIPTION "morvane tree editor window (static)")
morvane_pkgconfig(morvane-nodrel-design LIB morvane-nodrel-design
                  REQUIRES morvane-nodreled morvane-vcl-design
                  DESCRIPTION "morvane design-time support of the tree model (static)")
foreach(version 5 4)
  morvane_pkgconfig(morvane-vcl${version}0 LIB vcl${version}0 REQUIRES Qt6Widgets
                    CFLAGS -DVCL_HOST_VERSION=${version}
                    DESCRIPTION "morvane host library for host version ${version}")
  morvane_pkgconfig(morvane${version} LIB morvane${version} REQUIRES morvane-vcl${version}0
                    DESCRIPTION "morvane component package on vcl${version}0")
endforeach()
