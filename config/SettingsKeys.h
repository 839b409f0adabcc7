#pragma once

/**
    The names of the settings file's sections and keys, as stored on disk: the
    settings object's table of defaults and ranges (xmlCorvaneConfig.cpp), the
    panels and the engine all name a key through these. A stored name never
    changes (earlier files are taken over by it); the constant's name may say
    more than the stored one ("showFFTMaxIndictr").
*/
namespace corvane::settingsKeys
{

namespace section
{
constexpr const char* sound = "SOUNDCONTROL";
constexpr const char* display = "DISPLAYCONTROL";
constexpr const char* audio = "AUDIOCONTROL";
constexpr const char* tuning = "TUNING";
} // namespace section

/** The "Sound Control" tab's levels, mutes and recording gain. */
namespace sound
{
constexpr const char* autoGain = "autoGain";
constexpr const char* recordingGain = "recordingGain";
constexpr const char* muteStrings = "muteStrings";
constexpr const char* stringGain = "stringGain";
constexpr const char* muteInput = "muteInput";
constexpr const char* inputGain = "inputGain";
constexpr const char* muteOutput = "muteOutput";
constexpr const char* outputGain = "outputGain";
} // namespace sound

/** The "Display Control" tab's choices (the thresholds' keys: ThresholdSettings.h). */
namespace display
{
constexpr const char* adaptiveWindowFrames = "noOfFullAudioRecordBuffersInCalcs";
constexpr const char* showIndicators = "showIndicators";
constexpr const char* showSpectrum = "showSpectrum";
constexpr const char* showFft = "showFFT";
constexpr const char* showThreshold = "showThreshold";
constexpr const char* showFftMaxIndicator = "showFFTMaxIndictr";
constexpr const char* showFilter = "showFilter";
constexpr const char* showOffTuneValues = "showStringsOffTuneValues";
constexpr const char* calcsInAverage = "noCalcsInAverage";
constexpr const char* fftOrder = "fftOrder";
constexpr const char* lowestFreq = "lowestFreq";
constexpr const char* highestFreq = "highestFreq";
} // namespace display

/** The "Audio Control" tab's filter and preprocessing choices. */
namespace audio
{
constexpr const char* disablePreprocessing = "disableOsAudioPreProcessing";
constexpr const char* use50HzFilter = "use50HzFilter";
constexpr const char* use60HzFilter = "use60HzFilter";
} // namespace audio

/** The "Tuning" tab's tuning, reference pitch, capo and read-out. */
namespace tuning
{
constexpr const char* tuning = "tuning";
constexpr const char* customNotes = "customNotes";
constexpr const char* a4Hz = "a4Hz";
constexpr const char* capo = "capo";
constexpr const char* offTuneUnit = "offTuneUnit";
constexpr const char* inTuneCents = "inTuneCents";
} // namespace tuning

} // namespace corvane::settingsKeys
