#pragma once

namespace corvane
{

/** A sixth-order mains-hum notch: zeros on the unit circle at f0, 2 f0 and 3 f0,
    unit gain at 0 Hz and at half the analysis rate. a[0] is a1 (a0 = 1 is implicit). */
struct HumFilterCoefficients
{
    double b[7];
    double a[6];
};

// One pair per analysis rate (800, 882, 750 and 840 Hz), for 50 Hz and 60 Hz mains.
extern const HumFilterCoefficients humFilter800Hz50, humFilter800Hz60;
extern const HumFilterCoefficients humFilter882Hz50, humFilter882Hz60;
extern const HumFilterCoefficients humFilter750Hz50, humFilter750Hz60;
extern const HumFilterCoefficients humFilter840Hz50, humFilter840Hz60;

} // namespace corvane
