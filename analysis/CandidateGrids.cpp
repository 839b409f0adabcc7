#include "CandidateGrids.h"

namespace corvane
{

namespace
{
// Offsets from the grid base (nominal - 13 Hz), in tenths of a hertz. Dividing an
// exact integer by 10 rounds once, giving the long double nearest to the decimal.
std::vector<int> offsetsInTenths()
{
    std::vector<int> t;
    for (int v = 0; v <= 30; v += 10) t.push_back (v);    // b .. b+3, 1 Hz
    for (int v = 35; v <= 80; v += 5) t.push_back (v);    // b+3.5 .. b+8, 0.5 Hz
    for (int v = 81; v <= 180; v += 1) t.push_back (v);   // b+8.1 .. b+18, 0.1 Hz
    for (int v = 185; v <= 230; v += 5) t.push_back (v);  // b+18.5 .. b+23, 0.5 Hz
    for (int v = 240; v <= 250; v += 10) t.push_back (v); // b+24, b+25
    return t;
}

std::vector<std::vector<long double>> makeGrids()
{
    const auto offsets = offsetsInTenths();
    std::vector<std::vector<long double>> grids;
    for (int s = 0; s < numStrings; ++s)
    {
        const long long baseTenths = 10LL * ((long long) stringNominalHz[s] - 13);
        std::vector<long double> grid;
        grid.reserve (offsets.size());
        for (int o : offsets)
            grid.push_back ((long double) (baseTenths + o) / 10.0L);
        grids.push_back (std::move (grid));
    }
    return grids;
}
} // namespace

const std::vector<std::vector<long double>>& candidateGrids()
{
    static const auto grids = makeGrids();
    return grids;
}

} // namespace corvane
