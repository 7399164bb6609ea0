#pragma once

// The half-band filters with branch A in the low 64-bit lane and branch B in the high
// one, each value in the lane's low 32 bits, shared by the SSE4.1 and the AVX2 files (the
// latter only for the three-operand encoding, which saves the register copies of this
// serial recurrence). Each file includes it after its target options, inside its own
// namespace. pmuldq forms the exact 64-bit product of the 32-bit difference and the Q16
// coefficient; a logical shift by 16 leaves the low 32 bits of the floor division (only
// bits from 48 up differ from the arithmetic shift); differences and sums wrap in 32 bits
// as in the plain kernel. The saturating pack is sat16 exactly.
namespace {

// One section for both branches: y = x_prev + floor((x - y_prev) c / 2^16).
inline __m128i section(__m128i x, __m128i x_prev, __m128i y_prev, __m128i c_q16) {
    return _mm_add_epi32(x_prev, _mm_srli_epi64(_mm_mul_epi32(_mm_sub_epi32(x, y_prev), c_q16), 16));
}

struct Lanes {
    __m128i w0, w1, w2, w3;  // last input, outputs of sections 1, 2, 3
};

// Words first .. first + 3 in the low lane, second .. second + 3 in the high one.
inline Lanes load(const HalfbandState *s, int first, int second) {
    return Lanes{_mm_setr_epi32(s->w[first], 0, s->w[second], 0),
                 _mm_setr_epi32(s->w[first + 1], 0, s->w[second + 1], 0),
                 _mm_setr_epi32(s->w[first + 2], 0, s->w[second + 2], 0),
                 _mm_setr_epi32(s->w[first + 3], 0, s->w[second + 3], 0)};
}

inline void store(HalfbandState *s, int first, int second, const Lanes &l) {
    const __m128i *v[4] = {&l.w0, &l.w1, &l.w2, &l.w3};
    for (int k = 0; k < 4; ++k) {
        s->w[first + k] = _mm_cvtsi128_si32(*v[k]);
        s->w[second + k] = _mm_extract_epi32(*v[k], 2);
    }
}

inline __m128i step(Lanes &l, __m128i u, __m128i c1, __m128i c2, __m128i c3) {
    const __m128i y1 = section(u, l.w0, l.w1, c1);
    const __m128i y2 = section(y1, l.w1, l.w2, c2);
    const __m128i y3 = section(y2, l.w2, l.w3, c3);
    l = Lanes{u, y1, y2, y3};
    return y3;
}

// The two lanes' low words as two adjacent int16, each (v + add) >> shift saturated.
inline uint32_t two_samples(__m128i v, int32_t add, int shift) {
    const __m128i r = _mm_sra_epi32(_mm_add_epi32(v, _mm_set1_epi32(add)), _mm_cvtsi32_si128(shift));
    const __m128i packed = _mm_packs_epi32(_mm_shuffle_epi32(r, _MM_SHUFFLE(3, 1, 2, 0)), r);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(packed));
}

}  // namespace

// Up: branch A (set A) on words 0-3 gives the even outputs, branch B (set B) on words 4-7
// the odd ones; both see every input sample u = x * 1024.
void upsample_by2(const int16_t *input, int32_t count, int16_t *output, HalfbandState *state) {
    const __m128i c1 = _mm_setr_epi32(3284, 0, 12199, 0);
    const __m128i c2 = _mm_setr_epi32(24441, 0, 37471, 0);
    const __m128i c3 = _mm_setr_epi32(49528, 0, 60255, 0);
    Lanes l = load(state, 0, 4);
    for (int32_t n = 0; n < count; ++n) {
        const __m128i u = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(input[n]) << 10));
        const __m128i y = step(l, u, c1, c2, c3);
        const uint32_t pair = two_samples(y, 512, 10);
        std::memcpy(output + 2 * n, &pair, sizeof pair);
    }
    store(state, 0, 4, l);
}

// Down: branch B (set B) on words 0-3 takes the even inputs, branch A (set A) on words 4-7
// the odd ones; each pair gives (p + q + 1024) >> 11.
void downsample_by2(const int16_t *input, int32_t pairs, int16_t *output, HalfbandState *state) {
    const __m128i c1 = _mm_setr_epi32(12199, 0, 3284, 0);
    const __m128i c2 = _mm_setr_epi32(37471, 0, 24441, 0);
    const __m128i c3 = _mm_setr_epi32(60255, 0, 49528, 0);
    Lanes l = load(state, 0, 4);
    for (int32_t m = 0; m < pairs; ++m) {
        const __m128i u = _mm_setr_epi32(static_cast<int32_t>(static_cast<uint32_t>(input[2 * m]) << 10), 0,
                                         static_cast<int32_t>(static_cast<uint32_t>(input[2 * m + 1]) << 10), 0);
        const __m128i y = step(l, u, c1, c2, c3);
        const __m128i sum = _mm_add_epi32(y, _mm_shuffle_epi32(y, _MM_SHUFFLE(1, 0, 3, 2)));
        output[m] = static_cast<int16_t>(two_samples(sum, 1024, 11));
    }
    store(state, 0, 4, l);
}

