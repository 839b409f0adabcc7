// Designs the six band-pass decimation filters and writes them as a C++ data
// unit (engine/tables/BandPassTables.cpp).
//
// Each table is a Kaiser-windowed ideal band-pass (difference of two sincs) of a
// fixed length per device rate. The cut-offs, the Kaiser beta and an overall gain
// are found by a Nelder-Mead search that pulls every response figure into the
// middle of its allowed range (see BandPassFigures.h).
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

struct TableShape
{
    int rate;
    int length;
};

constexpr std::array<TableShape, 6> rates {
    { { 8000, 197 }, { 16000, 393 }, { 44100, 1082 }, { 48000, 1177 }, { 88200, 1724 }, { 96000, 1876 } }
};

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

std::vector<double> design (double rate, int length, double lowHz, double highHz, double beta, double gain)
{
    std::vector<double> taps ((size_t) length);
    const double centre = 0.5 * (length - 1);
    const double i0Beta = besselI0 (beta);

    for (int n = 0; n < length; ++n)
    {
        const double t = n - centre;
        const double ideal = t == 0.0 ? 2.0 * (highHz - lowHz) / rate
                                      : (std::sin (2.0 * M_PI * highHz * t / rate) - std::sin (2.0 * M_PI * lowHz * t / rate)) / (M_PI * t);
        const double r = t / centre;
        const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / i0Beta;
        taps[(size_t) n] = gain * ideal * window;
    }
    return taps;
}

// Penalty: zero when every figure sits in the inner 60 % of its range.
double penalty (const std::vector<Measurement>& figures)
{
    double p = 0.0;
    for (auto& m : figures)
    {
        const double centre = 0.5 * (m.allowed.lo + m.allowed.hi);
        const double half = 0.5 * (m.allowed.hi - m.allowed.lo);
        const double excess = std::max (0.0, std::abs (m.value - centre) - 0.6 * half) / std::max (half, 1e-3);
        p += excess * excess;
    }
    return p;
}

using Params = std::array<double, 4>; // low Hz, high Hz, beta, gain

double evaluate (const TableShape& shape, const Params& p, bool full)
{
    if (p[2] < 0.0 || p[3] <= 0.0)
        return 1e9;
    return penalty (measureFigures (design (shape.rate, shape.length, p[0], p[1], p[2], p[3]), shape.rate, full));
}

Params nelderMead (const TableShape& shape, Params start)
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
        score[i] = evaluate (shape, simplex[i], false);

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
        const double rScore = evaluate (shape, reflected, false);
        if (rScore < score[order[0]])
        {
            const auto expanded = along (-2.0);
            const double eScore = evaluate (shape, expanded, false);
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
            const double cScore = evaluate (shape, contracted, false);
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
                    score[order[k]] = evaluate (shape, simplex[order[k]], false);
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

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: design_bandpass OUTPUT.cpp\n";
        return 2;
    }

    std::ostringstream out;
    out << "// Band-pass decimation filters, one per supported device rate.\n"
           "// Generated by tools/generators/design_bandpass.cpp: do not edit by hand.\n\n"
           "#include \"BandPassTables.h\"\n\n"
           "namespace corvane\n{\n\n";

    bool allOk = true;
    std::vector<std::string> names;

    for (auto& shape : rates)
    {
        const Params p = nelderMead (shape, { 50.0, 347.0, 1.0, 1.0 });
        const auto taps = design (shape.rate, shape.length, p[0], p[1], p[2], p[3]);

        std::cerr << shape.rate << " Hz: low " << p[0] << " high " << p[1] << " beta " << p[2] << " gain " << p[3] << "\n";
        for (auto& m : measureFigures (taps, shape.rate, true))
        {
            std::cerr << "  " << (m.ok() ? "ok  " : "FAIL") << " " << m.name << " = " << m.value << "\n";
            allOk = allOk && m.ok();
        }

        const std::string name = "bandPass" + std::to_string (shape.rate);
        names.push_back (name);
        out << "// low cut-off " << p[0] << " Hz, high cut-off " << p[1] << " Hz, Kaiser beta " << p[2] << ", gain " << p[3] << "\n";
        out << "static const double " << name << "[" << shape.length << "] = {\n";
        out << std::setprecision (17);
        for (size_t i = 0; i < taps.size(); ++i)
            out << "    " << taps[i] << (i + 1 < taps.size() ? ",\n" : "\n");
        out << "};\n\n";
    }

    out << "const BandPassTable bandPassTables[numBandPassTables] = {\n";
    for (size_t i = 0; i < rates.size(); ++i)
        out << "    { " << rates[i].rate << ", " << names[i] << ", " << rates[i].length << " },\n";
    out << "};\n\n} // namespace corvane\n";

    std::ofstream file (argv[1]);
    file << out.str();
    return allOk ? 0 : 1;
}
