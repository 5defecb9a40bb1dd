# The Debian package (`cpack --preset package`, or cpack -G DEB in a build configured with
# CMAKE_INSTALL_PREFIX=/usr): one package "morvane" with every install component, the
# libraries, headers, CMake and pkg-config files, the tools and the documentation. Its run-time
# dependencies (Qt 6, the C++ runtime) come from dpkg-shlibdeps; building on the GUI parts also
# needs Qt's development files, which it recommends.
set(CPACK_PACKAGE_NAME morvane)
set(CPACK_PACKAGE_VENDOR "The morvane developers")
set(MORVANE_PACKAGE_MAINTAINER "The morvane developers <morvane@localhost>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT ${MORVANE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "A C++20 library for polymorphic, owning trees of reflected items (nodrel::TNodrel) on a "
    "small host layer, with a byte-exact stream format, a text form and component streaming. "
    "Contains the shared and static libraries, the headers, the CMake package "
    "(find_package(morvane)), pkg-config files, the nodrel tool and Morvane Designer.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_INSTALL_DIRECTORY morvane)
# Debug information stays out of the package, as in Debian's own (which ship it in -dbgsym).
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The package's own libraries are found in it, not looked up among installed packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_FULL_LIBDIR}
    ${CMAKE_INSTALL_FULL_LIBDIR}/morvane)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-base-dev, cmake, pkg-config")

# The prefix the build was configured for: /usr (the package preset) gives Debian's multiarch
# library directory.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

include(CPack)
