# The Debian package, made by `cpack -G DEB` in a Release build (see
# scripts/package.sh): the programs, their per-model links, the man pages and
# the bash completion, below /usr. The driver files below the install root
# belong to the printer driver and are not part of it.
set(ZT_PACKAGE_NAME kelpra-tools)
set(ZT_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${ZT_PACKAGE_NAME})

# Debian wants a copyright file and a compressed changelog in the package's
# doc folder.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright DESTINATION ${ZT_DOC_DIR})
set(changelog ${CMAKE_BINARY_DIR}/changelog.Debian.gz)
add_custom_command(
  OUTPUT ${changelog}
  COMMAND ${CMAKE_COMMAND} -DGZIP=${ZT_GZIP}
          -DIN=${CMAKE_CURRENT_LIST_DIR}/changelog.Debian -DOUT=${changelog}
          -P ${CMAKE_CURRENT_LIST_DIR}/gzip_file.cmake
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog.Debian
  COMMENT "Debian changelog" VERBATIM)
add_custom_target(debian_changelog ALL DEPENDS ${changelog})
install(FILES ${changelog} DESTINATION ${ZT_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${ZT_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${ZT_VERSION})
set(CPACK_PACKAGE_VENDOR Zentavo)
set(CPACK_PACKAGE_CONTACT "Kelpra tools maintainers <kelpra-tools@zentavo.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration tools for Kelpra label printers")
set(CPACK_PACKAGE_DESCRIPTION
    "Two command-line tools for the Kelpra label printer driver, which prints
through the LPRng spooler. ztsettings shows and changes a printer's print
settings (copies, cutting, brightness, media size and more) within what the
model allows; ztpapertoollpr adds and deletes custom label formats. Each is
called through a name per printer model, such as ztsettings_kv350e, and works
on the driver files below ${ZT_INSTALL_ROOT_SLASHED}.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Folders of the package get the usual 0755 whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
include(CPack)
