// The headless key script and the --dump list.
#include <cstdlib>

#include "platform/pc/keyboard.h"
#include "headless_backend.h"

namespace pc {

namespace {

// Succeeds only when strtol consumes the whole string, which must be 1 to 12 characters long, in
// the given base and the result lies in 0 to max. On failure `value` may already have been
// overwritten.
bool parse_number(const std::string& s, int base, long max, long& value) {
  if (s.empty() || s.size() > 12) return false;
  char* end = nullptr;
  value = std::strtol(s.c_str(), &end, base);
  return *end == 0 && value >= 0 && value <= max;
}

}  // namespace

// Comma-separated items are checked in order: "wait:N" becomes key word 0 with N frames, "0x" plus
// hex digits a literal key word, and anything else a name for parse_key_name. The first bad item
// stops parsing with a message quoting it, and the items before it stay in `items`.
bool parse_key_script(const std::string& text, std::vector<KeyScriptItem>& items,
                      std::string& error) {
  items.clear();
  // Empty text is an empty script rather than one empty item.
  if (text.empty()) return true;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    // With no comma left, the rest of the text is the last item, so "a,wait:5" yields "a" and then
    // "wait:5".
    std::string item =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    long value = 0;
    if (item.rfind("wait:", 0) == 0) {
      if (!parse_number(item.substr(5), 10, 1000000, value)) {
        error = "bad wait in key script: '" + item + "' (wait:N, N frames from 0 to 1000000)";
        return false;
      }
      items.push_back({0, static_cast<int>(value)});
    } else if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
      // Word 0 is refused because key word 0 is how a wait is stored.
      if (!parse_number(item.substr(2), 16, 0xFFFF, value) || value == 0) {
        error = "bad key word in key script: '" + item + "' (0x0001 to 0xFFFF)";
        return false;
      }
      items.push_back({static_cast<uint16_t>(value), 0});
    } else {
      uint16_t w = parse_key_name(item);
      if (w == 0) {
        error = "unknown key in key script: '" + item + "'";
        return false;
      }
      items.push_back({w, 0});
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

// Each comma-separated word ORs in one flag, so a repeated word changes nothing. Empty text is one
// empty word and fails.
bool parse_dump_list(const std::string& text, unsigned& kinds, std::string& error) {
  kinds = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string word =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (word == "screen")
      kinds |= DUMP_SCREEN;
    else if (word == "text")
      kinds |= DUMP_TEXT;
    else if (word == "dac")
      kinds |= DUMP_DAC;
    else if (word == "state")
      kinds |= DUMP_STATE;
    else {
      error = "unknown dump '" + word + "' (screen, text, dac, state)";
      return false;
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace pc
