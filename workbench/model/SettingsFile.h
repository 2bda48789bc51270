// What the settings window offers and what of it lasts from one run to the
// next: its number lists, the standard colours, and the settings file of
// eight lines beside the executable (the chosen items of the first seven
// lists and the identifier of the selection rectangle's colour).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- the number lists, ComboBox1 to ComboBox9, items numbered from 0
struct TSettingsList {
  std::vector<std::string> Items;  // numbers with a decimal comma, or whole numbers
  int32_t Default;                 // the item chosen when nothing else is known
};
constexpr int SettingsListCount = 9;
extern const std::array<TSettingsList, SettingsListCount> SettingsLists;

// Reads an item of the lists: a decimal comma as the decimal mark, whatever
// the locale or the program's separator of the moment ("0,0250" is 0.025).
// False for anything that is not such a number.
bool ReadCommaNumber(std::string_view text, long double& value);

// ---- the colour lists: sixteen standard colours, then "no colour"
struct TStandardColor {
  const char* Ident;  // the settings file's identifier, "clBlue"
  const char* Name;   // what the list shows
  uint32_t Value;     // colour value, red in the low byte
};
constexpr int StandardColorCount = 17;
extern const std::array<TStandardColor, StandardColorCount> StandardColors;
constexpr int32_t ColorBlueIndex = 12;
constexpr int32_t ColorRedIndex = 9;
// Index of an identifier (letter case ignored), -1 when it names none.
int32_t StandardColorIndex(std::string_view ident);

// ---- the settings file
// The chosen items of ComboBox1 to ComboBox7 and the rectangle colour.
struct TSavedSettings {
  static constexpr int ItemCount = 7;
  std::array<int32_t, ItemCount> Items{};
  int32_t RectColor = ColorBlueIndex;  // index into StandardColors
  TSavedSettings();                    // the lists' defaults
  bool operator==(const TSavedSettings&) const = default;
};

// The executable's path with its extension replaced by ".ini".
std::string SettingsFileName(const std::string& exePath);

// The eight lines, each ended by CR LF.
std::string SettingsText(const TSavedSettings& s);
// All or nothing: s changes only when the text holds eight good lines (CR LF
// or LF; blanks around a value and lines after the eighth are ignored). An
// item number outside its list or an unknown colour makes the text bad.
bool ParseSettingsText(std::string_view text, TSavedSettings& s);

// False, with s untouched, when the file is missing (or a folder), cannot be
// read or is not a good settings text. Never throws.
bool LoadSettingsFile(const std::string& path, TSavedSettings& s);
// Creates or replaces the file through a temporary file in the same folder,
// so a failed save leaves the old file. Throws EInOutError.
void SaveSettingsFile(const std::string& path, const TSavedSettings& s);
