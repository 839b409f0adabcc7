#pragma once

#include "tables/HumFilterTables.h"

#include <atomic>

namespace corvane
{

/**
    The mains-hum notch at the analysis rate: y[k] = sum b_j x[k-j] - sum a_j y[k-j],
    in double.

    Choosing another coefficient set (50 / 60 Hz, or another rate) keeps the filter
    history, so switching makes no click. The coefficient pointer is atomic: the
    message thread may switch it while the audio thread filters, and each sample
    sees one whole set.
*/
class HumNotchFilter
{
public:
    void setCoefficients (const HumFilterCoefficients* c) { coefficients.store (c, std::memory_order_release); }
    const HumFilterCoefficients* getCoefficients() const { return coefficients.load (std::memory_order_acquire); }

    void reset()
    {
        for (auto& v : inputs)
            v = 0.0;
        for (auto& v : outputs)
            v = 0.0;
    }

    double process (double x) noexcept
    {
        const auto* c = getCoefficients();
        if (c == nullptr)
            return x;

        // Histories are newest first; shift by one and put x at the front.
        for (int j = 6; j > 0; --j)
            inputs[j] = inputs[j - 1];
        inputs[0] = x;

        double y = 0.0;
        for (int j = 0; j < 7; ++j)
            y += c->b[j] * inputs[j];
        for (int j = 0; j < 6; ++j)
            y -= c->a[j] * outputs[j];

        for (int j = 5; j > 0; --j)
            outputs[j] = outputs[j - 1];
        outputs[0] = y;
        return y;
    }

private:
    std::atomic<const HumFilterCoefficients*> coefficients { nullptr };
    double inputs[7] {};  // x[k] .. x[k-6]
    double outputs[6] {}; // y[k-1] .. y[k-6]
};

} // namespace corvane
