// The three fixed down-mixes, Q23 gains (8388608 = 1.0), used as listed without scaling.
// Channel order: 5.0 (0x37) = FL FR FC BL BR; 7.0 (0x637) = FL FR FC BL BR SL SR.
// Each table is a fixed-size block, row = output channel; cells beyond the layouts are 0.
// The projection copies its fixed gains from these blocks, so they are written once.
#include "zuResample/zuResample.h"

extern "C" {

// 7.0 to 5.0 in rows 0 .. 4; row 5 and column 7 are 0.
const int32_t rgrgfltChDnMix8_6[6][8] = {
    {4345299, 0, 0, 0, 0, 1585446, 0, 0},
    {0, 4345299, 0, 0, 0, 0, 1585446, 0},
    {0, 0, 4345299, 0, 0, 0, 0, 0},
    {0, 0, 0, 4345299, 0, 4043309, 0, 0},
    {0, 0, 0, 0, 4345299, 0, 4043309, 0},
    {0, 0, 0, 0, 0, 0, 0, 0},
};

// 7.0 to stereo; column 7 is 0. Each row sums to 8396994.
const int32_t rgrgfltChDnMix8_2[2][8] = {
    {1904214, 0, 1350565, 1627390, 998244, 1744830, 771751, 0},
    {0, 1904214, 1350565, 998244, 1627390, 771751, 1744830, 0},
};

// 5.0 to stereo; column 5 is 0. Each row sums to 8388607.
const int32_t rgrgfltChDnMix6_2[2][6] = {
    {2717909, 0, 1920991, 2323644, 1426063, 0},
    {0, 2717909, 1920991, 1426063, 2323644, 0},
};

}  // extern "C"
