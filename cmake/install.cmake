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

# The manual pages are made from the header's comments, so that the two say the same. A page for each family of
# functions, and for each name one that points to it, so that `man zel_secure_soc_write` works.
find_program(AWK awk REQUIRED)
set(man_dir ${PROJECT_BINARY_DIR}/man/man3)
set(man_stamp ${PROJECT_BINARY_DIR}/man/made)
add_custom_command(OUTPUT ${man_stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${man_dir}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
    COMMAND ${AWK} -v out=${man_dir} -v version=${PROJECT_VERSION} -f ${PROJECT_SOURCE_DIR}/docs/man/make_pages.awk
        ${PROJECT_SOURCE_DIR}/include/zelssl.h
    COMMAND ${CMAKE_COMMAND} -E touch ${man_stamp}
    DEPENDS ${PROJECT_SOURCE_DIR}/include/zelssl.h ${PROJECT_SOURCE_DIR}/docs/man/make_pages.awk
    COMMENT "Making the manual pages")
add_custom_target(man_pages ALL DEPENDS ${man_stamp})
install(DIRECTORY ${man_dir} DESTINATION ${CMAKE_INSTALL_MANDIR})
