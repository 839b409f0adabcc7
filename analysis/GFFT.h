#pragma once

#include "AbstractFFT.h"

#include <cmath>
#include <utility>

/*
    Radix-2 decimation-in-time FFTs whose size is a template parameter, so the loop
    bounds, the recursion depth and the twiddle constants are all fixed at compile
    time. The twiddle factor of each combining stage advances by the classic
    trigonometric recurrence over its first quarter turn (the second quarter is
    the first turned by -i); its two constants are computed once per block size,
    so fft() calls no trigonometric function, reads no table and allocates nothing.
*/

namespace gfft_detail
{

/** Constants of the twiddle recurrence for a block of M complex points:
    alpha = -2 sin^2(pi/M), beta = -sin(2 pi/M). Evaluated once, at start-up. */
template <unsigned long M, typename T>
struct TwiddleStep
{
    static inline const T alpha = [] {
        const T s = std::sin (T (M_PI) / T (M));
        return T (-2) * s * s;
    }();
    static inline const T beta = -std::sin (T (2) * T (M_PI) / T (M));
};

/** Transforms a block of M complex points that is already in bit-reversed order:
    both halves first (depth first), then one combining pass over them. */
template <unsigned long M, typename T>
struct DanielsonLanczos
{
    static void apply (T* data)
    {
        constexpr unsigned long half = M / 2;
        DanielsonLanczos<half, T>::apply (data);
        DanielsonLanczos<half, T>::apply (data + 2 * half);

        const T alpha = TwiddleStep<M, T>::alpha;
        const T beta = TwiddleStep<M, T>::beta;
        // The twiddle a quarter turn on, w[k + half/2] = -i w[k], is exact: one
        // step of the recurrence serves two butterflies, which halves its chain
        // of dependent multiplications (the loop's slowest part).
        constexpr unsigned long quarter = half / 2;
        T wr = 1, wi = 0;
        T* a = data;
        T* b = data + 2 * half;

        for (unsigned long k = 0; k < quarter; ++k, a += 2, b += 2)
        {
            butterfly (a, b, wr, wi);
            butterfly (a + 2 * quarter, b + 2 * quarter, wi, -wr);

            const T oldWr = wr;
            wr = wr + (wr * alpha - wi * beta);
            wi = wi + (wi * alpha + oldWr * beta);
        }
    }

    static void butterfly (T* a, T* b, T wr, T wi)
    {
        const T tr = b[0] * wr - b[1] * wi;
        const T ti = b[1] * wr + b[0] * wi;
        b[0] = a[0] - tr;
        b[1] = a[1] - ti;
        a[0] += tr;
        a[1] += ti;
    }
};

/** The two-point block is the bare butterfly. */
template <typename T>
struct DanielsonLanczos<2, T>
{
    static void apply (T* data)
    {
        const T r = data[2], i = data[3];
        data[2] = data[0] - r;
        data[3] = data[1] - i;
        data[0] += r;
        data[1] += i;
    }
};

/** Bit-reversal permutation of N complex points, walked with 1-based indices
    over the doubles. */
template <unsigned long N, typename T>
inline void scramble (T* data)
{
    unsigned long j = 1;
    for (unsigned long i = 1; i < 2 * N; i += 2)
    {
        if (j > i)
        {
            std::swap (data[j - 1], data[i - 1]);
            std::swap (data[j], data[i]);
        }
        unsigned long m = N;
        while (m >= 2 && j > m)
        {
            j -= m;
            m >>= 1;
        }
        j += m;
    }
}

} // namespace gfft_detail

/** FFT of 2^P complex points, behind the interface `Base` (normally AbstractFFT<T>). */
template <unsigned P, typename T, class Base>
class GFFT : public Base
{
public:
    static constexpr unsigned long size = 1ul << P;

    void fft (T* data) override
    {
        gfft_detail::scramble<size, T> (data);
        gfft_detail::DanielsonLanczos<size, T>::apply (data);
    }
};
