# Cross-build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), run under qemu-user (qemu-user-static).
#   cmake --preset aarch64    (or -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LISTING_DEBIAN_ARCHITECTURE arm64)
set(debian_cross_triplet aarch64-linux-gnu)
set(debian_cross_qemu qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
