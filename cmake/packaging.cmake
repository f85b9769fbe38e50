# `make package`: two Debian packages built by CPack from the install rules below.
#  - orvane-remote-viewer: the viewer, the engine and recorder it loads (in a
#    private library folder the viewer finds from its own place), its desktop
#    entry, AppStream metadata, icon and manual page;
#  - orvane-remote-tools: the reference host and the parent stand-in.
# Dependencies come from dpkg-shlibdeps' scan of the binaries; what is loaded as
# a plug-in (Qt's platform and image plug-ins) is named by hand.

include(GNUInstallDirs)

set(ORVANE_APP_ID com.orvane.RemoteViewer)
set(ORVANE_MAINTAINER "Orvane Remote developers <packaging@orvane.example>")
set(_pkg ${PROJECT_SOURCE_DIR}/packaging)
set(_out ${CMAKE_BINARY_DIR}/packaging)

# The release date of the metadata and changelog: the last commit's, so that a
# rebuild of the same tree gives the same package.
execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                OUTPUT_VARIABLE _stamp OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE _git)
if(NOT _git EQUAL 0 OR _stamp STREQUAL "")
  string(TIMESTAMP _stamp "%s" UTC)
endif()
set(ENV{SOURCE_DATE_EPOCH} ${_stamp})
string(TIMESTAMP ORVANE_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP ORVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
unset(ENV{SOURCE_DATE_EPOCH})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${_pkg}/${ORVANE_APP_ID}.metainfo.xml ${_pkg}/changelog.in)
configure_file(${_pkg}/${ORVANE_APP_ID}.metainfo.xml ${_out}/${ORVANE_APP_ID}.metainfo.xml @ONLY)
configure_file(${_pkg}/changelog.in ${_out}/changelog @ONLY)

# Manual pages and the changelog go compressed, as Debian wants them.
set(_compressed)
foreach(_page orvane-viewer orvane-host orvane-parent)
  add_custom_command(OUTPUT ${_out}/${_page}.1.gz
                     COMMAND gzip -9nc ${_pkg}/man/${_page}.1 > ${_out}/${_page}.1.gz
                     DEPENDS ${_pkg}/man/${_page}.1 VERBATIM)
  list(APPEND _compressed ${_out}/${_page}.1.gz)
endforeach()
add_custom_command(OUTPUT ${_out}/changelog.gz
                   COMMAND gzip -9nc ${_out}/changelog > ${_out}/changelog.gz
                   DEPENDS ${_out}/changelog VERBATIM)
add_custom_target(packaging_data ALL DEPENDS ${_compressed} ${_out}/changelog.gz)

# The viewer's package.
install(TARGETS orvane-viewer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT viewer)
install(TARGETS OrvaneKEST KESTVideoRec LIBRARY DESTINATION ${ORVANE_PRIVATE_LIBDIR} COMPONENT viewer
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
install(FILES ${_pkg}/${ORVANE_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
        COMPONENT viewer)
install(FILES ${_out}/${ORVANE_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        COMPONENT viewer)
install(FILES ${_pkg}/${ORVANE_APP_ID}.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT viewer)
install(FILES ${_out}/orvane-viewer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT viewer)
install(FILES ${_pkg}/copyright ${_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-remote-viewer COMPONENT viewer)

# The reference host and the parent stand-in.
install(TARGETS orvane-host orvane-parent RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
install(FILES ${_out}/orvane-host.1.gz ${_out}/orvane-parent.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
        COMPONENT tools)
install(FILES ${_pkg}/copyright ${_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/orvane-remote-tools COMPONENT tools)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane-remote)
set(CPACK_PACKAGE_VENDOR "Orvane Remote")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${ORVANE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL "https://orvane.example/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL viewer tools)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host loads the viewer's engine: the same version of it.
set(CPACK_COMPONENT_TOOLS_DEPENDS viewer)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME orvane-remote-viewer)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION net)
# Plug-ins Qt loads by name: the icons' SVG reader, the native Wayland platform.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS "libqt6svg6")
set(CPACK_DEBIAN_VIEWER_PACKAGE_RECOMMENDS "qt6-wayland, adwaita-icon-theme")
# The synopsis, then the long description; CPack indents the long lines itself.
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "remote-desktop viewer of Orvane Remote sessions
The window in which an operator sees and controls one remote computer over
WebRTC: the remote screen fitted, at original size or zoomed, mouse and
keyboard, clipboard, file transfer, recording and screenshots. The Orvane
Remote application starts one viewer per session. Runs natively on Wayland
and on X11.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME orvane-remote-tools)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION net)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "reference host and parent stand-in for Orvane Remote viewers
orvane-host plays the remote computer's side of a session (a generated
desktop or an X display, files, clipboard, sound); orvane-parent starts a
viewer and plays the Orvane Remote application's part. Together they run a
viewer session on one computer for demonstrations and tests.")

include(CPack)
