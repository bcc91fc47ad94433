# Installation as a Linux program, and the .deb made from it by `cpack -G DEB`.
include(GNUInstallDirs)

install(TARGETS advplayer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Where advplayer looks for its video decoder, relative to its own folder's parent.
install(TARGETS advplayer_video LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/advplayer)
foreach(tool odntool sndpatch)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/advplayer.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/man/odntool.1 ${CMAKE_CURRENT_LIST_DIR}/man/sndpatch.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/advplayer.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/advplayer.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The demo game, so an installed copy has something to play: advplayer /usr/share/advplayer/demo
if(TARGET demo_game)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/demo/game/ DESTINATION ${CMAKE_INSTALL_DATADIR}/advplayer/demo)
endif()

set(CPACK_PACKAGE_NAME advplayer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "advplayer developers <advplayer@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Visual novel runtime for .odn archives, with its content toolchain")
set(CPACK_PACKAGE_DESCRIPTION
  "advplayer plays visual novels stored as .odn archives in an SDL window with sound; odntool builds and
takes apart those archives; sndpatch rewrites old voice archives. Includes a short demo game.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Library packages come from the programs' own links; the rest is what they start or load at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic, xdg-utils")
set(CPACK_STRIP_FILES ON)
include(CPack)
