# Installs the library, its headers under include/corvane/, a CMake package (find_package(corvane) gives the
# target corvane::corvane) and a pkg-config file.
include(CMakePackageConfigHelpers)

set(CORVANE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/corvane)

install(TARGETS corvane EXPORT corvaneTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
foreach(hdr ${CORVANE_HEADERS})
    file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${hdr})
    get_filename_component(_reldir ${_rel} DIRECTORY)
    install(FILES ${hdr} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/corvane/${_reldir})
endforeach()

install(EXPORT corvaneTargets NAMESPACE corvane:: DESTINATION ${CORVANE_CMAKE_DIR})
# A static archive leaves its private libraries to the consumer's link: the package finds them again.
set(CORVANE_STATIC_PACKAGE OFF)
if(NOT BUILD_SHARED_LIBS)
    set(CORVANE_STATIC_PACKAGE ON)
endif()
configure_package_config_file(cmake/corvaneConfig.cmake.in ${CMAKE_BINARY_DIR}/corvaneConfig.cmake
                              INSTALL_DESTINATION ${CORVANE_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/corvaneConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/corvaneConfig.cmake ${CMAKE_BINARY_DIR}/corvaneConfigVersion.cmake
        DESTINATION ${CORVANE_CMAKE_DIR})

# The pkg-config file finds the prefix from its own place, so the installed tree can move; the way up depends on
# how deep the library directory lies (lib, or lib/<multiarch> under /usr).
set(CORVANE_PC_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(CORVANE_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
    file(RELATIVE_PATH _up "/prefix/${CORVANE_PC_DIR}" "/prefix")
    string(REGEX REPLACE "/$" "" _up "${_up}")
    set(CORVANE_PC_PREFIX "\${pcfiledir}/${_up}")
endif()
configure_file(cmake/corvane.pc.in ${CMAKE_BINARY_DIR}/corvane.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/corvane.pc DESTINATION ${CORVANE_PC_DIR})
