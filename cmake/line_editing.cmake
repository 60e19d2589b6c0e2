# Line editing at a terminal, with libedit (Debian: libedit-dev to build,
# libedit2 to run). AUTO, the default, uses it when it is found, so a
# machine without it still builds the program; ON requires it; OFF leaves
# it out. Without it, sys/line_editor.cpp is the stub whose
# LineEditor::atTerminal() is always null.
#
# Sets listing_line_editing (ON or OFF) and, when ON, the target
# listing_libedit: libedit's header and library, and LISTING_HAVE_LIBEDIT.
#
# A static build (LISTING_STATIC) links libedit's archive and those of what
# it needs: libtinfo (ncurses' terminfo library), libbsd and libmd. A cross
# build also looks where Debian's packages of the target's architecture put
# them (multiarch: dpkg --add-architecture arm64, then libedit-dev:arm64),
# /usr/include and /usr/lib/TRIPLET, beside the cross compiler's own tree.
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
  set(multiarch "")
  if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE)
    set(multiarch PATHS /usr/include /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_CMAKE_FIND_ROOT_PATH)
  endif()
  find_path(LISTING_LIBEDIT_INCLUDE_DIR histedit.h)
  find_path(LISTING_LIBEDIT_INCLUDE_DIR histedit.h ${multiarch})
  set(wanted edit)
  set(library_kind libedit.so)
  if(LISTING_STATIC)
    set(wanted edit tinfo bsd md)
    set(library_kind "libedit.a, libtinfo.a, libbsd.a, libmd.a")
  endif()
  set(libraries "")
  foreach(name IN LISTS wanted)
    string(TOUPPER "LISTING_LIB${name}_LIBRARY" variable)
    if(LISTING_STATIC)
      set(variable "${variable}_STATIC")
      set(file lib${name}.a)
    else()
      set(file ${name})
    endif()
    find_library(${variable} NAMES ${file})
    find_library(${variable} NAMES ${file} ${multiarch})
    if(${variable})
      list(APPEND libraries ${${variable}})
    endif()
  endforeach()
  list(LENGTH wanted wanted_count)
  list(LENGTH libraries found_count)
  if(LISTING_LIBEDIT_INCLUDE_DIR AND found_count EQUAL wanted_count)
    set(listing_line_editing ON)
    set(line_editing_said "on (libedit)")
    if(LISTING_STATIC)
      set(line_editing_said "on (libedit, linked in)")
    endif()
  elseif(line_editing_asked STREQUAL "ON")
    message(FATAL_ERROR
      "LISTING_LINE_EDITING=ON, but libedit (histedit.h, ${library_kind}) was not found. "
      "Install the Debian package libedit-dev (apt-get install libedit-dev), or configure with "
      "-DLISTING_LINE_EDITING=AUTO to build without line editing.")
  else()
    set(line_editing_said "off: install libedit-dev")
  endif()
endif()
message(STATUS "line editing at a terminal: ${line_editing_said}")

if(listing_line_editing)
  add_library(listing_libedit INTERFACE)
  target_include_directories(listing_libedit SYSTEM INTERFACE ${LISTING_LIBEDIT_INCLUDE_DIR})
  target_link_libraries(listing_libedit INTERFACE ${libraries})
  target_compile_definitions(listing_libedit INTERFACE LISTING_HAVE_LIBEDIT)
endif()
