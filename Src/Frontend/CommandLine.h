#ifndef INCLUDED_FRONTEND_COMMANDLINE_H
#define INCLUDED_FRONTEND_COMMANDLINE_H

// The command line as a configuration layer, and the usage text
// (CommandLine.cpp).

#include "Util/NewConfig.h"

#include <string>
#include <vector>

struct ParsedCommandLine
{
  // Settings given on the command line. Always holds "LogOutput" and
  // "LogLevel" (the log file and "info" unless given).
  Util::Config::Node config{ "CommandLine" };

  // The arguments that do not begin with '-', in order.
  std::vector<std::string> romFiles;

  bool error = false;  // a bad option was reported; the program ends with 1
  bool printHelp = false;
  bool printGames = false;
  bool printGLInfo = false;
  bool configInputs = false;
  bool printInputs = false;
};

// Parses every argument after the program's name, reporting each problem
// through ErrorLog; an unrecognised option is reported and passed over
// without setting `error`. The last occurrence of a setting wins.
ParsedCommandLine ParseCommandLine(int argc, const char *const argv[]);

// The usage text, with the defaults it mentions taken from
// BuildDefaultSettings.
std::string UsageText();

// Prints the usage text on standard output.
void Help();

#endif
