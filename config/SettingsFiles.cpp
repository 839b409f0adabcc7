#include "SettingsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace corvane::settingsFiles
{

namespace
{
/** What a look over a document's markup found, before any parser sees it. The
    markup characters are ASCII, so the UTF-8 bytes are scanned directly. */
struct MarkupScan
{
    int deepest = 0;
    bool tooDeep = false;
    bool declaresDocumentType = false;                   // "<!DOCTYPE" and the like
    std::string_view rootName;                           // tag of the outermost element
    std::vector<std::pair<size_t, size_t>> rootChildren; // [begin, end) of each complete child of the outermost element
};

std::string_view tagNameAt (std::string_view s, size_t lessThan)
{
    size_t end = lessThan + 1;
    while (end < s.size() && std::string_view (" \t\r\n/>").find (s[end]) == std::string_view::npos)
        ++end;
    return s.substr (lessThan + 1, end - lessThan - 1);
}

MarkupScan scanMarkup (std::string_view s)
{
    MarkupScan scan;
    int depth = 0;
    size_t childBegin = std::string_view::npos;
    const auto startsAt = [s] (size_t i, std::string_view what) { return s.compare (i, what.size(), what) == 0; };

    for (size_t i = s.find ('<'); i != std::string_view::npos; i = s.find ('<', i))
    {
        // Comments, character data and processing instructions hold no elements.
        std::string_view closer;
        if (startsAt (i, "<!--"))
            closer = "-->";
        else if (startsAt (i, "<![CDATA["))
            closer = "]]>";
        else if (startsAt (i, "<?"))
            closer = "?>";
        else if (startsAt (i, "<!"))
        {
            scan.declaresDocumentType = true;
            return scan;
        }
        if (! closer.empty())
        {
            const auto end = s.find (closer, i + 2);
            if (end == std::string_view::npos)
                return scan; // cut off inside it
            i = end + closer.size();
            continue;
        }

        // A tag ends at the first '>' outside a quoted attribute value.
        size_t end = i + 1;
        for (char quote = 0; end < s.size(); ++end)
        {
            const char c = s[end];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (end >= s.size())
            return scan; // cut off inside a tag

        if (s[i + 1] == '/')
        {
            if (--depth == 1 && childBegin != std::string_view::npos)
            {
                scan.rootChildren.emplace_back (childBegin, end + 1);
                childBegin = std::string_view::npos;
            }
        }
        else if (s[end - 1] == '/')
        {
            if (depth == 0 && scan.rootName.empty())
                scan.rootName = tagNameAt (s, i);
            else if (depth == 1)
                scan.rootChildren.emplace_back (i, end + 1);
        }
        else
        {
            if (depth == 0 && scan.rootName.empty())
                scan.rootName = tagNameAt (s, i);
            if (++depth == 2)
                childBegin = i;
            scan.deepest = std::max (scan.deepest, depth);
            if (depth > maxNestingDepth)
            {
                scan.tooDeep = true;
                return scan;
            }
        }
        i = end + 1;
    }
    return scan;
}

/** The file's status (following a link), without opening it. */
bool statusOf (const juce::File& file, struct stat& info, bool& isLink)
{
    const auto* path = file.getFullPathName().toRawUTF8();
    if (lstat (path, &info) != 0)
        return false;
    isLink = S_ISLNK (info.st_mode);
    return ! isLink || stat (path, &info) == 0;
}
} // namespace

ReadResult readXmlFile (const juce::File& file)
{
    ReadResult result;
    struct stat info
    {};
    bool isLink = false;
    if (! statusOf (file, info, isLink))
    {
        result.status = (errno == ENOENT && ! isLink) ? ReadStatus::absent : ReadStatus::unreadable;
        return result;
    }
    result.status = ReadStatus::unreadable;
    if (! S_ISREG (info.st_mode))
        return result; // never opened: opening a FIFO or a device can block or have effects
    if (info.st_size > maxFileBytes)
    {
        result.status = ReadStatus::tooLarge;
        return result;
    }

    // O_NONBLOCK: something swapped in after the look above must not hang the start.
    const int fd = open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return result;

    juce::MemoryBlock data;
    bool readOk = fstat (fd, &info) == 0 && S_ISREG (info.st_mode);
    if (readOk)
    {
        // One byte more than allowed tells a file that grew past the limit.
        data.setSize ((size_t) maxFileBytes + 1);
        auto* bytes = static_cast<char*> (data.getData());
        size_t total = 0;
        while (total < data.getSize())
        {
            const auto n = read (fd, bytes + total, data.getSize() - total);
            if (n > 0)
                total += (size_t) n;
            else if (n == 0)
                break;
            else if (errno != EINTR)
            {
                readOk = false;
                break;
            }
        }
        data.setSize (total);
    }
    close (fd);

    if (! readOk)
        return result;
    if ((juce::int64) data.getSize() > maxFileBytes)
    {
        result.status = ReadStatus::tooLarge;
        return result;
    }

    result.text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    result.root = parseBounded (result.text);
    result.status = result.root != nullptr ? ReadStatus::parsed : ReadStatus::damaged;
    return result;
}

std::unique_ptr<juce::XmlElement> parseBounded (const juce::String& text)
{
    const auto scan = scanMarkup (text.toRawUTF8());
    if (scan.tooDeep || scan.declaresDocumentType)
        return nullptr;
    return juce::XmlDocument (text).getDocumentElement();
}

std::vector<std::unique_ptr<juce::XmlElement>> completeChildrenOf (const juce::String& text, const juce::String& rootTag)
{
    std::vector<std::unique_ptr<juce::XmlElement>> children;
    const std::string_view s = text.toRawUTF8();
    const auto scan = scanMarkup (s);
    if (scan.declaresDocumentType || scan.rootName != std::string_view (rootTag.toRawUTF8()))
        return children;

    for (auto [begin, end] : scan.rootChildren)
    {
        const auto part = s.substr (begin, end - begin);
        if (auto child = parseBounded (juce::String::fromUTF8 (part.data(), (int) part.size())))
            children.push_back (std::move (child));
    }
    return children;
}

juce::String whyNotReplaceable (const juce::File& file)
{
    struct stat info
    {};
    bool isLink = false;
    if (! statusOf (file, info, isLink))
        return isLink ? "it is a link to nothing" : juce::String();
    if (! S_ISREG (info.st_mode))
        return "it is not a regular file";
    // The owner's write permission, not access(): a file its owner made
    // read-only stays untouched even for an administrator.
    if ((info.st_mode & S_IWUSR) == 0 || access (file.getFullPathName().toRawUTF8(), W_OK) != 0)
        return "it is read-only";
    return {};
}

bool writeXmlFile (const juce::XmlElement& xml, const juce::File& file)
{
    if (whyNotReplaceable (file).isNotEmpty())
        return false;
    // Written beside the target and moved over it: a failed write changes nothing.
    return xml.writeTo (file.getLinkedTarget());
}

} // namespace corvane::settingsFiles
