#pragma once

#include "GFFT.h"

#include <loki/Factory.h>

/** Creates the transform for an order (exponent) 1..26; any other key makes the
    factory throw Loki's "Unknown Type" error. */
using FftFactory = Loki::Factory<AbstractFFT<double>, unsigned int>;
using FftFactoryError = Loki::DefaultFactoryError<unsigned int, AbstractFFT<double>>::Exception;

constexpr unsigned int minFftOrder = 1;
constexpr unsigned int maxFftOrder = 26;

/** Registers the 26 transform sizes; registering again leaves the factory unchanged. */
void registerFftOrders (FftFactory& factory);
