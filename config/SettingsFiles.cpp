#include "SettingsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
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
    std::vector<MalformedTag> malformed;                 // start tags of the outermost element and its children
};

bool isNameChar (char c)
{
    // What the framework's parser takes for a name: letters, digits and "_-:." (and
    // every byte of a multi-byte character).
    return std::isalnum ((unsigned char) c) != 0 || c == '_' || c == '-' || c == ':' || c == '.' || (unsigned char) c >= 0x80;
}

bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/** Where the start tag s[lessThan .. greaterThan] stops being a name followed by
    quoted attributes: the text of the first piece that is not one ("x=1"), or
    nothing when the whole tag reads as written. */
std::string firstMalformedPiece (std::string_view s, size_t lessThan, size_t greaterThan)
{
    size_t i = lessThan + 1;
    while (i < greaterThan && isNameChar (s[i]))
        ++i;
    for (;;)
    {
        while (i < greaterThan && isBlank (s[i]))
            ++i;
        if (i == greaterThan || (s[i] == '/' && i + 1 == greaterThan))
            return {};
        const size_t pieceBegin = i;
        while (i < greaterThan && isNameChar (s[i]))
            ++i;
        bool attribute = i > pieceBegin;
        while (attribute && i < greaterThan && isBlank (s[i]))
            ++i;
        attribute = attribute && i < greaterThan && s[i] == '=';
        if (attribute)
            ++i;
        while (attribute && i < greaterThan && isBlank (s[i]))
            ++i;
        attribute = attribute && i < greaterThan && (s[i] == '"' || s[i] == '\'');
        if (attribute)
        {
            const auto closing = s.find (s[i], i + 1);
            attribute = closing != std::string_view::npos && closing < greaterThan;
            i = attribute ? closing + 1 : i;
        }
        if (! attribute)
        {
            size_t pieceEnd = pieceBegin;
            while (pieceEnd < greaterThan && ! isBlank (s[pieceEnd]) && s[pieceEnd] != '/')
                ++pieceEnd;
            return std::string (s.substr (pieceBegin, std::max (pieceEnd, pieceBegin + 1) - pieceBegin));
        }
    }
}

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

        // The parser stops reading a start tag at the first piece that is not a
        // quoted attribute and takes the rest as text: for the outermost element
        // that loses everything inside it, for a section its later values.
        if (s[i + 1] != '/' && depth <= 1)
            if (auto piece = firstMalformedPiece (s, i, end); ! piece.empty())
                scan.malformed.push_back ({ juce::String::fromUTF8 (tagNameAt (s, i).data(), (int) tagNameAt (s, i).size()),
                                            juce::String::fromUTF8 (piece.data(), (int) piece.size()), depth });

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

std::vector<MalformedTag> malformedTags (const juce::String& text)
{
    return scanMarkup (text.toRawUTF8()).malformed;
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
        const auto malformed = std::any_of (scan.malformed.begin(), scan.malformed.end(), [&, b = begin] (const MalformedTag& tag) {
            return tag.depth == 1 && tag.element == juce::String::fromUTF8 (tagNameAt (s, b).data(), (int) tagNameAt (s, b).size());
        });
        if (malformed)
            continue; // what the parser would take from it is not what it says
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
    // The framework's default form, as XmlElement::writeTo (File) writes it.
    return writeTextFile (xml.toString(), file);
}

bool writeTextFile (const juce::String& text, const juce::File& file)
{
    if (whyNotReplaceable (file).isNotEmpty())
        return false;
    // Written beside the target and moved over it: a failed write changes nothing.
    juce::TemporaryFile temporary (file.getLinkedTarget());
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk() || ! out.write (text.toRawUTF8(), text.getNumBytesAsUTF8()))
            return false;
        out.flush(); // syncs the file (fsync) before the rename makes it the settings
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}

namespace
{
/** Whether `name` is one of the framework's temporary names for a target named `stem` + `extension`. */
bool isTemporaryName (const juce::String& name, const juce::String& stem, const juce::String& extension)
{
    // TemporaryFile: "<stem>_temp" + a random int in hex, digits added when taken.
    constexpr int longestDigits = 16;
    const auto prefix = stem + "_temp";
    if (! name.startsWith (prefix) || ! name.endsWith (extension) || name.length() <= prefix.length() + extension.length())
        return false;
    const auto digits = name.substring (prefix.length(), name.length() - extension.length());
    return digits.length() <= longestDigits && digits.containsOnly ("0123456789abcdef");
}
} // namespace

int removeStaleTemporaries (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    const auto stem = target.getFileNameWithoutExtension(), extension = target.getFileExtension();
    const auto latest = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (staleTemporarySeconds);
    int removed = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
    {
        const auto file = entry.getFile();
        if (! isTemporaryName (file.getFileName(), stem, extension))
            continue;
        struct stat info
        {};
        const auto* path = file.getFullPathName().toRawUTF8();
        if (lstat (path, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != getuid())
            continue;
        if (juce::Time ((juce::int64) info.st_mtime * 1000) > latest)
            continue;
        removed += unlink (path) == 0 ? 1 : 0;
    }
    return removed;
}

} // namespace corvane::settingsFiles
