#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/**
    Reading and writing the program's own XML files in the settings folder (the
    settings file, the device state) without trusting what stands there: a link
    to a device, a FIFO, a huge or deeply nested file must neither hang, fill the
    memory nor crash the program at start.
*/
namespace corvane::settingsFiles
{

/** The program's files are a few kilobytes; anything larger is not one of them. */
constexpr juce::int64 maxFileBytes = 1024 * 1024;

/** Ours nest two levels deep. The framework's parser recurses once per level,
    so deeper files are refused before they reach it. */
constexpr int maxNestingDepth = 64;

enum class ReadStatus
{
    absent,     // nothing of that name
    unreadable, // not a regular file (a FIFO, a device, a folder, a broken link) or not readable
    tooLarge,   // a regular file larger than maxFileBytes: not read
    damaged,    // read, but not well-formed XML within the limits
    parsed      // read and parsed
};

struct ReadResult
{
    ReadStatus status = ReadStatus::absent;
    std::unique_ptr<juce::XmlElement> root; // when parsed
    juce::String text;                      // when damaged or parsed: what the file holds
};

/** Reads `file` when it is, or links to, a regular file of at most
    maxFileBytes, opened without blocking (a FIFO swapped in is refused), and
    parses it with parseBounded. */
ReadResult readXmlFile (const juce::File& file);

/** The document element of `text`, or nullptr when the text is not
    well-formed, nests deeper than maxNestingDepth or declares a document type
    (its entities could expand without bound). */
std::unique_ptr<juce::XmlElement> parseBounded (const juce::String& text);

/** The complete children of the outermost element of a damaged (for example
    truncated) document whose outermost element has the tag `rootTag`, each
    parsed on its own; children that do not parse are left out. */
std::vector<std::unique_ptr<juce::XmlElement>> completeChildrenOf (const juce::String& text, const juce::String& rootTag);

/** Why writing `file` (replacing it) must not happen, or an empty text when it
    may: it is read-only (its owner may not write it), it is not a regular
    file, or it links to something that is not one. */
juce::String whyNotReplaceable (const juce::File& file);

/** Writes `xml` to `file` (through a link to a regular file, to its target) with
    the framework's default options, unless whyNotReplaceable says no; false
    when nothing was written. */
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file);

} // namespace corvane::settingsFiles
