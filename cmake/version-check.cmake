# Fails unless every artefact names the project's version: CHANGELOG.md's
# newest release, the manual page's .TH line (with that release's date), the
# Debian changelog made from CHANGELOG.md, the Windows version resource made
# from sys/windows.rc.in, and every package name in the READMEs.
#   cmake -DVERSION=1.4.0 -DSOURCE=TREE -DWORK=DIR -P version-check.cmake
set(failures "")
macro(disagree text)
  list(APPEND failures "${text}")
endmacro()

file(STRINGS "${SOURCE}/CHANGELOG.md" newest REGEX "^## " LIMIT_COUNT 1)
if(NOT newest MATCHES "^## ([^ ]+) \\(([0-9-]+) [0-9:]+ UTC\\)$")
  message(FATAL_ERROR "CHANGELOG.md: no release heading `## VERSION (YYYY-MM-DD HH:MM UTC)`: ${newest}")
endif()
set(released "${CMAKE_MATCH_1}")
set(date "${CMAKE_MATCH_2}")
if(NOT released STREQUAL VERSION)
  disagree("CHANGELOG.md's newest release is ${released}")
endif()

file(STRINGS "${SOURCE}/doc/listing-transfer.1" heading REGEX "^\\.TH " LIMIT_COUNT 1)
set(expected ".TH LISTING-TRANSFER 1 ${date} \"listing-transfer ${VERSION}\" \"User Commands\"")
if(NOT heading STREQUAL expected)
  disagree("doc/listing-transfer.1 has `${heading}`, not `${expected}`")
endif()

file(MAKE_DIRECTORY "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -DSOURCE=${SOURCE}/CHANGELOG.md -DOUTPUT=${WORK}/changelog
          -DPACKAGE=listing-transfer "-DMAINTAINER=check <check@invalid>"
          -P "${SOURCE}/cmake/debian-changelog.cmake"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the Debian changelog could not be made from CHANGELOG.md")
endif()
file(READ "${WORK}/changelog" debian)
string(REGEX MATCH "^[^\n]*" debian "${debian}")
string(REPLACE ";" "<semicolon>" debian "${debian}")
if(NOT debian STREQUAL "listing-transfer (${VERSION}) unstable<semicolon> urgency=medium")
  string(REPLACE "<semicolon>" "," debian "${debian}")
  disagree("the Debian changelog opens with `${debian}`")
endif()

# The resource as the Windows build configures it (cmake/windows-program.cmake).
include("${SOURCE}/cmake/windows-version.cmake")
listing_rc_version_numbers(listing_rc_version_numbers "${VERSION}")
set(PROJECT_VERSION "${VERSION}")
set(PROJECT_NAME listing-transfer)
configure_file("${SOURCE}/sys/windows.rc.in" "${WORK}/windows.rc" @ONLY)
file(STRINGS "${WORK}/windows.rc" versions REGEX "VERSION")
string(REPLACE "." "," numbers "${VERSION}")
foreach(line IN LISTS versions)
  if(line MATCHES "^(FILE|PRODUCT)VERSION (.*)$" AND NOT CMAKE_MATCH_2 MATCHES "^${numbers}(,0)*$")
    disagree("sys/windows.rc.in: ${line}")
  elseif(line MATCHES "VALUE \"(File|Product)Version\", \"(.*)\"" AND NOT CMAKE_MATCH_2 STREQUAL VERSION)
    disagree("sys/windows.rc.in: ${line}")
  endif()
endforeach()

foreach(readme README.md doc/README-windows.txt)
  file(STRINGS "${SOURCE}/${readme}" lines REGEX "listing-transfer[-_][0-9]+\\.[0-9]+\\.[0-9]+")
  foreach(line IN LISTS lines)
    string(REGEX MATCHALL "listing-transfer[-_][0-9]+\\.[0-9]+\\.[0-9]+" names "${line}")
    foreach(name IN LISTS names)
      string(REGEX REPLACE "^listing-transfer[-_]" "" named "${name}")
      if(NOT named STREQUAL VERSION)
        disagree("${readme} names ${name}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " said)
  message(FATAL_ERROR "not every artefact names version ${VERSION}:\n  ${said}")
endif()
message(STATUS "version ${VERSION} (${date}) in CMake, CHANGELOG.md, the manual page, the Debian "
               "changelog, the Windows version resource and the READMEs")
