# What listing-transfer.exe carries on Windows, included where the target is
# made (transfer/): its resources (sys/windows.rc.in, compiled by windres or
# rc through CMake's RC language), and a PE header without a link time.
include(${PROJECT_SOURCE_DIR}/cmake/licence.cmake)

# A string as an .rc string literal's contents: a quote is doubled, a
# backslash written twice.
function(listing_rc_string out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\"\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

include(${PROJECT_SOURCE_DIR}/cmake/windows-version.cmake)
listing_rc_version_numbers(listing_rc_version_numbers ${PROJECT_VERSION})
listing_rc_string(listing_rc_company "${licence_owner}")
listing_rc_string(listing_rc_copyright "Copyright (c) ${licence_holder}")
listing_rc_string(listing_rc_description
                  "Copies a listing of nine-line entries into six-line blocks")
listing_rc_string(listing_rc_manifest "${PROJECT_SOURCE_DIR}/sys/listing-transfer.manifest")
configure_file(${PROJECT_SOURCE_DIR}/sys/windows.rc.in ${CMAKE_CURRENT_BINARY_DIR}/windows.rc @ONLY)
# windres reads the manifest when it compiles the .rc; a changed manifest
# compiles it again.
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/windows.rc PROPERTIES
  OBJECT_DEPENDS ${PROJECT_SOURCE_DIR}/sys/listing-transfer.manifest)
target_sources(listing-transfer PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/windows.rc)

# The PE header's TimeDateStamp is the link time unless told otherwise; zero
# keeps the same sources giving the same .exe. Optimised builds are stripped
# here, when linked, and not by CPack: strip would write the time of its own
# run (or SOURCE_DATE_EPOCH) into the header again. So the .exe the tests run
# is the one the .zip holds.
if(MINGW)
  target_link_options(listing-transfer PRIVATE -Wl,--no-insert-timestamp
                      "$<$<CONFIG:Release,MinSizeRel>:-s>")
endif()
