# Cross-build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu), run under qemu-user (qemu-user-static).
#   cmake --preset aarch64    (or -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(aarch64_prefix aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${aarch64_prefix}-gcc)
set(CMAKE_CXX_COMPILER ${aarch64_prefix}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${aarch64_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs the programs; it finds the target's dynamic loader and
# libraries in the cross sysroot through QEMU_LD_PREFIX, which the tests
# are given (LISTING_EMULATOR_ENVIRONMENT).
find_program(LISTING_QEMU NAMES qemu-aarch64-static qemu-aarch64)
if(LISTING_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LISTING_QEMU})
endif()
set(LISTING_EMULATOR_ENVIRONMENT "QEMU_LD_PREFIX=/usr/${aarch64_prefix}")
