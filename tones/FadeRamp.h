#pragma once

#include <vector>

namespace corvane
{

/** The raised-cosine ramp of a tone transition, one device block of `numSamples`
    long: 0.5 − 0.5 cos (kπ / (n − 1)), exactly 0 at the first element and exactly 1
    at the last. The half-cosine starts and ends with zero slope, so a tone that
    swells or dies away over it does not click.

    The step π / (n − 1) needs two samples. A block of one sample gets {1.0}: the
    change takes effect at once, as there is no room for a ramp. A block of no
    samples (or a negative count) gets an empty ramp. */
std::vector<double> makeFadeRamp (int numSamples);

} // namespace corvane
