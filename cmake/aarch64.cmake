# 64-bit ARM (AArch64), using Debian's aarch64-linux-gnu GCC; NEON is part of the base ISA.
# Test programs run under qemu-user with the target's C library from its sysroot:
#   cmake -S . -B build/aarch64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64.cmake
#   ctest --test-dir build/aarch64 -j "$(nproc)"
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(zu_triple aarch64-linux-gnu)
set(zu_sysroot /usr/${zu_triple})

set(CMAKE_C_COMPILER ${zu_triple}-gcc)
set(CMAKE_CXX_COMPILER ${zu_triple}-g++)
# The cross nm reads the shared library's dynamic symbols for the exports test.
find_program(CMAKE_NM NAMES ${zu_triple}-nm)

set(CMAKE_FIND_ROOT_PATH ${zu_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# binfmt_misc is not relied on: every test command starts with the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64;-L;${zu_sysroot})
