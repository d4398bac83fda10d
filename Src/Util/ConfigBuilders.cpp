/*
 * Loads configuration trees from INI and XML files, saves them as INI and lays one layer of
 * settings over another. ParseLine holds the INI line rules for both directions: ReadINI applies
 * it to each line, and the writer runs its own candidate lines through it to see whether they read
 * back unchanged. A change to ParseLine therefore also changes what WriteINI accepts and when it
 * adds quotes. WriteINI builds the whole text in memory before it opens the output, so a setting
 * that is refused never reaches the disk.
 */
#include "Util/ConfigBuilders.h"
#include "Util/AtomicFile.h"
#include "Util/Format.h"
#include "Util/Logger.h"

#include <cstdio>
#include <deque>
#include <memory>
#include <tinyxml2.h>
#include <vector>

namespace Util
{
  namespace Config
  {
    namespace
    {
      // One INI line, taken apart by the reader's rules.
      struct ParsedLine
      {
        // Empty is also the result for a line that holds nothing but a comment.
        enum Kind { Empty, Section, Setting, NoEquals, NoKey } kind = Empty;
        std::vector<std::string> sections;  // Section: the trimmed pieces
        std::string key;                    // Setting
        std::string value;                  // Setting
        bool extraneousQuotes = false;      // Setting
      };

      // Works on the text alone and reports problems through kind and extraneousQuotes, so the
      // writer can try out lines without logging anything.
      ParsedLine ParseLine(const std::string &raw)
      {
        ParsedLine parsed;

        // Cut the comment: a ';' outside double quotes starts it.
        std::string line = raw;
        // Each '"' flips the state and there is no escape form, so an unpaired quote shields every
        // later ';' on the line.
        bool inQuotes = false;
        for (size_t i = 0; i < line.size(); ++i)
        {
          if (line[i] == '"')
            inQuotes = !inQuotes;
          else if (line[i] == ';' && !inQuotes)
          {
            line.resize(i);
            break;
          }
        }
        line = Trim(line);
        if (line.empty())
          return parsed;

        // A line with '[' but no closing ']' at its end is not a header and falls through to the
        // setting rules: "[a = b" is a setting named "[a".
        if (line.front() == '[' && line.back() == ']' && line.size() >= 2)
        {
          parsed.kind = ParsedLine::Section;
          for (const auto &piece : TextBuilder(line.substr(1, line.size() - 2)).Split(','))
            parsed.sections.push_back(Trim(piece));
          return parsed;
        }

        // The first '=' splits the line, so a value may contain more of them but a key cannot: "a
        // = b = c" gives key "a" and value "b = c".
        size_t equals = line.find('=');
        if (equals == std::string::npos)
        {
          parsed.kind = ParsedLine::NoEquals;
          return parsed;
        }
        parsed.key = Trim(line.substr(0, equals));
        if (parsed.key.empty())
        {
          parsed.kind = ParsedLine::NoKey;
          return parsed;
        }
        parsed.kind = ParsedLine::Setting;
        std::string value = Trim(line.substr(equals + 1));
        // Takes off one outer pair after trimming, which is how a value keeps spaces at its ends.
        // The size test stops a lone '"' from counting as both ends of a pair.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
          value = value.substr(1, value.size() - 2);
        parsed.extraneousQuotes = value.find('"') != std::string::npos;
        parsed.value = value;
        return parsed;
      }

      // Both names stand for the root itself, so the reader never makes a child section for them.
      bool IsRootSection(const std::string &name)
      {
        return name.empty() || name == "Global";
      }

      // Reads one line (up to and without its line feed). False at the end of
      // the file or on a read error (see ferror).
      bool ReadLine(FILE *file, std::string *line)
      {
        line->clear();
        int c;
        while ((c = fgetc(file)) != EOF)
        {
          if (c == '\n')
            return true;
          line->push_back(char(c));
        }
        // A last line without a line feed still counts, but text cut short by a read error does
        // not.
        return !line->empty() && !ferror(file);
      }

      // Closes the file on each way out of ReadINI, the early return after a read error included.
      struct FileCloser
      {
        void operator()(FILE *file) const { fclose(file); }
      };
    }

    Result ReadINI(Node *config, const std::string &filename)
    {
      std::unique_ptr<FILE, FileCloser> file(fopen(filename.c_str(), "r"));
      if (!file)
        return ErrorLog("Unable to open '%s'. Configuration will not be loaded.", filename.c_str());

      *config = Node("Global");
      // Settings ahead of the first header go to the root. The pointers stay in use while more
      // nodes are added, so this relies on Node::Add leaving existing nodes where they are.
      std::vector<Node *> current{ config };
      const char *path = filename.c_str();
      int lineNumber = 1;
      std::string line;
      while (true)
      {
        if (!ReadLine(file.get(), &line))
        {
          // By now the old tree has been replaced, so the caller is left with the settings read up
          // to the error.
          if (ferror(file.get()))
            return ErrorLog("%s:%d: File read error. Configuration will be incomplete.", path, lineNumber);
          break;
        }

        ParsedLine parsed = ParseLine(line);
        switch (parsed.kind)
        {
        case ParsedLine::Empty:
          break;
        case ParsedLine::Section:
          // A header replaces the whole list, and each setting after it goes to every section
          // named: "[ a, b ]" followed by "x = 1" stores x in both.
          current.clear();
          for (const auto &name : parsed.sections)
          {
            Node *section = config;
            if (!IsRootSection(name))
            {
              section = config->FindPath(name);
              if (!section)
              {
                section = &config->Add(name);
                // Gives a section an empty value of its own; AppendSection counts on this to tell
                // a plain section from one that also carries a setting's value.
                section->SetValue(std::string());
              }
            }
            // Different names can mean the same node, such as "Global" and an empty name, so nodes
            // are compared rather than names.
            bool listed = false;
            for (Node *node : current)
              listed = listed || node == section;
            if (!listed)
              current.push_back(section);
          }
          break;
        case ParsedLine::NoEquals:
          ErrorLog("%s:%d: Syntax error. No '=' found.", path, lineNumber);
          break;
        case ParsedLine::NoKey:
          ErrorLog("%s:%d: Syntax error. Setting name missing before '='.", path, lineNumber);
          break;
        case ParsedLine::Setting:
          if (parsed.extraneousQuotes)
            ErrorLog("%s:%d: Warning: Extraneous quotes present on line.", path, lineNumber);
          for (Node *section : current)
          {
            // An existing setting is reused, so when a key is repeated within a section the last
            // line wins.
            Node *setting = section->FindPath(parsed.key);
            if (!setting)
              setting = &section->Add(parsed.key);
            setting->SetValue(parsed.value);
          }
          break;
        }
        ++lineNumber;
      }
      return OK;
    }

    namespace
    {
      // The line of a setting: bare when that reads back unchanged, else in
      // double quotes when that does; false when neither does.
      bool FormatSetting(const std::string &key, const std::string &value, std::string *line)
      {
        // The value a;b is cut to "a" when bare, so the quoted form is used. The value a;b"c;d
        // fails both ways: its inner quote closes the outer one and the second ';' starts a
        // comment. The line feed needs its own test because ParseLine does not split lines.
        for (const std::string &candidate : { key + " = " + value, key + " = \"" + value + "\"" })
        {
          ParsedLine parsed = ParseLine(candidate);
          if (parsed.kind == ParsedLine::Setting && parsed.key == key && parsed.value == value &&
              candidate.find('\n') == std::string::npos)
          {
            *line = candidate;
            return true;
          }
        }
        return false;
      }

      // A comma in the key would read back as several sections, and a child named "Global" would
      // merge into the root, so both are refused.
      bool ReadsBackAsSection(const std::string &header, const std::string &key)
      {
        if (header.find('\n') != std::string::npos)
          return false;
        ParsedLine parsed = ParseLine(header);
        return parsed.kind == ParsedLine::Section && parsed.sections.size() == 1 && parsed.sections[0] == key &&
               !IsRootSection(key);
      }

      // Returns false in every case, so that callers can log and fail in one statement.
      bool RefuseSetting(const std::string &key, const Node &section, const std::string &filename)
      {
        ErrorLog("Setting '%s' of section '%s' cannot be written to '%s' so that it reads back unchanged.", key.c_str(),
                 section.Key().c_str(), filename.c_str());
        return false;
      }

      bool AppendValue(std::string *text, const Node &node, const std::string &key, const Node &section,
                       const std::string &filename)
      {
        std::string line;
        if (!FormatSetting(key, node.ValueAs<std::string>(), &line))
          return RefuseSetting(key, section, filename);
        *text += line + "\n";
        return true;
      }

      // A setting and the settings below it, each keyed by its path from the
      // section: a key holding '/' was read as nested nodes and reads back as
      // them, so nothing below the section is left out. A node with neither
      // a value nor children cannot be written.
      bool AppendSetting(std::string *text, const Node &node, const std::string &key, const Node &section,
                         const std::string &filename)
      {
        if (node.HasValue())
        {
          if (!AppendValue(text, node, key, section, filename))
            return false;
        }
        else if (!node.HasChildren())
          return RefuseSetting(key, section, filename);
        // The path grows with each level: a child "b" of setting "a" is written as "a/b = ...",
        // after the line for "a" itself if that has a value.
        for (const Node &child : node)
        {
          if (!AppendSetting(text, child, key + "/" + child.Key(), section, filename))
            return false;
        }
        return true;
      }

      bool AppendSection(std::string *text, const Node &section, bool isRoot, const std::string &filename)
      {
        const std::string header = "[ " + section.Key() + " ]";
        if (isRoot ? ParseLine(header).kind != ParsedLine::Section : !ReadsBackAsSection(header, section.Key()))
        {
          ErrorLog("Section '%s' cannot be written to '%s' so that it reads back unchanged.", section.Key().c_str(),
                   filename.c_str());
          return false;
        }
        *text += header + "\n\n";
        for (const Node &child : section)
        {
          // A section read with no settings has no children, so it is written here as a root
          // setting with an empty value, which reads back as a node with the same key and value.
          if (!isRoot || !child.HasChildren())
          {
            if (!AppendSetting(text, child, child.Key(), section, filename))
              return false;
          }
          else if (child.HasValue() && !child.ValueAs<std::string>().empty())
          {
            // A section of the root, written after it: the empty value the
            // reader gives a section goes with its header, any other value is
            // kept as a setting of the root.
            if (!AppendValue(text, child, child.Key(), section, filename))
              return false;
          }
        }
        *text += "\n\n";
        return true;
      }
    }

    Result WriteINI(const std::string &filename, const Node &config, const std::string &headerComment)
    {
      const char *path = filename.c_str();
      std::string text;
      // Goes in as given, so the caller must start each line with ';' or ReadINI will take it for
      // a setting or a syntax error.
      if (!headerComment.empty())
        text += headerComment + "\n\n";
      bool ok = AppendSection(&text, config, true, filename);
      for (const Node &section : config)
      {
        if (ok && section.HasChildren())
          ok = AppendSection(&text, section, false, filename);
      }

      CAtomicFileWriter writer;
      if (!ok || !writer.Open(filename))
        return ErrorLog("Unable to write to '%s'. Configuration will not be saved.", path);
      // A short write is only marked here; Commit then closes and removes the temporary file and
      // returns false.
      if (fwrite(text.data(), 1, text.size(), writer.Stream()) != text.size())
        writer.MarkFailed();
      if (!writer.Commit())
        return ErrorLog("Unable to write to '%s'. Configuration will not be saved.", path);

      printf("Configuration successfully saved to '%s'.\n", path);
      InfoLog("Configuration successfully saved to '%s'.", path);
      return OK;
    }

    Result ReadXMLFile(Node *config, const std::string &filename)
    {
      *config = Node("xml");
      tinyxml2::XMLDocument xml(true, tinyxml2::PRESERVE_WHITESPACE);
      tinyxml2::XMLError error = xml.LoadFile(filename.c_str());
      // The root was already replaced above, so a failed parse leaves the caller with an empty
      // "xml" node.
      if (error != tinyxml2::XML_SUCCESS)
        return ErrorLog("Failed to parse %s (%s).", filename.c_str(), xml.ErrorName());

      // Breadth-first: every element becomes a node with its text as value,
      // its attributes as the first children and its elements after them.
      std::deque<std::pair<const tinyxml2::XMLElement *, Node *>> queue;
      for (auto *element = xml.FirstChildElement(); element; element = element->NextSiblingElement())
        queue.emplace_back(element, config);
      while (!queue.empty())
      {
        // Copies the pair, because pop_front destroys the queue's entry.
        auto [element, parent] = queue.front();
        queue.pop_front();
        Node &node = parent->Add(element->Name());
        const char *text = element->GetText();
        node.SetValue(std::string(text ? text : ""));
        for (auto *attribute = element->FirstAttribute(); attribute; attribute = attribute->Next())
          node.Add(attribute->Name()).SetValue(std::string(attribute->Value()));
        // Children join the back of the queue in document order, which keeps siblings in order.
        // The queued &node must stay valid while its own siblings are added, so Node::Add must not
        // move nodes.
        for (auto *child = element->FirstChildElement(); child; child = child->NextSiblingElement())
          queue.emplace_back(child, &node);
      }
      return OK;
    }

    void MergeLayers(Node *merged, const Node &base, const Node &overlay)
    {
      // Built apart first: the result may be the base or the overlay itself.
      Node result(base.Key());
      // Replaces the value pointer of the result's node and does not write through it, so the
      // layers sharing that value are unaffected.
      auto lay = [&result](const Node &setting) {
        Node *node = result.FindPath(setting.Key());
        if (!node)
          node = &result.Add(setting.Key());
        node->SetValuePointer(setting.GetValue());
      };
      for (const Node &setting : base)
      {
        if (!setting.HasChildren())
          lay(setting);
      }
      // Runs second so that its values win: a=1, b=2 under b=3, c=4 gives a=1, b=3, c=4. A setting
      // without a value is skipped and cannot blank out the one from the base.
      for (const Node &setting : overlay)
      {
        if (!setting.HasChildren() && setting.HasValue())
          lay(setting);
      }
      *merged = std::move(result);
    }
  }
}
