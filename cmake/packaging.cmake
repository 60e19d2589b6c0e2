# Installation layout and packages: a .deb on Linux, a .zip on Windows, a
# .tar.gz of the static Linux build (LISTING_STATIC).
include(GNUInstallDirs)

set(CPACK_PACKAGE_CONTACT "listing-transfer developers <developers@listing-transfer.invalid>")

if(WIN32)
  # A portable zip of one folder, listing-transfer-VERSION-windows-x86_64\:
  # the program, a README for Windows users, the licence, the changelog and
  # the sample listing with its transfer. The text files get CR LF line
  # breaks, those of the Windows program's own output, here at build time.
  install(TARGETS listing-transfer RUNTIME DESTINATION .)
  set(package_texts ${PROJECT_BINARY_DIR}/package-texts)
  set(texts  # source in the tree, then its name in the folder
      doc/README-windows.txt README.txt
      LICENSE LICENSE.txt
      CHANGELOG.md CHANGELOG.txt
      examples/contacts.txt examples/contacts.txt
      examples/contacts-transferred.txt examples/contacts-transferred.txt)
  set(made "")
  while(texts)
    list(POP_FRONT texts source text)
    add_custom_command(
      OUTPUT ${package_texts}/${text}
      COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${source}
              -DOUTPUT=${package_texts}/${text} -P ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${source} ${PROJECT_SOURCE_DIR}/cmake/crlf.cmake
      COMMENT "${text} with CR LF line breaks"
      VERBATIM)
    list(APPEND made ${package_texts}/${text})
  endwhile()
  add_custom_target(package-texts ALL DEPENDS ${made})
  install(FILES ${package_texts}/README.txt ${package_texts}/LICENSE.txt
                ${package_texts}/CHANGELOG.txt
          DESTINATION .)
  install(FILES ${package_texts}/examples/contacts.txt
                ${package_texts}/examples/contacts-transferred.txt
          DESTINATION examples)
elseif(LISTING_STATIC)
  # One folder, listing-transfer-VERSION-linux-ARCH/: the program, its
  # manual page (man ./listing-transfer.1 reads it there), the README, the
  # licence, the changelog and the sample listing with its transfer, the
  # texts as they are in the tree but for the page: it names the sample's
  # folder under /usr/local, where the README installs the program and the
  # sample from this folder.
  install(TARGETS listing-transfer RUNTIME DESTINATION .)
  set(listing_program_destination .)
  file(READ ${PROJECT_SOURCE_DIR}/doc/listing-transfer.1 page)
  string(REPLACE /usr/share/doc/listing-transfer /usr/local/share/doc/listing-transfer page "${page}")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package-docs/listing-transfer.1 CONTENT "${page}" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${PROJECT_SOURCE_DIR}/doc/listing-transfer.1)
  install(FILES ${PROJECT_BINARY_DIR}/package-docs/listing-transfer.1 README.md LICENSE
                CHANGELOG.md
          DESTINATION .)
  install(FILES examples/contacts.txt examples/contacts-transferred.txt DESTINATION examples)
else()
  # What Debian expects under /usr/share: a compressed manual page, the
  # copyright file in the machine-readable format, the changelog of a
  # native package (made from CHANGELOG.md), all compressed with gzip -9n
  # so that the bytes do not depend on when they were made.
  find_program(LISTING_GZIP gzip REQUIRED)
  set(package_docs ${PROJECT_BINARY_DIR}/package-docs)

  include(${PROJECT_SOURCE_DIR}/cmake/licence.cmake)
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

  # Before anything is installed: the folders the install is about to make
  # (those of its files, up to the prefix itself, that are not there yet)
  # are added to install_folders.txt in the build folder, deepest first,
  # beside CMake's install_manifest.txt, so that a removal (README, Install)
  # takes the folders the install made and leaves those that were there. A
  # folder listed by an earlier install into the same prefix stays listed
  # while it is there; as with the manifest, the list is of the latest
  # install's prefix. A package's staging install (CPack, DESTDIR) is not
  # recorded.
  set(listing_install_folders
      ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_DOCDIR}/examples)
  install(CODE "
    set(prefix \"\${CMAKE_INSTALL_PREFIX}\")
    set(record \"${PROJECT_BINARY_DIR}/install_folders.txt\")
    if(\"\$ENV{DESTDIR}\" STREQUAL \"\" AND NOT prefix MATCHES \"/_CPack_Packages/\")
      set(made \"\")
      if(EXISTS \"\${record}\")
        file(STRINGS \"\${record}\" listed)
        foreach(folder IN LISTS listed)
          string(FIND \"\${folder}/\" \"\${prefix}/\" at)
          if(IS_DIRECTORY \"\${folder}\" AND at EQUAL 0)
            list(APPEND made \"\${folder}\")
          endif()
        endforeach()
      endif()
      foreach(destination ${listing_install_folders})
        set(folder \"\${prefix}/\${destination}\")
        while(NOT IS_DIRECTORY \"\${folder}\")
          list(APPEND made \"\${folder}\")
          if(folder STREQUAL prefix)
            break()
          endif()
          get_filename_component(folder \"\${folder}\" DIRECTORY)
        endwhile()
      endforeach()
      list(REMOVE_DUPLICATES made)
      list(SORT made)
      list(REVERSE made)  # a folder after those inside it
      list(JOIN made \"\\n\" text)
      if(NOT text STREQUAL \"\")
        string(APPEND text \"\\n\")
      endif()
      file(WRITE \"\${record}\" \"\${text}\")
    endif()")
  install(TARGETS listing-transfer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set(listing_program_destination ${CMAKE_INSTALL_BINDIR})
  # The manual page names the folder of the sample listing: the package's
  # under /usr, as built; under another prefix (a source install in
  # /usr/local, say) it is written again at install time with that prefix's.
  install(CODE "
    set(page \"${package_docs}/listing-transfer.1.gz\")
    set(docdir \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\")
    if(NOT docdir STREQUAL \"/usr/share/doc/listing-transfer\")
      file(READ \"${PROJECT_SOURCE_DIR}/doc/listing-transfer.1\" text)
      string(REPLACE \"/usr/share/doc/listing-transfer\" \"\${docdir}\" text \"\${text}\")
      set(page \"${package_docs}/prefixed/listing-transfer.1\")
      file(WRITE \"\${page}\" \"\${text}\")
      execute_process(COMMAND \"${LISTING_GZIP}\" -9nf \"\${page}\" RESULT_VARIABLE failed)
      if(failed)
        message(FATAL_ERROR \"gzip could not compress the manual page\")
      endif()
      set(page \"\${page}.gz\")
    endif()
    file(INSTALL \"\${page}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")
  install(FILES README.md ${package_docs}/copyright ${package_docs}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES examples/contacts.txt examples/contacts-transferred.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
  # The lintian overrides (each says why its tag does not apply) are for
  # the package alone: CPack installs them into what it packs, and
  # cmake --install never does. (file(INSTALL) puts the staging folder,
  # DESTDIR, in front of the path itself.)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/package-lintian.cmake CONTENT [[
file(INSTALL "@PROJECT_SOURCE_DIR@/doc/lintian-overrides"
     DESTINATION "${CPACK_PACKAGING_INSTALL_PREFIX}/@CMAKE_INSTALL_DATADIR@/lintian/overrides"
     RENAME listing-transfer
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]] @ONLY)
  set(CPACK_INSTALL_SCRIPTS ${PROJECT_BINARY_DIR}/package-lintian.cmake)
endif()

if(NOT WIN32)
  # A stripped install (cmake --install --strip, and the packages) drops
  # the compiler's .comment too, which strip leaves.
  find_program(LISTING_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)  # a cross build's own first
  if(LISTING_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${LISTING_OBJCOPY}\" --remove-section=.comment
          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${listing_program_destination}/listing-transfer\"
          RESULT_VARIABLE failed)
        if(failed)
          message(FATAL_ERROR \"objcopy could not remove .comment\")
        endif()
      endif()")
  endif()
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
  # Stripped when linked (cmake/windows-program.cmake); strip would write a
  # time into the .exe's header.
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Its entries in name order, whatever the file system's.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/zip-in-name-order.cmake)
  set(CPACK_PACKAGE_FILE_NAME listing-transfer-${PROJECT_VERSION}-windows-x86_64)
elseif(LISTING_STATIC)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_PACKAGE_FILE_NAME listing-transfer-${PROJECT_VERSION}-linux-${listing_static_arch})
  # Written again in name order, owned by root, gzip without a time.
  set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/tarball-in-name-order.cmake)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  # Depends from the libraries the program is linked with (dpkg-shlibdeps,
  # from dpkg-dev); without it, their packages by name, unversioned.
  if(CMAKE_CROSSCOMPILING)
    # For another machine: dpkg would name this machine's architecture (the
    # toolchain file names the target's, cmake/debian-cross.cmake), and
    # dpkg-shlibdeps knows only this machine's libraries.
    if(LISTING_DEBIAN_ARCHITECTURE)
      set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${LISTING_DEBIAN_ARCHITECTURE})
    endif()
  else()
    find_program(LISTING_DPKG_SHLIBDEPS dpkg-shlibdeps)
  endif()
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
