# What every Linux cross build shares (included by the toolchain files
# aarch64-linux-gnu.cmake, arm-linux-gnueabihf.cmake, s390x-linux-gnu.cmake,
# which set debian_cross_triplet, debian_cross_qemu and
# LISTING_DEBIAN_ARCHITECTURE first): Debian's cross compiler for the
# triplet (g++-TRIPLET), its sysroot /usr/TRIPLET, and qemu-user
# (qemu-user-static) to run the programs.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${debian_cross_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${debian_cross_triplet}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${debian_cross_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs the programs; it finds the target's dynamic loader and
# libraries in the cross sysroot through QEMU_LD_PREFIX, which the tests
# are given (LISTING_EMULATOR_ENVIRONMENT).
find_program(LISTING_QEMU NAMES ${debian_cross_qemu}-static ${debian_cross_qemu})
if(LISTING_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LISTING_QEMU})
endif()
set(LISTING_EMULATOR_ENVIRONMENT "QEMU_LD_PREFIX=/usr/${debian_cross_triplet}")
