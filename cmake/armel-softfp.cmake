# 32-bit ARM, soft-float calling convention with NEON (softfp), ARMv7-A, using Debian's
# arm-linux-gnueabi GCC. This is the ABI of Android's armeabi-v7a (floating-point
# arguments pass in core registers), so it stands in for it where no NDK is installed.
# Test programs run under qemu-user with the target's C library from its sysroot.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(zu_triple arm-linux-gnueabi)
set(zu_emulator qemu-arm)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=softfp")
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
