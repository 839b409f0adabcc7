#pragma once

#include "FftFactory.h"

#include <memory>

namespace corvane
{

/** The spectrum step of an analysis pass: one transform object at a time, created
    by order through the factory, turning a frame of interleaved complex values
    into linear magnitudes in place. Plain C++: used by the engine and the
    offline analyser alike. */
class FftStage
{
public:
    FftStage();

    /** Replaces the transform by one of 2^order points. The old one is released
        first, so after an "Unknown Type" error no transform exists. */
    void create (unsigned int order);
    void release();
    bool exists() const { return transform != nullptr; }

    /** Transforms the 2 * fftSize doubles of `frame`, then stores |X[k]| in element k
        for k < fftSize. Element k is written only after elements 2k and 2k + 1 were
        read, so the in-place conversion is safe. */
    void computeMagnitudes (double* frame, int fftSize);

    FftFactory& getFactory() { return factory; }

private:
    FftFactory factory;
    std::unique_ptr<AbstractFFT<double>> transform;
};

} // namespace corvane
