/*
 * Keeps the program's settings as one chosen index per choice list plus a rectangle colour, and
 * moves them to and from a small text file. SettingsText writes each index, then the colour
 * identifier, one per line with CRLF endings. ParseSettingsText reads the same order strictly, and
 * LoadSettingsFile feeds it at most MaxSettingsBytes. A file that fails to parse leaves the
 * caller's settings unchanged.
 */
#include "SettingsFile.h"

#include <charconv>
#include <exception>

#include "NumText.h"
#include "Platform.h"
#include "Typesy.h"

// Each entry holds the texts offered and the index chosen by default, which TSavedSettings()
// copies; the entry order is the line order of the file. For example, the big angle step defaults
// to index 3, "0,0250".
const std::array<TSettingsList, SettingsListCount> SettingsLists = {{
    {{"0,2000", "0,1000", "0,0500", "0,0250", "0,0125"}, 3},                          // big angle step
    {{"0,0200", "0,0100", "0,0050", "0,0025", "0,0015"}, 2},                          // small angle step
    {{"20,000", "10,000", "5,000", "2,000", "1,000", "0,500", "0,200", "0,100"}, 1},  // big distance step
    {{"2,000", "1,000", "0,500", "0,200", "0,100", "0,050", "0,020", "0,010"}, 1},    // small distance step
    {{"1", "2", "5", "10", "20", "30", "50", "75", "100", "150", "200"}, 3},          // pick distance
    {{"1", "2", "3", "4", "5"}, 0},                                                   // point size
    {{"2", "3", "4", "5", "6"}, 1},                                                   // selected point size
    {{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "12", "15", "20", "30", "40"}, 3},  // cross
    {{"6", "7", "8", "9", "10", "12", "15", "20", "30", "40"}, 2},                    // font size
}};

namespace {

// Red sits in the lowest byte, so Rgb(255, 0, 0) is 255 and Rgb(0, 0, 255) is 0xFF0000.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r | (g << 8) | (b << 16); }

// A settings file is eight short lines; a larger file is not one of ours, and
// reading no more than this keeps a stray huge file from costing memory.
constexpr std::size_t MaxSettingsBytes = 4096;

// Trailing '\r' is stripped too, so lines ending in CRLF read like lines ending in LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// from_chars takes a leading '-' but no '+' or blanks, and the whole text must be consumed. A
// negative number is parsed here and then refused by the caller's range check.
bool ReadItemNumber(std::string_view text, int32_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Ident is the text written to the file and matched case-insensitively when read back. The last
// entry maps to ColorNone.
const std::array<TStandardColor, StandardColorCount> StandardColors = {{
    {"clBlack", "Black", Rgb(0, 0, 0)},
    {"clMaroon", "Maroon", Rgb(128, 0, 0)},
    {"clGreen", "Green", Rgb(0, 128, 0)},
    {"clOlive", "Olive", Rgb(128, 128, 0)},
    {"clNavy", "Navy", Rgb(0, 0, 128)},
    {"clPurple", "Purple", Rgb(128, 0, 128)},
    {"clTeal", "Teal", Rgb(0, 128, 128)},
    {"clGray", "Gray", Rgb(128, 128, 128)},
    {"clSilver", "Silver", Rgb(192, 192, 192)},
    {"clRed", "Red", Rgb(255, 0, 0)},
    {"clLime", "Lime", Rgb(0, 255, 0)},
    {"clYellow", "Yellow", Rgb(255, 255, 0)},
    {"clBlue", "Blue", Rgb(0, 0, 255)},
    {"clFuchsia", "Fuchsia", Rgb(255, 0, 255)},
    {"clAqua", "Aqua", Rgb(0, 255, 255)},
    {"clWhite", "White", Rgb(255, 255, 255)},
    {"clNone", "None", ColorNone},
}};

// For example, "0,0250" is parsed as "0.0250". A text that already holds a '.' is refused, so only
// ',' can mean the decimal point.
bool ReadCommaNumber(std::string_view text, long double& value) {
  // The number-token reader knows only '.', and a '.' in the text is not ours.
  if (text.empty() || text.size() > MaxTokenLength || text.find('.') != std::string_view::npos)
    return false;
  std::string dotted(text);
  for (char& c : dotted)
    if (c == ',') c = '.';
  return ParseNumberToken(dotted.data(), dotted.size(), value);
}

// Matching is case-insensitive for ASCII letters only, so "CLRED" gives 9. An unknown identifier
// gives -1.
int32_t StandardColorIndex(std::string_view ident) {
  for (int32_t i = 0; i < StandardColorCount; ++i) {
    std::string_view name = StandardColors[static_cast<std::size_t>(i)].Ident;
    if (name.size() != ident.size()) continue;
    bool same = true;
    for (std::size_t k = 0; same && k < name.size(); ++k) same = Lower(name[k]) == Lower(ident[k]);
    if (same) return i;
  }
  return -1;
}

TSavedSettings::TSavedSettings() {
  for (std::size_t i = 0; i < Items.size(); ++i) Items[i] = SettingsLists[i].Default;
}

std::string SettingsFileName(const std::string& exePath) {
  const std::size_t slash = exePath.find_last_of('/');
  const std::size_t dot = exePath.find_last_of('.');
  // The extension is cut only after the last slash, and only when the dot is not the name's first
  // character. So "/a.d/bench" becomes "/a.d/bench.ini", ".bench" becomes ".bench.ini", and
  // "/a/bench.bin" becomes "/a/bench.ini".
  const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  return (hasExtension ? exePath.substr(0, dot) : exePath) + ".ini";
}

std::string SettingsText(const TSavedSettings& s) {
  std::string text;
  for (int32_t item : s.Items) text += std::to_string(item) + "\r\n";
  // An out-of-range colour index is written as the ColorBlueIndex identifier, so a saved file
  // parses back.
  const bool known = s.RectColor >= 0 && s.RectColor < StandardColorCount;
  text += StandardColors[static_cast<std::size_t>(known ? s.RectColor : ColorBlueIndex)].Ident;
  text += "\r\n";
  return text;
}

bool ParseSettingsText(std::string_view text, TSavedSettings& s) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a byte-order mark from an editor
  TSavedSettings read;
  // Exactly ItemCount + 1 lines are read, and any text after them is ignored. A last line without
  // '\n' is taken whole.
  for (int line = 0; line < TSavedSettings::ItemCount + 1; ++line) {
    if (text.empty()) return false;  // too few lines
    const std::size_t end = text.find('\n');
    const std::string_view value = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line < TSavedSettings::ItemCount) {
      int32_t item = 0;
      const auto count = static_cast<int32_t>(SettingsLists[static_cast<std::size_t>(line)].Items.size());
      // Each index must fall within its own list; for example, the point size line accepts 0 to 4.
      if (!ReadItemNumber(value, item) || item < 0 || item >= count) return false;
      read.Items[static_cast<std::size_t>(line)] = item;
    } else {
      read.RectColor = StandardColorIndex(value);
      if (read.RectColor < 0) return false;
    }
  }
  // s is assigned only after every line has passed, so a partly good file changes nothing.
  s = read;
  return true;
}

bool LoadSettingsFile(const std::string& path, TSavedSettings& s) {
  try {
    // Anything that is not a regular file is refused before it is opened. A longer file is read
    // only up to MaxSettingsBytes and parsed from that part.
    if (!FileIsRegular(path)) return false;
    TFileReader file(path);
    std::string data(MaxSettingsBytes, '\0');
    const long long got = file.ReadFull(data.data(), data.size());
    if (got < 0) return false;
    data.resize(static_cast<std::size_t>(got));
    return ParseSettingsText(data, s);
  } catch (const std::exception&) {
    return false;  // unreadable: the defaults stay
  }
}

void SaveSettingsFile(const std::string& path, const TSavedSettings& s) {
  WriteFileReplacing(path, SettingsText(s));
}
