# What every cross toolchain file here shares. The including file sets CMAKE_SYSTEM_PROCESSOR,
# zu_triple (the Debian cross triple, e.g. arm-linux-gnueabihf), zu_emulator (the qemu-user
# program for the target) and any target flags, then includes this file, which takes the
# compilers, nm and the sysroot /usr/${zu_triple} from the triple.
set(CMAKE_SYSTEM_NAME Linux)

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
set(CMAKE_CROSSCOMPILING_EMULATOR ${zu_emulator};-L;${zu_sysroot})
