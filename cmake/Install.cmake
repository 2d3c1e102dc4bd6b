# Installation (GNU layout) and the Debian package.
#
#   cmake --install build --prefix /usr
#   cd build && cpack -G DEB        (scripts/package does both steps from a clean build)

include(GNUInstallDirs)

if(TARGET vantrel)
    install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vantrel-glyphs vantrel-ctl RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The default glyph set the build draws.
get_target_property(VANTREL_BUILT_GLYPHS vantrel-default-glyphs VANTREL_GLYPH_DIR)
set(VANTREL_INSTALLED_GLYPHS ${CMAKE_INSTALL_FULL_DATADIR}/vantrel/glyphs/led-amber)
install(DIRECTORY ${VANTREL_BUILT_GLYPHS}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantrel/glyphs/led-amber)

# The menu entry starts the program in the installed set, which is where its folder chooser opens.
set(VANTREL_DESKTOP_FILE ${CMAKE_BINARY_DIR}/data/vantrel.desktop)
configure_file(${PROJECT_SOURCE_DIR}/data/vantrel.desktop.in ${VANTREL_DESKTOP_FILE} @ONLY)
install(FILES ${VANTREL_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/vantrel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vantrel.png)
endforeach()

if(VANTREL_BUILD_TESTS)
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
    if(DESKTOP_FILE_VALIDATE)
        add_test(NAME desktop_file_valid COMMAND ${DESKTOP_FILE_VALIDATE} ${VANTREL_DESKTOP_FILE})
    endif()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantrel developers")
set(CPACK_PACKAGE_CONTACT "Vantrel developers <vantrel@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Vantrel developers <vantrel@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Vantrel shows a line of text, typed in or read from a file, as a banner\n"
    "that scrolls across a row of twenty picture cells, each character drawn\n"
    "from a bitmap glyph file. It comes with an amber dot-matrix glyph set and\n"
    "vantrel-glyphs, a tool that draws further sets in other colours or from\n"
    "any installed font.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Dependencies come from the libraries the binaries link (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)
include(CPack)
