/*
 * Registers a creator for each order, builds the requested transform through the factory and
 * converts its output to magnitudes; create() must succeed before computeMagnitudes() is called.
 */
#include "FftStage.h"

#include <cmath>
#include <utility>

namespace
{
template <unsigned P>
AbstractFFT<double>* createTransform()
{
    return new GFFT<P, double, AbstractFFT<double>>();
}

// Orders runs from 0 to 25, so the + 1 gives keys 1 to 26.
template <unsigned... Orders>
void registerAll (FftFactory& factory, std::integer_sequence<unsigned, Orders...>)
{
    (factory.Register (Orders + 1, &createTransform<Orders + 1>), ...);
}
} // namespace

void registerFftOrders (FftFactory& factory)
{
    registerAll (factory, std::make_integer_sequence<unsigned, maxFftOrder>());
}

namespace corvane
{

FftStage::FftStage()
{
    registerFftOrders (factory);
}

void FftStage::create (unsigned int order)
{
    transform.reset();
    registerFftOrders (factory); // idempotent
    transform.reset (factory.CreateObject (order));
}

void FftStage::release()
{
    transform.reset();
}

void FftStage::computeMagnitudes (double* frame, int fftSize)
{
    transform->fft (frame);
    // Elements from fftSize up keep raw transform output.
    for (int k = 0; k < fftSize; ++k)
        frame[k] = std::hypot (frame[2 * k], frame[2 * k + 1]);
}

} // namespace corvane
