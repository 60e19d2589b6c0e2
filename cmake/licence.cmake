# The licence holder and terms, read from LICENSE (the MIT licence with one
# `Copyright (c) YEARS HOLDER` line):
#   licence_holder  "2026 The listing-transfer authors", the line after "(c) "
#   licence_owner   "The listing-transfer authors", without the years
#   licence_terms   the text after the copyright line, without trailing blank lines
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) ([^\n]*)\n\n" "" licence_terms "${licence}")
set(licence_holder "${CMAKE_MATCH_1}")
if(licence_holder STREQUAL "")
  message(FATAL_ERROR "LICENSE: expected the MIT licence with one Copyright (c) line")
endif()
string(REGEX REPLACE "\n+$" "" licence_terms "${licence_terms}")
string(REGEX REPLACE "^[0-9]+([-, ]+[0-9]+)* " "" licence_owner "${licence_holder}")
