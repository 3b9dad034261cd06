include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

install(TARGETS zelssl EXPORT zelssl INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS zelssl-keystore)
install(FILES include/zelssl.h TYPE INCLUDE)

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/zelssl)
install(EXPORT zelssl NAMESPACE zelssl:: FILE zelssl-config.cmake DESTINATION ${package_dir})
write_basic_package_version_file(zelssl-config-version.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zelssl-config-version.cmake DESTINATION ${package_dir})

# The pkg-config file finds the rest from where it lies, so it stays true under `cmake --install --prefix`.
file(RELATIVE_PATH pc_to_include ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(cmake/zelssl.pc.in zelssl.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/zelssl.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
