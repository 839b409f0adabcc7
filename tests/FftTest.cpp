// The fixed-size FFT family and its factory.

#include "analysis/FftFactory.h"
#include "analysis/FftStage.h"

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <random>

namespace
{
// The order is the base-2 logarithm of the length, so 8 gives 256 points. The factory hands over a
// raw pointer that the caller owns; the transform is used after the local factory is gone.
std::unique_ptr<AbstractFFT<double>> make (unsigned order)
{
    FftFactory factory;
    registerFftOrders (factory);
    return std::unique_ptr<AbstractFFT<double>> (factory.CreateObject (order));
}

// Reference transform straight from the definition: negative exponent, no scaling, input as pairs
// of real and imaginary parts. Its cost grows with the square of the length.
std::vector<std::complex<double>> naiveDft (const std::vector<double>& interleaved)
{
    const size_t n = interleaved.size() / 2;
    std::vector<std::complex<double>> out (n);
    // Taking k * t modulo n keeps the angle within one turn, so large products cost no precision:
    // for n = 2048 and k = t = 2047 the remainder is 1.
    for (size_t k = 0; k < n; ++k)
        for (size_t t = 0; t < n; ++t)
            out[k] += std::complex<double> (interleaved[2 * t], interleaved[2 * t + 1]) *
                std::polar (1.0, -2.0 * M_PI * (double) (k * t % n) / (double) n);
    return out;
}
} // namespace

TEST (GFFT, SmallSizesFollowTheForwardConvention)
{
    std::vector<double> two { 3, 1, 5, -2 };
    make (1)->fft (two.data());
    // The points are 3 + i and 5 - 2i: their sum is 8 - i, their difference -2 + 3i. Small
    // integers are added without rounding, so the comparison is exact.
    EXPECT_EQ (two, (std::vector<double> { 8, -1, -2, 3 }));

    // X1 = (x0 - x2) - i (x1 - x3), X3 = (x0 - x2) + i (x1 - x3) for real input.
    std::vector<double> four { 1, 0, 2, 0, 4, 0, 8, 0 };
    make (2)->fft (four.data());
    // Bin k sits at 2k and 2k + 1. For the input 1, 2, 4, 8, X1 = (1 - 4) - i (2 - 8) = -3 + 6i; a
    // transform with the opposite sign of exponent would swap X1 and X3.
    EXPECT_NEAR (four[2], -3.0, 1e-12);
    EXPECT_NEAR (four[3], 6.0, 1e-12);
    EXPECT_NEAR (four[6], -3.0, 1e-12);
    EXPECT_NEAR (four[7], -6.0, 1e-12);
}

TEST (GFFT, MatchesADirectDftForEveryTestedSize)
{
    std::mt19937 random (7);
    std::uniform_real_distribution<double> value (-1.0, 1.0);

    for (unsigned order = 1; order <= 11; ++order)
    {
        const size_t n = 1u << order;
        std::vector<double> data (2 * n);
        for (auto& v : data)
            v = value (random);

        // The reference has to be taken first, because the transform overwrites its input.
        const auto expected = naiveDft (data);
        make (order)->fft (data.data());
        for (size_t k = 0; k < n; ++k)
        {
            ASSERT_NEAR (data[2 * k], expected[k].real(), 1e-9 * (double) n) << "order " << order << " bin " << k;
            ASSERT_NEAR (data[2 * k + 1], expected[k].imag(), 1e-9 * (double) n) << "order " << order << " bin " << k;
        }
    }
}

TEST (GFFT, ImpulsesConstantsAndTones)
{
    const unsigned order = 8;
    const size_t n = 256;
    auto fft = make (order);

    std::vector<double> impulse (2 * n, 0.0);
    impulse[0] = 1.0;
    fft->fft (impulse.data());
    for (size_t k = 0; k < n; ++k)
        ASSERT_EQ (std::complex<double> (impulse[2 * k], impulse[2 * k + 1]), std::complex<double> (1.0, 0.0));

    std::vector<double> constant (2 * n, 0.0);
    for (size_t t = 0; t < n; ++t)
        constant[2 * t] = 0.5;
    fft->fft (constant.data());
    // The sum is not divided by the length: 256 × 0.5 = 128.
    EXPECT_NEAR (constant[0], 128.0, 1e-12);
    for (size_t k = 1; k < n; ++k)
        ASSERT_NEAR (std::hypot (constant[2 * k], constant[2 * k + 1]), 0.0, 1e-12);

    const size_t k0 = 10;
    std::vector<double> cosine (2 * n, 0.0);
    for (size_t t = 0; t < n; ++t)
        cosine[2 * t] = std::cos (2.0 * M_PI * (double) (k0 * t) / (double) n);
    fft->fft (cosine.data());
    for (size_t k = 0; k < n; ++k)
    {
        // A real cosine splits evenly between bin 10 and its mirror 256 - 10 = 246, each with 256
        // / 2 = 128.
        const double expected = (k == k0 || k == n - k0) ? 128.0 : 0.0;
        ASSERT_NEAR (std::hypot (cosine[2 * k], cosine[2 * k + 1]), expected, 1e-9) << k;
    }
}

TEST (GFFT, TwiddlesComeFromTheDoublePrecisionRecurrence)
{
    // The recurrence's own values, not the exact trigonometric ones.
    const auto twiddleAt = [] (auto alpha, auto beta, int k) {
        // Each step multiplies by (1 + alpha) + i beta, starting from 1. The old real part is kept
        // because the imaginary part needs it after wr has changed.
        double wr = 1.0, wi = 0.0;
        for (int i = 0; i < k; ++i)
        {
            const double old = wr;
            wr = wr + (wr * alpha - wi * beta);
            wi = wi + (wi * alpha + old * beta);
        }
        return std::complex<double> (wr, wi);
    };
    using namespace gfft_detail;
    // Two steps of an eighth of a turn should reach -i, and the last digit shows the recurrence's
    // rounding. The comparison is exact, so a change of precision or of the order of operations
    // can fail here.
    EXPECT_EQ (twiddleAt (TwiddleStep<8, double>::alpha, TwiddleStep<8, double>::beta, 2), std::complex<double> (0.0, -0.9999999999999998));
    EXPECT_EQ (twiddleAt (TwiddleStep<16, double>::alpha, TwiddleStep<16, double>::beta, 4),
               std::complex<double> (-5.551115123125783e-17, -1.0));
    EXPECT_EQ (twiddleAt (TwiddleStep<16, double>::alpha, TwiddleStep<16, double>::beta, 7),
               std::complex<double> (-0.9238795325112868, -0.38268343236508967));
}

TEST (FftFactory, KnowsOrdersOneToTwentySixOnly)
{
    FftFactory factory;
    registerFftOrders (factory);
    // Registering again must add no duplicates: the count stays at 26.
    registerFftOrders (factory);
    EXPECT_EQ (factory.RegisteredIds().size(), 26u);
    EXPECT_EQ (factory.RegisteredIds().front(), 1u);
    EXPECT_EQ (factory.RegisteredIds().back(), 26u);

    for (unsigned bad : { 0u, 27u })
    {
        try
        {
            // FAIL leaves the test at once, so an object created against expectation is freed
            // first.
            delete factory.CreateObject (bad);
            FAIL() << "order " << bad << " was accepted";
        }
        catch (const FftFactoryError& e)
        {
            EXPECT_STREQ (e.what(), "Unknown Type");
        }
    }

    std::unique_ptr<AbstractFFT<double>> smallest (factory.CreateObject (1));
    // Only construction is tested: running order 26 would need 2^27 doubles, which is 1 GiB of
    // data.
    std::unique_ptr<AbstractFFT<double>> largest (factory.CreateObject (26));
    EXPECT_NE (smallest, nullptr);
    EXPECT_NE (largest, nullptr);
}

TEST (FftStage, ComputesMagnitudesInPlace)
{
    corvane::FftStage stage;
    stage.create (4);
    std::vector<double> frame (32, 0.0);
    for (int t = 0; t < 16; ++t)
        frame[(size_t) (2 * t)] = std::sin (2.0 * M_PI * 3.0 * t / 16.0);
    // The 16 magnitudes replace the first half of the 32 interleaved values.
    stage.computeMagnitudes (frame.data(), 16);
    // A sine of amplitude 1 in bin 3 gives 16 / 2 = 8 there and in its mirror, 16 - 3 = 13.
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR (frame[(size_t) k], (k == 3 || k == 13) ? 8.0 : 0.0, 1e-12) << k;

    // A refused order also discards the stage created before, so exists() has to be checked after
    // a failed create().
    EXPECT_THROW (stage.create (0), FftFactoryError);
    EXPECT_FALSE (stage.exists());
}
