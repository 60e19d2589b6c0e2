# Writes CHANGELOG.md as a Debian changelog (the form dpkg and lintian read):
#   cmake -DSOURCE=CHANGELOG.md -DOUTPUT=changelog -DPACKAGE=name -DMAINTAINER="..." -P debian-changelog.cmake
# CHANGELOG.md: `## VERSION (YYYY-MM-DD HH:MM UTC)` per release, `- ` per change,
# continuation lines indented by two spaces; anything before the first
# release is its preamble and left out, and so is a line that is an HTML
# comment (`<!-- ... -->`, a note to the changelog's writers).

# "Tue, 22 Dec 2026 04:51:00 +0000" for "2026-12-22 04:51 UTC" (Sakamoto's
# weekday).
function(debian_date iso out)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9]) ([0-9][0-9]:[0-9][0-9]) UTC$"
         ok "${iso}")
  if(NOT ok)
    message(FATAL_ERROR "${SOURCE}: release date '${iso}' is not YYYY-MM-DD HH:MM UTC")
  endif()
  set(time "${CMAKE_MATCH_4}")
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")   # math() drops the leading zeros
  math(EXPR day "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekdays ${weekday} weekday_name)
  list(GET months ${index} month_name)
  set(${out} "${weekday_name}, ${CMAKE_MATCH_3} ${month_name} ${year} ${time}:00 +0000" PARENT_SCOPE)
endfunction()

# One list element per line; the characters that mean something to CMake's
# lists are held as placeholders meanwhile.
file(READ "${SOURCE}" source)
string(REPLACE ";" "<semicolon>" source "${source}")
string(REPLACE "[" "<open>" source "${source}")
string(REPLACE "]" "<close>" source "${source}")
string(REPLACE "\n" ";" lines "${source}")
set(text "")
set(trailer "")
foreach(line IN LISTS lines)
  if(line MATCHES "^## ([^ ]+) \\(([^)]+)\\)$")
    set(version "${CMAKE_MATCH_1}")
    debian_date("${CMAKE_MATCH_2}" date)
    string(APPEND text "${trailer}${PACKAGE} (${version}) unstable; urgency=medium\n\n")
    set(trailer "\n -- ${MAINTAINER}  ${date}\n\n")
  elseif(trailer STREQUAL "" OR line MATCHES "^<!--.*-->$")
    # the preamble, or a note
  elseif(line MATCHES "^- (.*)$")
    string(APPEND text "  * ${CMAKE_MATCH_1}\n")
  elseif(line MATCHES "^  (.*)$")
    string(APPEND text "    ${CMAKE_MATCH_1}\n")
  elseif(NOT line STREQUAL "")
    message(FATAL_ERROR "${SOURCE}: not a change or its continuation: ${line}")
  endif()
endforeach()
if(trailer STREQUAL "")
  message(FATAL_ERROR "${SOURCE}: no release")
endif()
string(REGEX REPLACE "\n\n$" "\n" trailer "${trailer}")
set(text "${text}${trailer}")
string(REPLACE "<semicolon>" ";" text "${text}")
string(REPLACE "<open>" "[" text "${text}")
string(REPLACE "<close>" "]" text "${text}")
file(WRITE "${OUTPUT}" "${text}")
