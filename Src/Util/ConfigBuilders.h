#ifndef INCLUDED_UTIL_CONFIGBUILDERS_H
#define INCLUDED_UTIL_CONFIGBUILDERS_H

// Building configuration trees from files and layers (ConfigBuilders.cpp).

#include "Util/NewConfig.h"
#include "Util/Result.h"

#include <string>

namespace Util
{
  namespace Config
  {
    // Reads an INI file: the root (keyed "Global") holds the "Global"
    // settings, every other section is a child of the root. A file that
    // cannot be opened leaves the tree as it was and gives FAIL.
    Result ReadINI(Node *config, const std::string &filename);

    // Writes the root and every child of it that has children as INI sections
    // (a header comment first when not empty). Values that would not read
    // back as they are bare are written in double quotes; a setting that no
    // form reads back unchanged fails the save. The file is written under a
    // temporary name and replaces the old one only when complete, so a failed
    // save leaves the old file as it was.
    Result WriteINI(const std::string &filename, const Node &config, const std::string &headerComment);

    // Reads an XML file into a root keyed "xml": one node per element (its
    // text as value) with its attributes, then its child elements, as
    // children.
    Result ReadXMLFile(Node *config, const std::string &filename);

    // The result gets the base's key and the top-level settings (children
    // without children) of the base, then those of the overlay that have a
    // value, which win. Sections are never copied; values are shared.
    void MergeLayers(Node *merged, const Node &base, const Node &overlay);
  }
}

#endif
