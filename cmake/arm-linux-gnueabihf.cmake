# Cross-build for 32-bit ARM Linux (ARMv7, hard float) with Debian's cross
# compiler (g++-arm-linux-gnueabihf), run under qemu-user (qemu-user-static).
# Here size_t has 32 bits and char is unsigned.
#   cmake --preset armhf    (or -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LISTING_DEBIAN_ARCHITECTURE armhf)
set(debian_cross_triplet arm-linux-gnueabihf)
set(debian_cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
