# 32-bit ARM, hard-float ABI, ARMv7-A with NEON, using Debian's arm-linux-gnueabihf GCC.
# Test programs run under qemu-user with the target's C library from its sysroot:
#   cmake -S . -B build/armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/armhf.cmake
#   ctest --test-dir build/armhf -j "$(nproc)"
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(zu_triple arm-linux-gnueabihf)
set(zu_emulator qemu-arm)
# Without -mfpu=neon the compiler's default is VFP only, and hard-float then has no NEON.
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=neon -mfloat-abi=hard")
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
