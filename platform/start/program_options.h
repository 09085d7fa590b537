// A program's own start options: switches with a value that only that program knows (the
// viewer's --display, --speed, ...), parsed by the command line (start.h) and by the web page's
// start (web_start.h) alike. The program gives a table of them; each entry takes its value.
#pragma once

#include <span>
#include <string>

namespace pc {

struct ProgramOption {
  const char* name;   // without the dashes: "display"
  const char* value;  // how --help names the value: "replay|scroll|vga200|vga400"
  const char* help;   // what it sets, for --help (at most 50 columns a line, lines by \n)
  // Takes the value; false, with a one-line reason in `error`, when it is not one it knows.
  bool (*take)(const std::string& value, std::string& error);
};

struct ProgramOptions {
  std::span<const ProgramOption> options;
  // Called once after every option is taken; false, with a reason, when two of them conflict.
  bool (*check)(std::string& error) = nullptr;
};

// The entry for a name ("display"), or nullptr.
inline const ProgramOption* find_program_option(const ProgramOptions& table,
                                                const std::string& name) {
  for (const ProgramOption& o : table.options)
    if (name == o.name) return &o;
  return nullptr;
}

}  // namespace pc
