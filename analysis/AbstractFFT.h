#pragma once

/** A forward complex FFT of a size fixed by the concrete class.

    The buffer holds N complex values interleaved (re, im); the transform works in
    place, unscaled, with the negative-exponent convention, output in natural order. */
template <typename T>
class AbstractFFT
{
public:
    virtual void fft (T* data) = 0;
    virtual ~AbstractFFT() = default;
};
