# 32-bit ARM, hard-float ABI, ARMv7-A with NEON, using Debian's arm-linux-gnueabihf GCC.
# Test programs run under qemu-user with the target's C library from its sysroot:
#   cmake -S . -B build/armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
#   ctest --test-dir build/armhf -j "$(nproc)"
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(zu_triple arm-linux-gnueabihf)
set(zu_sysroot /usr/${zu_triple})

set(CMAKE_C_COMPILER ${zu_triple}-gcc)
set(CMAKE_CXX_COMPILER ${zu_triple}-g++)
# Without -mfpu=neon the compiler's default is VFP only, and hard-float then has no NEON.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
# The cross nm reads the shared library's dynamic symbols for the exports test.
find_program(CMAKE_NM NAMES ${zu_triple}-nm)

set(CMAKE_FIND_ROOT_PATH ${zu_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# binfmt_misc is not relied on: every test command starts with the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${zu_sysroot})
