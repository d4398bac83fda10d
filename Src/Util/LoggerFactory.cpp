/*
 * Turns two text settings of a configuration node into a set of log sinks. CreateLogger asks
 * GetLogLevel first and gives up before building anything if the level is unknown. Otherwise it
 * sorts the output names into console sinks and files and wraps the loggers in one CMultiLogger,
 * which the caller receives.
 */
#include "Util/Format.h"
#include "Util/Logger.h"
#include "Util/NewConfig.h"

#include <map>
#include <set>

std::pair<bool, CLogger::LogLevel> GetLogLevel(const Util::Config::Node &config)
{
  static const std::map<std::string, CLogger::LogLevel> kLevels = {
    { "debug", CLogger::Debug },
    { "info", CLogger::Info },
    { "error", CLogger::Error },
    { "all", CLogger::All },
  };
  const Util::Config::Node *node = config.FindPath("LogLevel");
  std::string text = node && node->HasValue() ? node->ValueAs<std::string>() : "info";
  text = Util::ToLower(text);
  auto it = kLevels.find(text);
  if (it == kLevels.end())
  {
    // The report goes through whichever logger is installed at this point; the Info returned with
    // it only fills the pair.
    ErrorLog("Invalid log level: %s", text.c_str());
    return { true, CLogger::Info };
  }
  return { false, it->second };
}

std::shared_ptr<CLogger> CreateLogger(const Util::Config::Node &config)
{
  auto [failed, level] = GetLogLevel(config);
  if (failed)
    return nullptr;

  std::vector<std::shared_ptr<CLogger>> loggers{ std::make_shared<CConsoleErrorLogger>() };

  const Util::Config::Node *outputNode = config.FindPath("LogOutput");
  std::string outputs = outputNode && outputNode->HasValue() ? outputNode->ValueAs<std::string>() : "";
  // Sets drop repeats and sort: "b.log, StdOut, a.log, stdout" gives one stdout sink and the files
  // a.log and b.log, in that order.
  std::set<std::string> consoleSinks;
  std::set<std::string> fileNames;
  for (const auto &piece : Util::TextBuilder(outputs).Split(','))
  {
    // Lower case serves only to recognise the sink words; a file name keeps its own case.
    std::string name = Util::Trim(Util::ToLower(piece));
    if (name == "stdout" || name == "stderr" || name == "syslog")
      consoleSinks.insert(name);
    else if (!name.empty())
      fileNames.insert(Util::Trim(piece));
  }

  std::vector<FILE *> streams;
  if (consoleSinks.count("stdout"))
    streams.push_back(stdout);
  if (consoleSinks.count("stderr"))
    streams.push_back(stderr);
  if (!fileNames.empty() || !streams.empty())
    loggers.push_back(std::make_shared<CFileLogger>(level, std::vector<std::string>(fileNames.begin(), fileNames.end()), streams));
  if (consoleSinks.count("syslog"))
    loggers.push_back(std::make_shared<CSystemLogger>(level));
  return std::make_shared<CMultiLogger>(std::move(loggers));
}
