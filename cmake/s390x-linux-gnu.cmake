# Cross-build for 64-bit IBM Z Linux, a big-endian machine, with Debian's
# cross compiler (g++-s390x-linux-gnu), run under qemu-user (qemu-user-static).
#   cmake --preset s390x    (or -DCMAKE_TOOLCHAIN_FILE=cmake/s390x-linux-gnu.cmake)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(LISTING_DEBIAN_ARCHITECTURE s390x)
set(debian_cross_triplet s390x-linux-gnu)
set(debian_cross_qemu qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
