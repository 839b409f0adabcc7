// Designs the six band-pass decimation chains and writes them as a C++ data
// unit (engine/tables/BandPassTables.cpp).
//
// Each chain lowers the device rate in a few stages. The early stages are
// Kaiser-windowed low-passes, each designed straight from its job: pass
// everything that can still fold into the strings' band and stop, by
// stageStopDb, everything that would fold onto it at the stage's output rate.
// The last stage, at twice (or three times) the analysis rate, is a
// Kaiser-windowed ideal band-pass (difference of two sincs) of a fixed length
// whose cut-offs, Kaiser beta and overall gain are found by a Nelder-Mead search
// that pulls every response figure of the whole chain into its allowed range
// (see BandPassFigures.h), then turned into its minimum-phase twin (same
// magnitudes, far less delay); the figures are measured again on the result.
//
// Usage: design_bandpass OUTPUT.cpp

#include "tools/test-support/BandPassFigures.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>

using namespace corvane::bandpass;

namespace
{

struct ChainPlan
{
    int rate;
    std::vector<int> earlyFactors;
    int lastFactor;
    int lastLength;
};

/** The last stage's length: about 78 ms at its input rate, enough for the
    band's steep falling edge with a stop band deep enough. */
constexpr int lastLengthAt1500Hz = 117, lastLengthAt1600Hz = 123, lastLengthAt1764Hz = 136, lastLengthAt2520Hz = 195;

/** Early factors first; the last stage runs at twice the analysis rate (three
    times for 88.2 kHz, whose factor 105 is odd). */
const std::array<ChainPlan, 6> plans { {
    { 8000, { 5 }, 2, lastLengthAt1600Hz },
    { 16000, { 10 }, 2, lastLengthAt1600Hz },
    { 44100, { 5, 5 }, 2, lastLengthAt1764Hz },
    { 48000, { 4, 4, 2 }, 2, lastLengthAt1500Hz },
    { 88200, { 7, 5 }, 3, lastLengthAt2520Hz },
    { 96000, { 8, 4, 2 }, 2, lastLengthAt1500Hz },
} };

/** Attenuation each early stage gives what it must stop (dB), with room for the
    ripple of the stages after it. */
constexpr double stageStopDb = 100.0;

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k)
    {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

double kaiser (int n, int length, double beta)
{
    const double centre = 0.5 * (length - 1);
    const double r = (n - centre) / centre;
    return besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
}

/** The last stage: a Kaiser-windowed ideal band-pass. */
std::vector<double> design (double rate, int length, double lowHz, double highHz, double beta, double gain)
{
    std::vector<double> taps ((size_t) length);
    const double centre = 0.5 * (length - 1);
    for (int n = 0; n < length; ++n)
    {
        const double t = n - centre;
        const double ideal = t == 0.0 ? 2.0 * (highHz - lowHz) / rate
                                      : (std::sin (2.0 * M_PI * highHz * t / rate) - std::sin (2.0 * M_PI * lowHz * t / rate)) / (M_PI * t);
        taps[(size_t) n] = gain * ideal * kaiser (n, length, beta);
    }
    return taps;
}

/** An early stage: passes up to passHz, stops from stopHz by stageStopDb (Kaiser's
    formulas for beta and length), unit gain at 0 Hz, odd length. */
std::vector<double> designLowPass (double rate, double passHz, double stopHz)
{
    const double beta = 0.1102 * (stageStopDb - 8.7);
    int length = (int) std::ceil ((stageStopDb - 7.95) * rate / (14.36 * (stopHz - passHz))) + 1;
    length += length % 2 == 0 ? 1 : 0;
    const double cutoff = 0.5 * (passHz + stopHz);
    std::vector<double> taps ((size_t) length);
    const double centre = 0.5 * (length - 1);
    double sum = 0.0;
    for (int n = 0; n < length; ++n)
    {
        const double t = n - centre;
        const double ideal = t == 0.0 ? 2.0 * cutoff / rate : std::sin (2.0 * M_PI * cutoff * t / rate) / (M_PI * t);
        taps[(size_t) n] = ideal * kaiser (n, length, beta);
        sum += taps[(size_t) n];
    }
    for (auto& t : taps)
        t /= sum;
    return taps;
}

/**
    The minimum-phase filter with (very nearly) the magnitude response of `taps`,
    by the real cepstrum: log |H| on a fine grid, its causal part doubled, back
    through exp. The last stage is long (its steep edge and deep stop band need
    about 78 ms of taps), and a linear-phase filter delays everything by half its
    length, which moves a pluck's attack later into the first frame; the
    minimum-phase filter passes the same magnitudes with most of its energy in
    its first taps. The stop band's zeros are floored at -140 dB for the logarithm.
*/
std::vector<double> minimumPhase (const std::vector<double>& taps)
{
    constexpr int size = 4096;
    const double floorGain = 1e-7;
    std::vector<double> cosTable (size), sinTable (size);
    for (int k = 0; k < size; ++k)
    {
        cosTable[(size_t) k] = std::cos (2.0 * M_PI * k / size);
        sinTable[(size_t) k] = std::sin (2.0 * M_PI * k / size);
    }

    // log |H| on `size` points; real and even, so its cepstrum is a cosine sum.
    std::vector<double> logMag (size);
    for (int k = 0; k < size; ++k)
    {
        double re = 0.0, im = 0.0;
        for (size_t n = 0; n < taps.size(); ++n)
        {
            const auto idx = (size_t) (((long long) k * (long long) n) % size);
            re += taps[n] * cosTable[idx];
            im -= taps[n] * sinTable[idx];
        }
        logMag[(size_t) k] = std::log (std::max (std::hypot (re, im), floorGain));
    }

    std::vector<double> cepstrum (size);
    for (int n = 0; n < size; ++n)
    {
        double c = 0.0;
        for (int k = 0; k < size; ++k)
            c += logMag[(size_t) k] * cosTable[(size_t) (((long long) k * n) % size)];
        cepstrum[(size_t) n] = c / size;
    }

    // Fold: keep n = 0 and n = size / 2, double 1 .. size / 2 - 1, drop the rest.
    std::vector<double> folded (size, 0.0);
    folded[0] = cepstrum[0];
    folded[size / 2] = cepstrum[size / 2];
    for (int n = 1; n < size / 2; ++n)
        folded[(size_t) n] = 2.0 * cepstrum[(size_t) n];

    // H_min = exp (DFT (folded)); h_min = IDFT (H_min), its first taps kept.
    std::vector<double> hRe (size), hIm (size);
    for (int k = 0; k < size; ++k)
    {
        double re = 0.0, im = 0.0;
        for (int n = 0; n <= size / 2; ++n)
        {
            const auto idx = (size_t) (((long long) k * n) % size);
            re += folded[(size_t) n] * cosTable[idx];
            im -= folded[(size_t) n] * sinTable[idx];
        }
        const double magnitude = std::exp (re);
        hRe[(size_t) k] = magnitude * std::cos (im);
        hIm[(size_t) k] = magnitude * std::sin (im);
    }
    std::vector<double> result (taps.size());
    for (size_t n = 0; n < taps.size(); ++n)
    {
        double v = 0.0;
        for (int k = 0; k < size; ++k)
        {
            const auto idx = (size_t) (((long long) k * (long long) n) % size);
            v += hRe[(size_t) k] * cosTable[idx] - hIm[(size_t) k] * sinTable[idx];
        }
        result[n] = v / size;
    }
    return result;
}

/** The early stages of a plan. */
Chain earlyStages (const ChainPlan& plan)
{
    int total = plan.lastFactor;
    for (int f : plan.earlyFactors)
        total *= f;
    const double analysisRate = (double) plan.rate / total;
    const double passHz = lowestFoldingHz (analysisRate);

    Chain chain;
    double rate = plan.rate;
    for (int f : plan.earlyFactors)
    {
        const double out = rate / f;
        chain.push_back ({ designLowPass (rate, passHz, out - passHz), rate, f });
        rate = out;
    }
    return chain;
}

// Penalty: zero when every figure sits in the inner 60 % of its range (a range
// open below: 10 dB under its top).
double penalty (const std::vector<Measurement>& figures)
{
    double p = 0.0;
    for (auto& m : figures)
    {
        double excess = 0.0;
        if (std::isinf (m.allowed.lo))
        {
            excess = std::max (0.0, m.value - (m.allowed.hi - 10.0)) / 10.0;
        }
        else
        {
            const double centre = 0.5 * (m.allowed.lo + m.allowed.hi);
            const double half = 0.5 * (m.allowed.hi - m.allowed.lo);
            excess = std::max (0.0, std::abs (m.value - centre) - 0.6 * half) / std::max (half, 1e-3);
        }
        p += excess * excess;
    }
    return p;
}

using Params = std::array<double, 4>; // low Hz, high Hz, beta, gain

/** Beyond this the window is so narrow that the search finds a second family of
    designs, with a slower falling edge and more pass-band ripple, farther from
    the band the tuner was tuned with. */
constexpr double highestBeta = 14.0;

Chain withLastStage (const ChainPlan& plan, const Chain& early, const Params& p)
{
    Chain chain = early;
    const double rate = early.empty() ? plan.rate : early.back().inputRate / early.back().factor;
    chain.push_back ({ design (rate, plan.lastLength, p[0], p[1], p[2], p[3]), rate, plan.lastFactor });
    return chain;
}

double evaluate (const ChainPlan& plan, const Chain& early, const Params& p, bool full)
{
    if (p[2] < 0.0 || p[2] > highestBeta || p[3] <= 0.0)
        return 1e9;
    return penalty (measureFigures (withLastStage (plan, early, p), plan.rate, full));
}

Params nelderMead (const ChainPlan& plan, const Chain& early, Params start)
{
    const Params steps { 3.0, 3.0, 0.5, 0.03 };
    std::array<Params, 5> simplex;
    std::array<double, 5> score;
    simplex[0] = start;
    for (int i = 1; i < 5; ++i)
    {
        simplex[(size_t) i] = start;
        simplex[(size_t) i][(size_t) i - 1] += steps[(size_t) i - 1];
    }
    for (size_t i = 0; i < 5; ++i)
        score[i] = evaluate (plan, early, simplex[i], false);

    for (int iteration = 0; iteration < 300; ++iteration)
    {
        std::array<size_t, 5> order { 0, 1, 2, 3, 4 };
        std::sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return score[a] < score[b]; });
        if (score[order[0]] == 0.0)
            break;

        Params centroid {};
        for (size_t k = 0; k < 4; ++k)
            for (size_t d = 0; d < 4; ++d)
                centroid[d] += simplex[order[k]][d] / 4.0;

        const auto along = [&] (double t) {
            Params q;
            for (size_t d = 0; d < 4; ++d)
                q[d] = centroid[d] + t * (simplex[order[4]][d] - centroid[d]);
            return q;
        };

        const auto reflected = along (-1.0);
        const double rScore = evaluate (plan, early, reflected, false);
        if (rScore < score[order[0]])
        {
            const auto expanded = along (-2.0);
            const double eScore = evaluate (plan, early, expanded, false);
            simplex[order[4]] = eScore < rScore ? expanded : reflected;
            score[order[4]] = std::min (eScore, rScore);
        }
        else if (rScore < score[order[3]])
        {
            simplex[order[4]] = reflected;
            score[order[4]] = rScore;
        }
        else
        {
            const auto contracted = along (0.5);
            const double cScore = evaluate (plan, early, contracted, false);
            if (cScore < score[order[4]])
            {
                simplex[order[4]] = contracted;
                score[order[4]] = cScore;
            }
            else
            {
                for (size_t k = 1; k < 5; ++k)
                {
                    for (size_t d = 0; d < 4; ++d)
                        simplex[order[k]][d] = simplex[order[0]][d] + 0.5 * (simplex[order[k]][d] - simplex[order[0]][d]);
                    score[order[k]] = evaluate (plan, early, simplex[order[k]], false);
                }
            }
        }
    }

    size_t best = 0;
    for (size_t i = 1; i < 5; ++i)
        if (score[i] < score[best])
            best = i;
    return simplex[best];
}

void writeTaps (std::ostream& out, const std::string& name, const std::vector<double>& taps)
{
    out << "static const double " << name << "[" << taps.size() << "] = {\n";
    out << std::setprecision (17);
    for (size_t i = 0; i < taps.size(); ++i)
        out << "    " << taps[i] << (i + 1 < taps.size() ? ",\n" : "\n");
    out << "};\n\n";
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: design_bandpass OUTPUT.cpp\n";
        return 2;
    }

    std::ostringstream out;
    out << "// Band-pass decimation chains, one per supported device rate.\n"
           "// Generated by tools/generators/design_bandpass.cpp: do not edit by hand.\n\n"
           "#include \"BandPassTables.h\"\n\n"
           "namespace corvane\n{\n\n";

    bool allOk = true;
    std::ostringstream tables;

    for (auto& plan : plans)
    {
        const auto early = earlyStages (plan);
        const Params p = nelderMead (plan, early, { 50.6, 347.9, 9.9, 0.954 });
        auto chain = withLastStage (plan, early, p);
        // Stored oldest first, as the decimator reads every table (tap 0 meets the
        // oldest sample): the impulse response reversed.
        auto lastTaps = minimumPhase (chain.back().taps);
        chain.back().taps.assign (lastTaps.rbegin(), lastTaps.rend());

        std::cerr << plan.rate << " Hz: low " << p[0] << " high " << p[1] << " beta " << p[2] << " gain " << p[3] << "\n";
        for (auto& m : measureFigures (chain, plan.rate, true))
        {
            std::cerr << "  " << (m.ok() ? "ok  " : "FAIL") << " " << m.name << " = " << m.value << "\n";
            allOk = allOk && m.ok();
        }

        tables << "    { " << plan.rate << ", " << chain.size() << ", { ";
        for (size_t k = 0; k < chain.size(); ++k)
        {
            const std::string name = "bandPass" + std::to_string (plan.rate) + "Stage" + std::to_string (k + 1);
            if (k + 1 < chain.size())
                out << "// stage " << k + 1 << ": low-pass, " << (int) chain[k].inputRate << " Hz to "
                    << (int) (chain[k].inputRate / chain[k].factor) << " Hz\n";
            else
                out << "// stage " << k + 1 << ": band-pass (minimum phase), " << chain[k].inputRate << " Hz to "
                    << chain[k].inputRate / chain[k].factor << " Hz; low cut-off " << p[0] << " Hz, high cut-off " << p[1]
                    << " Hz, Kaiser beta " << p[2] << ", gain " << p[3] << "\n";
            writeTaps (out, name, chain[k].taps);
            tables << "{ " << chain[k].factor << ", " << name << ", " << chain[k].taps.size() << " }"
                   << (k + 1 < chain.size() ? ", " : " ");
        }
        tables << "} },\n";
    }

    out << "const BandPassTable bandPassTables[numBandPassTables] = {\n" << tables.str() << "};\n\n} // namespace corvane\n";

    std::ofstream file (argv[1]);
    file << out.str();
    return allOk ? 0 : 1;
}
