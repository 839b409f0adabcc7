#pragma once

#include <string>
#include <vector>

/** (Not in namespace corvane: the application class of Main.cpp has that name.) */
namespace commandLine
{

/** What the command line asks of the program before any window exists. */
struct CommandLineAction
{
    enum class Kind
    {
        runTuner,
        printAndExit
    };
    Kind kind = Kind::runTuner;
    int exitCode = 0;
    std::string out; // for standard output
    std::string err; // for standard error
};

/** `--help`, `--version`, `--print-layout`, or nothing: the tuner. Anything else is refused with the usage. */
CommandLineAction parseCommandLine (const std::vector<std::string>& arguments, const std::string& version);

/** Empty when an X display can be opened; else one line saying why not. */
std::string graphicalDisplayProblem();

} // namespace commandLine
