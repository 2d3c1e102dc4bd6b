# SPDX-License-Identifier: MIT
# Installation in the GNU layout, also what the Debian package (debian/, scripts/package) holds.
#
#   cmake --install build --prefix /usr

include(GNUInstallDirs)

# Reverse-domain name of the project's site: the name of the menu entry and the software-centre
# metadata alike.
set(VANTREL_APP_ID org.example.vantrel.Vantrel)

if(TARGET vantrel)
    install(TARGETS vantrel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(TARGETS vantrel-glyphs vantrel-ctl vantrel-feed RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/vantrel.1 ${PROJECT_SOURCE_DIR}/docs/man/vantrel-glyphs.1
              ${PROJECT_SOURCE_DIR}/docs/man/vantrel-ctl.1 ${PROJECT_SOURCE_DIR}/docs/man/vantrel-feed.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The feeder's examples: an autostart entry and a systemd --user unit to copy and edit.
install(FILES ${PROJECT_SOURCE_DIR}/docs/examples/vantrel-feed.service
              ${PROJECT_SOURCE_DIR}/docs/examples/vantrel-feed.desktop
              ${PROJECT_SOURCE_DIR}/docs/examples/vantrel-ticker.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel/examples)

# The default glyph set the build draws.
get_target_property(VANTREL_BUILT_GLYPHS vantrel-default-glyphs VANTREL_GLYPH_DIR)
set(VANTREL_INSTALLED_GLYPHS ${CMAKE_INSTALL_FULL_DATADIR}/vantrel/glyphs/led-amber)
install(DIRECTORY ${VANTREL_BUILT_GLYPHS}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/vantrel/glyphs/led-amber)

# The menu entry starts the program in the installed set, which is where its folder chooser opens.
set(VANTREL_DESKTOP_FILE ${CMAKE_BINARY_DIR}/data/${VANTREL_APP_ID}.desktop)
set(VANTREL_METAINFO_FILE ${PROJECT_SOURCE_DIR}/data/${VANTREL_APP_ID}.metainfo.xml)
configure_file(${PROJECT_SOURCE_DIR}/data/${VANTREL_APP_ID}.desktop.in ${VANTREL_DESKTOP_FILE} @ONLY)
install(FILES ${VANTREL_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VANTREL_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# The user's documentation: a README of the installed program's own, with the installed paths (the
# source tree's speaks of building), and the examples. The autostart example names the glyph set as
# the Debian package installs it; here it names the set where this install puts it.
set(VANTREL_INSTALLED_DOCS ${CMAKE_INSTALL_FULL_DATADIR}/doc/vantrel)
set(VANTREL_INSTALLED_EXAMPLES ${VANTREL_INSTALLED_DOCS}/examples)
configure_file(${PROJECT_SOURCE_DIR}/docs/README.installed.md.in ${CMAKE_BINARY_DIR}/doc/README.md @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/doc/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)
set(ticker_example ${PROJECT_SOURCE_DIR}/docs/examples/vantrel-ticker.desktop)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel/examples
        USE_SOURCE_PERMISSIONS PATTERN vantrel-ticker.desktop EXCLUDE)
file(READ ${ticker_example} ticker)
string(REPLACE /usr/share/vantrel/glyphs/led-amber ${VANTREL_INSTALLED_GLYPHS} ticker "${ticker}")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/doc/examples/vantrel-ticker.desktop CONTENT "${ticker}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ticker_example})
install(FILES ${CMAKE_BINARY_DIR}/doc/examples/vantrel-ticker.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel/examples)

foreach(size 16 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/src/app/icons/vantrel-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME vantrel.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/data/vantrel.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

if(VANTREL_BUILD_TESTS)
    find_program(DESKTOP_FILE_VALIDATE desktop-file-validate)
    if(DESKTOP_FILE_VALIDATE)
        add_test(NAME desktop_file_valid COMMAND ${DESKTOP_FILE_VALIDATE} ${VANTREL_DESKTOP_FILE})
    endif()
    find_program(APPSTREAMCLI appstreamcli)
    if(APPSTREAMCLI)
        add_test(NAME metainfo_valid COMMAND ${APPSTREAMCLI} validate --no-net ${VANTREL_METAINFO_FILE})
    endif()
endif()
