#include "FadeRamp.h"

#include <cmath>

namespace corvane
{

std::vector<double> makeFadeRamp (int numSamples)
{
    if (numSamples <= 0)
        return {};
    if (numSamples == 1)
        return { 1.0 };

    constexpr double pi = 3.14159265358979323846;
    // sin runs from 3π/2 (value −1) down to π/2 (value +1). The angle is advanced
    // by repeated addition; its rounding error stays far too small to move the
    // end values off exactly 0 and 1.
    const double step = pi / (double) (numSamples - 1);
    std::vector<double> ramp ((size_t) numSamples);
    double angle = 1.5 * pi;
    for (auto& r : ramp)
    {
        r = 0.5 + 0.5 * std::sin (angle);
        angle -= step;
    }
    return ramp;
}

} // namespace corvane
