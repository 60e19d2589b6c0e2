# Line editing at a terminal, with libedit (Debian: libedit-dev to build,
# libedit2 to run). AUTO, the default, uses it when it is found, so a
# machine without it still builds the program; ON requires it; OFF leaves
# it out. Without it, sys/line_editor.cpp is the stub whose
# LineEditor::atTerminal() is always null.
#
# Sets listing_line_editing (ON or OFF) and, when ON, the target
# listing_libedit: libedit's header and library, and LISTING_HAVE_LIBEDIT.
set(LISTING_LINE_EDITING AUTO CACHE STRING
    "Line editing at a terminal with libedit: AUTO (when found), ON (required) or OFF")
set_property(CACHE LISTING_LINE_EDITING PROPERTY STRINGS AUTO ON OFF)
string(TOUPPER "${LISTING_LINE_EDITING}" line_editing_asked)
if(NOT line_editing_asked MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "LISTING_LINE_EDITING is AUTO, ON or OFF, not \"${LISTING_LINE_EDITING}\"")
endif()

set(listing_line_editing OFF)
if(WIN32)
  if(line_editing_asked STREQUAL "ON")
    message(FATAL_ERROR "LISTING_LINE_EDITING=ON: line editing with libedit is for Unix systems; "
                        "the Windows console edits the line itself.")
  endif()
  set(line_editing_said "off (the Windows console edits the line itself)")
elseif(line_editing_asked STREQUAL "OFF")
  set(line_editing_said "off")
else()
  find_path(LISTING_LIBEDIT_INCLUDE_DIR histedit.h)
  find_library(LISTING_LIBEDIT_LIBRARY edit)
  if(LISTING_LIBEDIT_INCLUDE_DIR AND LISTING_LIBEDIT_LIBRARY)
    set(listing_line_editing ON)
    set(line_editing_said "on (libedit)")
  elseif(line_editing_asked STREQUAL "ON")
    message(FATAL_ERROR
      "LISTING_LINE_EDITING=ON, but libedit (histedit.h, libedit.so) was not found. Install the "
      "Debian package libedit-dev (apt-get install libedit-dev), or configure with "
      "-DLISTING_LINE_EDITING=AUTO to build without line editing.")
  else()
    set(line_editing_said "off: install libedit-dev")
  endif()
endif()
message(STATUS "line editing at a terminal: ${line_editing_said}")

if(listing_line_editing)
  add_library(listing_libedit INTERFACE)
  target_include_directories(listing_libedit SYSTEM INTERFACE ${LISTING_LIBEDIT_INCLUDE_DIR})
  target_link_libraries(listing_libedit INTERFACE ${LISTING_LIBEDIT_LIBRARY})
  target_compile_definitions(listing_libedit INTERFACE LISTING_HAVE_LIBEDIT)
endif()
