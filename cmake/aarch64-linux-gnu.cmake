# SPDX-License-Identifier: MIT
# CMake toolchain for 64-bit ARM Linux (a Raspberry Pi with a 64-bit system): Debian's cross
# compilers and its arm64 libraries beside this machine's (multiarch), found through the cross
# pkg-config. scripts/cross uses it; `scripts/setup arm64` installs what it names.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

# Programs are this machine's; headers, libraries and CMake packages come from the arm64 side.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# ctest runs the arm64 test programs under user-mode emulation. Test programs list their tests
# when ctest starts rather than right after linking, so building never runs an arm64 program.
find_program(VOLTWING_QEMU_AARCH64 qemu-aarch64)
if(VOLTWING_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VOLTWING_QEMU_AARCH64})
endif()
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
