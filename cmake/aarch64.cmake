# 64-bit ARM (AArch64), using Debian's aarch64-linux-gnu GCC; NEON is part of the base ISA.
# Test programs run under qemu-user with the target's C library from its sysroot:
#   cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake
#   ctest --test-dir build/aarch64 -j "$(nproc)"
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(zu_triple aarch64-linux-gnu)
set(zu_emulator qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
