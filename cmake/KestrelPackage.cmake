# Installation (cmake --install) and the Debian package (cpack -G DEB).
#
# The installed tree follows the usual Linux layout: the executables in bin, libhostmetrics
# in the library folder with its header, and the program's read-only files (Config,
# language files, manual) in share/kestrel, where AppFolders::programFilesFolder() finds
# them from bin/../share/kestrel. Writable files go to the user's folders at run time.
# Each rule applies only to targets this build has (the window is optional).
set(KESTREL_DATA_DIR ${CMAKE_INSTALL_DATADIR}/kestrel)

foreach(program kestrel kestrel-cli kestrel-sim kestrel-pack)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/Config/Config.ini DESTINATION ${KESTREL_DATA_DIR}/Config)
install(FILES ${CMAKE_SOURCE_DIR}/languages/LanguageEN_COMMON.xml ${CMAKE_SOURCE_DIR}/languages/LanguageCN_COMMON.xml
        ${CMAKE_SOURCE_DIR}/Resources/icon/Kestrel.ico
        DESTINATION ${KESTREL_DATA_DIR})
install(FILES ${KESTREL_MANUAL_FILES} DESTINATION ${KESTREL_DATA_DIR}/Manual)
if(KESTREL_MANUAL_IMAGES)
  install(FILES ${KESTREL_MANUAL_IMAGES} DESTINATION ${KESTREL_DATA_DIR}/Manual/images)
endif()

if(TARGET kestrel)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelvanto.kestrel.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/com.kelvanto.kestrel.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/kestrel.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# libftdi opens the adapter as the plugdev group.
install(FILES ${CMAKE_SOURCE_DIR}/packaging/60-kestrel-ft232r.rules DESTINATION lib/udev/rules.d)

# Bash completion: one script, loaded under each tool's name.
foreach(tool kestrel-cli kestrel-sim kestrel-pack)
  if(TARGET ${tool})
    install(FILES ${CMAKE_SOURCE_DIR}/packaging/kestrel.bash-completion
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${tool})
  endif()
endforeach()

# Man pages: the tools' --help through help2man, the window's written by hand; all
# compressed as Debian wants them.
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
set(KESTREL_MAN_DIR ${CMAKE_BINARY_DIR}/man)
set(KESTREL_MAN_PAGES)
if(GZIP)
  set(man_summary_kestrel-cli "the chassis maintenance tool on the command line")
  set(man_summary_kestrel-sim "a virtual video-processing chassis for trying the tools out")
  set(man_summary_kestrel-pack "build firmware upgrade packages for the chassis")
  foreach(tool kestrel-cli kestrel-sim kestrel-pack)
    if(TARGET ${tool} AND HELP2MAN)
      add_custom_command(OUTPUT ${KESTREL_MAN_DIR}/${tool}.1.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_MAN_DIR}
        COMMAND ${HELP2MAN} --no-info --no-discard-stderr --version-string=${PROJECT_VERSION}
                --name=${man_summary_${tool}} --output=${KESTREL_MAN_DIR}/${tool}.1 $<TARGET_FILE:${tool}>
        COMMAND ${GZIP} -9nf ${KESTREL_MAN_DIR}/${tool}.1
        DEPENDS ${tool}
        COMMENT "Writing the man page of ${tool}")
      list(APPEND KESTREL_MAN_PAGES ${KESTREL_MAN_DIR}/${tool}.1.gz)
    elseif(TARGET ${tool})
      message(WARNING "help2man not found: no man page for ${tool}")
    endif()
  endforeach()
  if(TARGET kestrel)
    add_custom_command(OUTPUT ${KESTREL_MAN_DIR}/kestrel.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_MAN_DIR}
      COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/kestrel.1 > ${KESTREL_MAN_DIR}/kestrel.1.gz
      DEPENDS ${CMAKE_SOURCE_DIR}/packaging/kestrel.1)
    list(APPEND KESTREL_MAN_PAGES ${KESTREL_MAN_DIR}/kestrel.1.gz)
  endif()
  # The package is native (no Debian revision): its changelog is changelog.gz.
  add_custom_command(OUTPUT ${KESTREL_MAN_DIR}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KESTREL_MAN_DIR}
    COMMAND ${GZIP} -9nc ${CMAKE_SOURCE_DIR}/packaging/changelog > ${KESTREL_MAN_DIR}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog)
  add_custom_target(kestrel_man_pages ALL DEPENDS ${KESTREL_MAN_PAGES} ${KESTREL_MAN_DIR}/changelog.gz)
  install(FILES ${KESTREL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${KESTREL_MAN_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrel)
endif()
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kestrel)

# The Debian package: kestrel_<version>_amd64.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Kelvanto)
set(CPACK_PACKAGE_CONTACT "Kelvanto Support <support@kelvanto.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "maintenance tool for a video-processing chassis")
set(CPACK_PACKAGE_DESCRIPTION
    "Kestrel maintains the video-processing chassis it runs beside: firmware\n"
    "upgrades of the output unit, its output settings, the equipment self-check\n"
    "and the host load reports for the chassis' alarm lights. The package carries\n"
    "the window, kestrel-cli (the same on the command line), kestrel-sim (a\n"
    "virtual chassis), kestrel-pack (builds upgrade packages) and the hostmetrics\n"
    "library.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://kelvanto.com/kestrel")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(KESTREL_GUI)
  # The window's Chinese texts need a font with CJK glyphs (without one they show as boxes);
  # the shared-library dependencies are added to these.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk | fonts-wqy-microhei")
  # The help button hands the manual to the desktop's URL handler (xdg-open); Qt's own
  # dialogs (the folder choice) speak Chinese with Qt's translations.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils, qttranslations5-l10n")
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${KESTREL_BIN_DIR})
# libhostmetrics: its shlibs entry, and the library cache rebuilt through dpkg's ldconfig
# trigger (CPack's own shlibs option would call ldconfig from maintainer scripts).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/shlibs "libhostmetrics 1 kestrel (>= ${PROJECT_VERSION})\n")
file(WRITE ${CMAKE_BINARY_DIR}/debian-control/triggers "activate-noawait ldconfig\n")
# The maintainer scripts reload the udev rules (given here, CPack writes no ldconfig calls).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/debian-control/shlibs ${CMAKE_BINARY_DIR}/debian-control/triggers
    ${CMAKE_SOURCE_DIR}/packaging/postinst ${CMAKE_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
