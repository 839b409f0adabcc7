// The engine linked alone, against the JUCE modules that open no window
// (corvane_juce_core): an engine file that uses a GUI module (a file chooser,
// a component, the application object) fails to link here, whatever its
// includes say. Run as a test it also starts the engine without a display:
// settings read and written, the analysis configured, a warning posted, all
// with the message loop of juce_events only.

#include "NoDeviceManager.h"
#include "engine/TunerEngine.h"

#include <cstdio>

namespace
{
struct WarningsHeard : corvane::EngineListener
{
    void engineWarning (const corvane::EngineWarning& w) override { titles.add (w.title); }
    juce::StringArray titles;
};

int fail (const char* what)
{
    std::fprintf (stderr, "FAIL: %s\n", what);
    return 1;
}

int run (const juce::File& folder)
{
    auto config = std::make_shared<xmlCorvaneConfig> (folder);
    auto engine = std::make_shared<corvane::TunerEngine> (config, std::make_shared<corvane::test::NoDeviceManager>(), folder);
    WarningsHeard heard;
    engine->addListener (&heard);

    if (engine->setupAudio())
        return fail ("a device manager without devices opened one");
    if (! engine->setSampleRate (48000.0))
        return fail ("48 kHz was refused");
    engine->setFftOrder (9);
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (heard.titles.isEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    if (heard.titles != juce::StringArray ("Found no usable audio device!"))
        return fail ("the warning did not come through the message loop");
    engine->removeListener (&heard);
    engine.reset();
    if (! config->flush())
        return fail ("the settings were not written");
    config.reset();

    const auto stored = juce::XmlDocument::parse (folder.getChildFile (xmlCorvaneConfig::configFileName()));
    if (stored == nullptr || stored->getChildByName ("DISPLAYCONTROL")->getIntAttribute ("fftOrder") != 9)
        return fail ("the frame length was not stored");
    return 0;
}
} // namespace

int main()
{
    juce::MessageManager::getInstance();
    const juce::TemporaryFile folder;
    int status = 1;
    if (folder.getFile().createDirectory().wasOk())
        status = run (folder.getFile());
    folder.getFile().deleteRecursively();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    if (status == 0)
        std::puts ("the engine ran without any GUI module");
    return status;
}
