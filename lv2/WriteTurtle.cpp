// Writes the plug-in's Turtle description (manifest.ttl and corvane.ttl) from the
// port list the plug-in itself is built with, so the two cannot drift apart.
//
//   corvane-lv2-turtle BUNDLE_DIR LIBRARY_FILE_NAME UI_LIBRARY_FILE_NAME

#include "InlineDisplay.h"
#include "TunerPorts.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using namespace corvane::lv2;

// One decimal place: 20 becomes "20.0" and -1 becomes "-1.0", so whole numbers too are written as
// Turtle decimals. Anything finer than a tenth is rounded, so 0.04 would be declared as 0.0; a new
// port's range and default need to survive that.
std::string number (float v)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f", (double) v);
    return text;
}

// Escapes the two characters that would end or alter a Turtle string: say "hi" is written with a
// backslash before each inner quote. Line breaks pass through as they are, and a string in single
// double-quotes may not span lines, so the text must hold none. It must not be null either;
// writePort tests the optional comment first.
std::string quoted (const char* text)
{
    std::string s = "\"";
    for (const char* c = text; *c != '\0'; ++c)
    {
        if (*c == '"' || *c == '\\')
            s += '\\';
        s += *c;
    }
    return s + "\"";
}

std::string lowerCase (std::string s)
{
    // The cast matters for bytes above 127: where char is signed they are negative, and
    // std::tolower is undefined for negative values other than EOF.
    for (auto& c : s)
        c = (char) std::tolower ((unsigned char) c);
    return s;
}

/** A port group, as hosts' generic controls lay them out: the settings, each
    string's three readings, the single note's. */
struct PortGroup
{
    std::string symbol, label;
    // A fragment of the plug-in's URI, as in urn:corvane:lv2:tuner#settings. The window's URI is
    // built the same way with "ui", so a group's symbol must be neither that nor another group's.
    std::string uri() const { return std::string (pluginUri) + "#" + symbol; }
};

const PortGroup settingsGroup { "settings", "Settings" };
const PortGroup noteGroup { "note", "Single note" };

// The name depends on the string's index alone, not on the chosen tuning, so the symbols stay the
// same whatever the tuning port says. A name "E2" gives the symbol "e2" and the label "E2 string".
PortGroup stringGroup (int string)
{
    const std::string name = corvane::stringNames[string];
    return { lowerCase (name), name + " string" };
}

// Writes one lv2:port block and stops after its closing bracket, leaving the separator to the
// caller. Inside, each optional property brings its own leading " ;", so whichever are absent, no
// separator is left dangling. Symbol and name are passed beside the description because all
// strings share the three reading templates, whose own symbols would repeat.
void writePort (std::ostream& out, uint32_t index, const PortDescription& p, const std::string& symbol, const std::string& name,
                const PortGroup* group = nullptr)
{
    const bool input = p.kind == PortKind::audioIn || p.kind == PortKind::controlIn;
    const bool audio = p.kind == PortKind::audioIn || p.kind == PortKind::audioOut;
    out << "    lv2:port [\n"
        << "        a lv2:" << (input ? "InputPort" : "OutputPort") << " , lv2:" << (audio ? "AudioPort" : "ControlPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << quoted (symbol.c_str()) << " ;\n"
        << "        lv2:name " << quoted (name.c_str());
    if (p.comment != nullptr)
        out << " ;\n        rdfs:comment " << quoted (p.comment);
    if (group != nullptr)
        out << " ;\n        pg:group <" << group->uri() << ">";
    if (p.designation != nullptr)
        out << " ;\n        lv2:designation lv2:" << p.designation;
    // Audio ports carry samples and have no declared range; their description holds only the zeros
    // PortDescription starts with.
    if (! audio)
    {
        out << " ;\n        lv2:default " << number (p.defaultValue) << " ;\n        lv2:minimum " << number (p.minimum)
            << " ;\n        lv2:maximum " << number (p.maximum);
        if (p.toggled)
            out << " ;\n        lv2:portProperty lv2:toggled";
        if (p.integer)
            out << " ;\n        lv2:portProperty lv2:integer";
        if (p.numChoices > 0)
        {
            out << " ;\n        lv2:portProperty lv2:enumeration";
            for (int c = 0; c < p.numChoices; ++c)
            {
                // Without a list of its own, a port's choices are the tuning presets and each
                // value is the preset's index, so the third is 2.0. This indexes the presets up to
                // numChoices, which main has checked against their number.
                const char* label = p.choices != nullptr ? p.choices[c].label : corvane::tuningPresets()[(size_t) c].name;
                const float value = p.choices != nullptr ? p.choices[c].value : (float) c;
                out << " ;\n        lv2:scalePoint [ rdfs:label " << quoted (label) << " ; rdf:value " << number (value) << " ]";
            }
        }
        if (p.unit != nullptr)
            out << " ;\n        units:unit units:" << p.unit;
    }
    out << " \n    ]";
}

std::string pluginDescription()
{
    std::ostringstream out;
    out << "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
        << "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
        << "@prefix idpy: <" LV2_INLINEDISPLAY_PREFIX "> .\n"
        << "@prefix log: <http://lv2plug.in/ns/ext/log#> .\n"
        << "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
        << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
        << "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
        << "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n"
        << "<" << pluginUri << ">\n"
        << "    a lv2:Plugin , lv2:AnalyserPlugin , doap:Project ;\n"
        << "    doap:name \"Corvane\" ;\n"
        << "    doap:license <http://spdx.org/licenses/GPL-3.0-or-later> ;\n"
        << "    doap:maintainer [ foaf:name \"Corvane developers\" ] ;\n"
        << "    rdfs:comment \"Reads all six strings of a guitar at once: for each string whether it sounds, its frequency and how far it "
           "is from its note, on control outputs. The input passes through to the output.\" ;\n"
        << "    lv2:minorVersion 2 ;\n"
        << "    lv2:microVersion 0 ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , log:log , urid:map , idpy:queue_draw ;\n"
        << "    lv2:extensionData idpy:interface ;\n"
        << "    ui:ui <" << uiUri << "> ;\n";

    writePort (out, inputPort, { "in", "Input", PortKind::audioIn }, "in", "Input");
    // The ports all belong to one Turtle subject, so a semicolon goes before each further port and
    // the full stop comes only after the last note output.
    out << " ;\n";
    writePort (out, outputPort, { "out", "Output", PortKind::audioOut }, "out", "Output");

    for (uint32_t i = 0; i < numControlInputs; ++i)
    {
        // The host's own bypass switch belongs to no group of settings.
        const auto& port = controlInputs[i];
        out << " ;\n";
        writePort (out, firstControlInput + i, port, port.symbol, port.name, port.designation == nullptr ? &settingsGroup : nullptr);
    }

    // Follows the index layout of readingPort: with eight control inputs the readings start at 10,
    // so the second string's cents output is 10 + 3 + 2 = 15.
    for (int s = 0; s < corvane::numStrings; ++s)
        for (uint32_t k = 0; k < readingsPerString; ++k)
        {
            const auto& t = readingTemplates[k];
            const std::string stringName = corvane::stringNames[s];
            out << " ;\n";
            const auto group = stringGroup (s);
            writePort (out, readingPort (s, (Reading) k), t, lowerCase (stringName) + "_" + t.symbol, stringName + " " + t.name, &group);
        }

    for (uint32_t i = 0; i < numNoteOutputs; ++i)
    {
        out << " ;\n";
        writePort (out, firstNoteOutput + i, noteOutputs[i], noteOutputs[i].symbol, noteOutputs[i].name, &noteGroup);
    }
    out << " .\n";

    // Describes the groups the ports above refer to by URI. stringGroup builds both the reference
    // and the description, so the two match; a group used by a port but left out here would have
    // no label.
    std::vector<PortGroup> groups { settingsGroup };
    for (int s = 0; s < corvane::numStrings; ++s)
        groups.push_back (stringGroup (s));
    groups.push_back (noteGroup);
    for (const auto& g : groups)
        out << "\n<" << g.uri() << ">\n    a pg:Group ;\n    lv2:symbol " << quoted (g.symbol.c_str()) << " ;\n    rdfs:label "
            << quoted (g.label.c_str()) << " .\n";

    // The inline-display extension ships no Turtle of its own: what its two
    // URIs are, so a validator knows them.
    out << "\nidpy:interface\n    a lv2:ExtensionData .\n\nidpy:queue_draw\n    a lv2:Feature .\n";
    return out.str();
}

// The file names go between angle brackets unescaped, as references relative to the bundle, so
// they must be valid there: no spaces or brackets. The corvane.ttl named here must be the name
// main writes.
std::string manifest (const std::string& libraryFile, const std::string& uiLibraryFile)
{
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n\n"
        << "<" << pluginUri << ">\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary <" << libraryFile << "> ;\n"
        << "    rdfs:seeAlso <corvane.ttl> .\n\n"
        // The window: an X11 window the host embeds (ui:parent) and calls idle on,
        // or one that opens on its own through the show interface.
        << "<" << uiUri << ">\n"
        << "    a ui:X11UI ;\n"
        << "    ui:binary <" << uiLibraryFile << "> ;\n"
        << "    lv2:optionalFeature ui:parent , ui:resize , ui:idleInterface ;\n"
        << "    lv2:extensionData ui:idleInterface , ui:showInterface .\n";
    return out.str();
}

bool writeFile (const std::string& path, const std::string& text)
{
    std::ofstream file (path);
    file << text;
    // Closing before the test flushes the buffer, so a write that fails only then, as on a full
    // disk, is still reported. A failed open also leaves the stream in its failed state, so one
    // test covers every step.
    file.close();
    if (! file)
        std::cerr << "Cannot write " << path << "\n";
    return static_cast<bool> (file);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: corvane-lv2-turtle BUNDLE_DIR LIBRARY_FILE_NAME UI_LIBRARY_FILE_NAME\n";
        return 2;
    }
    // Checked before anything is written: with fewer presets than the port declares, writePort
    // would read past their end; with more, the last ones would be missing from the port's range
    // and labels.
    if (corvane::tuningPresets().size() != (size_t) numTuningPresets)
    {
        std::cerr << "The tuning port lists " << numTuningPresets << " presets but there are " << corvane::tuningPresets().size()
                  << ": change numTuningPresets in TunerPorts.h\n";
        return 1;
    }
    const std::string dir = argv[1];
    // If the manifest cannot be written, the description is not attempted. If only the second
    // write fails, the new manifest stays in place, and the exit code 1 tells the caller that the
    // bundle is incomplete.
    return writeFile (dir + "/manifest.ttl", manifest (argv[2], argv[3])) && writeFile (dir + "/corvane.ttl", pluginDescription()) ? 0 : 1;
}
