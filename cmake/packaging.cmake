# Installation layout and packages: a .deb on Linux, a .zip on Windows.
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "listing-transfer developers <developers@listing-transfer.invalid>")

if(WIN32)
  # A portable zip: the program, its README and its licence side by side.
  install(TARGETS listing-transfer RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
else()
  # What Debian expects under /usr/share: a compressed manual page, the
  # copyright file in the machine-readable format, the changelog of a
  # native package (made from CHANGELOG.md), all compressed with gzip -9n
  # so that the bytes do not depend on when they were made.
  find_program(LISTING_GZIP gzip REQUIRED)
  set(package_docs ${PROJECT_BINARY_DIR}/package-docs)

  file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
  string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" licence_terms "${licence}")
  set(licence_holder "${CMAKE_MATCH_1}")
  if(licence_holder STREQUAL "")
    message(FATAL_ERROR "LICENSE: expected the MIT licence with one Copyright (c) line")
  endif()
  string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
  string(REPLACE "\n\n" "\n.\n" licence_terms "${licence_terms}")
  string(REPLACE "\n" "\n " licence_terms "${licence_terms}")
  file(WRITE ${package_docs}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: ${PROJECT_NAME}\n\n"
       "Files: *\n"
       "Copyright: ${licence_holder}\n"
       "License: Expat\n"
       " ${licence_terms}\n")

  file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md newest REGEX "^## " LIMIT_COUNT 1)
  if(NOT newest MATCHES "^## ${PROJECT_VERSION} ")
    message(FATAL_ERROR "CHANGELOG.md: the newest release is not ${PROJECT_VERSION}: ${newest}")
  endif()
  add_custom_command(
    OUTPUT ${package_docs}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/CHANGELOG.md
            -DOUTPUT=${package_docs}/changelog -DPACKAGE=${PROJECT_NAME}
            "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
            -P ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
    COMMAND ${LISTING_GZIP} -9nf ${package_docs}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian-changelog.cmake
    COMMENT "Debian changelog from CHANGELOG.md"
    VERBATIM)
  add_custom_command(
    OUTPUT ${package_docs}/listing-transfer.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/listing-transfer.1 ${package_docs}
    COMMAND ${LISTING_GZIP} -9nf ${package_docs}/listing-transfer.1
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/listing-transfer.1
    COMMENT "Compressed manual page"
    VERBATIM)
  add_custom_target(package-docs ALL
                    DEPENDS ${package_docs}/changelog.gz ${package_docs}/listing-transfer.1.gz)

  install(TARGETS listing-transfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped install (cmake --install --strip, and the package) drops the
  # compiler's .comment too, which strip leaves.
  find_program(LISTING_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
  if(LISTING_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${LISTING_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/listing-transfer\"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy could not remove .comment\")
        endif()
      endif()")
  endif()
  install(FILES ${package_docs}/listing-transfer.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md ${package_docs}/copyright ${package_docs}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/contacts.txt examples/contacts-transferred.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # Each override says why its tag does not apply.
  install(FILES doc/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
          RENAME listing-transfer)
endif()

set(CPACK_PACKAGE_NAME listing-transfer)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copies a listing of nine-line entries into six-line blocks")
set(CPACK_PACKAGE_DESCRIPTION
    "listing-transfer asks on the console for an input listing and an output
listing, then writes the heading, a rule, and every nine-line entry of the
input as a six-line block of the output; the input is left untouched.")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_PACKAGE_FILE_NAME listing-transfer-${PROJECT_VERSION}-windows-x86_64)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Depends from the libraries the program is linked with (dpkg-shlibdeps,
  # from dpkg-dev); without it, their packages by name, unversioned.
  find_program(LISTING_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(LISTING_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
    if(listing_line_editing)
      string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libedit2")
    endif()
  endif()
endif()
include(CPack)
