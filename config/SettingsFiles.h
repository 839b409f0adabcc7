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

/** A start tag the framework's parser does not read as written: at `at` (an
    unquoted value such as "x=1", or anything else that is no quoted attribute)
    it stops reading the tag without an error and takes the rest as text. */
struct MalformedTag
{
    juce::String element; // the tag's name
    juce::String at;      // the first piece that is no quoted attribute
    int depth = 0;        // 0: the outermost element, 1: one of its children
};

/** The start tags of the outermost element and of its children that the parser
    would not read as written, in document order. */
std::vector<MalformedTag> malformedTags (const juce::String& text);

/** The complete children of the outermost element of a damaged (for example
    truncated) document whose outermost element has the tag `rootTag`, each
    parsed on its own; children that do not parse, or whose start tag is
    malformed (malformedTags), are left out. */
std::vector<std::unique_ptr<juce::XmlElement>> completeChildrenOf (const juce::String& text, const juce::String& rootTag);

/** Why writing `file` (replacing it) must not happen, or an empty text when it
    may: it is read-only (its owner may not write it), it is not a regular
    file, or it links to something that is not one. */
juce::String whyNotReplaceable (const juce::File& file);

/** Writes `xml` to `file` (through a link to a regular file, to its target) with
    the framework's default options, unless whyNotReplaceable says no; false
    when nothing was written. */
bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file);

/** Writes `text` (UTF-8) as `file`'s whole content, through a link to a regular
    file to its target: into a temporary beside it, synced, then renamed over
    it, so the file is at every moment the old one or the new one, whole.
    Refuses as writeXmlFile; false when nothing was written. Any thread. */
bool writeTextFile (const juce::String& text, const juce::File& file);

/** A save writes a temporary beside its target ("config_9.6.2_temp1a2b3c4d.Xml"
    for "config_9.6.2.Xml") and renames it over the target; a program killed in
    between leaves it behind. This removes such leftovers of `target`: regular files
    of this user (never a link, a folder or another user's file) named exactly
    "<target's name>_temp<hex digits><target's extension>" and unchanged for
    staleTemporarySeconds (another copy of the program may be saving at that
    moment: its temporary lives for milliseconds). Returns how many were removed. */
int removeStaleTemporaries (const juce::File& target);

constexpr int staleTemporarySeconds = 10;

} // namespace corvane::settingsFiles
