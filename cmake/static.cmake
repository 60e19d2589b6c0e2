# The static Linux build (LISTING_STATIC, the static and static-aarch64
# presets): one program that runs on any Linux of its architecture, with the
# C and C++ runtimes and libedit (with libbsd, libmd and the terminfo
# library, libtinfo) linked in. Position-independent where the toolchain
# can make a static PIE (-static-pie), else plainly static; the hardening
# flags stay as they are.
include(CheckCXXSourceCompiles)
set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
check_cxx_source_compiles("int main() { return 0; }" listing_static_pie)
unset(CMAKE_REQUIRED_LINK_OPTIONS)
if(listing_static_pie AND CMAKE_POSITION_INDEPENDENT_CODE)
  # In the place of -pie, which after -static-pie would make the program
  # dynamic again.
  set(CMAKE_CXX_LINK_OPTIONS_PIE -fPIE -static-pie)
  set(listing_static_said "static PIE")
else()
  set(CMAKE_CXX_LINK_OPTIONS_PIE "")
  add_link_options(-static)
  set(listing_static_said "static, not position-independent")
endif()
message(STATUS "static program: ${listing_static_said}")

# The architecture's name in the tarball's: x86_64, aarch64.
set(listing_static_arch ${CMAKE_SYSTEM_PROCESSOR})
