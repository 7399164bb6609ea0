# 32-bit ARM, soft-float calling convention with NEON (softfp), ARMv7-A, using Debian's
# arm-linux-gnueabi GCC. This is the ABI of Android's armeabi-v7a (floating-point
# arguments pass in core registers), so it stands in for it where no NDK is installed.
# Test programs run under qemu-user with the target's C library from its sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7-a)

set(zu_triple arm-linux-gnueabi)
set(zu_sysroot /usr/${zu_triple})

set(CMAKE_C_COMPILER ${zu_triple}-gcc)
set(CMAKE_CXX_COMPILER ${zu_triple}-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp")
# The cross nm reads the shared library's dynamic symbols for the exports test.
find_program(CMAKE_NM NAMES ${zu_triple}-nm)

set(CMAKE_FIND_ROOT_PATH ${zu_sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# binfmt_misc is not relied on: every test command starts with the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${zu_sysroot})
