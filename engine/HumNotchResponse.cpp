/*
 * Evaluates the notch's transfer function at each string's target frequency and gathers the losses
 * beyond the limit into one sentence for the user.
 */
#include "HumNotchResponse.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>

namespace corvane
{

double humNotchGainDb (const HumFilterCoefficients& notch, double analysisRate, double hz)
{
    // H(z) = B(z) / A(z) on the unit circle at z = e^{jw}.
    const double w = 2.0 * M_PI * hz / analysisRate;
    // The denominator starts at 1 for the undivided y[k] term; a[0] belongs to y[k-1], hence the
    // power j + 1 below.
    std::complex<double> numerator = 0, denominator = 1;
    for (int j = 0; j < 7; ++j)
        numerator += notch.b[j] * std::polar (1.0, -w * j);
    for (int j = 0; j < 6; ++j)
        denominator += notch.a[j] * std::polar (1.0, -w * (j + 1));
    return 20.0 * std::log10 (std::abs (numerator / denominator));
}

std::string humNotchWarningFor (const Tuning& tuning, const HumFilterCoefficients& notch, double analysisRate, int mainsHz)
{
    std::string names;
    double worst = 0;
    int count = 0;
    for (int s = 0; s < numStrings; ++s)
    {
        const double gain = humNotchGainDb (notch, analysisRate, (double) tuning.targetHz (s));
        // Gains are negative for a loss, so -4.1 dB is reported, while exactly -3 dB still passes.
        if (gain >= -humNotchWarningDb)
            continue;
        names += (count > 0 ? " and " : "") + tuning.label (s);
        worst = std::min (worst, gain);
        ++count;
    }
    if (count == 0)
        return {};

    // `worst` is the most negative gain; its sign is flipped to print a loss, -4.13 as "4.1".
    char db[16];
    std::snprintf (db, sizeof (db), "%.1f", -worst);
    return "The " + std::to_string (mainsHz) + " Hz hum filter weakens " + names + (count > 1 ? " by up to " : " by ") + db +
        " dB: " + (count > 1 ? "those strings" : "that string") + " may show less often.";
}

} // namespace corvane
