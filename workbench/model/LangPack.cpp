#include "LangPack.h"

#include <new>

#include "Platform.h"
#include "msg.h"

TLangPack* lpack = nullptr;

const char* const TLangPack::MagicLine = "Orvana LangPack";
std::function<void(const TLangPack&)> TLangPack::ApplyHook;

namespace {

// The built-in English table; the position is the text number.
const char* const DefaultTexts[TLangPack::TextCount] = {
    "Orvana LangPack",  // 0
    "[ver EN]",  // 1
    "--- 12.12.2026 --- Orvana workbench ---",  // 2
    "File",  // 3
    "Open *.txt",  // 4
    "Open *.xyzi",  // 5
    "Open *.dat",  // 6
    "Save *.dat",  // 7
    "Open *.lin",  // 8
    "Save *.lin",  // 9
    "Export",  // 10
    "Close",  // 11
    "Selected XYZ to *.txt",  // 12
    "Selected XYZI to *.txt_",  // 13
    "Display",  // 14
    "View",  // 15
    "Selections",  // 16
    "Visibility",  // 17
    "Colors",  // 18
    "Window",  // 19
    "Messages",  // 20
    "Repository",  // 21
    "Tools",  // 22
    "Settings",  // 23
    "Functions",  // 24
    "SinglePoints",  // 25
    "Virtual Scanner",  // 26
    "About",  // 27
    "Program ready ...",  // 28
    "Loaded",  // 29
    "points.",  // 30
    "Points not loaded.",  // 31
    "Loading canceled ...",  // 32
    "File saved.",  // 33
    "Lines saved ...",  // 34
    "Lines not saved ...",  // 35
    "Lines loaded...",  // 36
    "Lines not loaded...",  // 37
    "Open file",  // 38
    "Save file",  // 39
    "Information is in Messages window.",  // 40
    "Point",  // 41
    "Selected as target.",  // 42
    "Target point did not selected.",  // 43
    "Selected points",  // 44
    "Zenith angle",  // 45
    "Direction",  // 46
    "Wrong number of points.",  // 47
    "Slope distance",  // 48
    "Horizontal distance",  // 49
    "Vertical distance",  // 50
    "Selected more than one point...",  // 51
    "No points selected ...",  // 52
    "Point No.",  // 53
    "Intensity",  // 54
    "Informations about pointcloud",  // 55
    "Active points total  :",  // 56
    "Visible point total  :",  // 57
    "Selected point total :",  // 58
    "Maximal coordinates  :",  // 59
    "Minimal coordinates  :",  // 60
    "Error in file of points.",  // 61
    "File does not exists.",  // 62
    "Clear All",  // 63
    "Delete",  // 64
    "Interchange",  // 65
    "Colors",  // 66
    "Change Color",  // 67
    "Selected",  // 68
    "Not Selected",  // 69
    "Generate from",  // 70
    "Number",  // 71
    "Intensity",  // 72
    "Color Circus",  // 73
    "White",  // 74
    "Red",  // 75
    "Green",  // 76
    "Blue",  // 77
    "Azure",  // 78
    "Magenta",  // 79
    "Yellow",  // 80
    "Functions",  // 81
    "Point info",  // 82
    "PointCloud info",  // 83
    "Selected p.",  // 84
    "Distance",  // 85
    "Slope",  // 86
    "Horizontal",  // 87
    "Vertical",  // 88
    "Angle",  // 89
    "Zenith",  // 90
    "Direction",  // 91
    "Add",  // 92
    "Move",  // 93
    "Delete",  // 94
    "Copy",  // 95
    "Rename",  // 96
    "Save",  // 97
    "Activate",  // 98
    "Selected",  // 99
    "Invisible",  // 100
    "All",  // 101
    "Whole holder",  // 102
    "Active",  // 103
    "Name",  // 104
    "Number of points",  // 105
    "Selected",  // 106
    "Invisible",  // 107
    "yes",  // 108
    "no",  // 109
    "New",  // 110
    "Add",  // 111
    "Delete",  // 112
    "Invert",  // 113
    "Clear all",  // 114
    "Select all",  // 115
    "Invert all",  // 116
    "Views",  // 117
    "Target",  // 118
    "Eye",  // 119
    "Distance",  // 120
    "Initial",  // 121
    "Visibility",  // 122
    "Hide",  // 123
    "Selected",  // 124
    "Not Selected",  // 125
    "Show",  // 126
    "Hidden",  // 127
    "Ombrik",  // 128
    "Parametres of scanner",  // 129
    "Parametres of scanning",  // 130
    "Parametres of surface",  // 131
    "Scan",  // 132
    "Plane",  // 133
    "Sphere",  // 134
    "Cylinder",  // 135
    "Eliptic Cylinder",  // 136
    "Cone",  // 137
    "Eliptic Cone",  // 138
    "Parameter",  // 139
    "Value",  // 140
    "Range/m",  // 141
    "Hz.start/gon",  // 142
    "Hz.stop/gon",  // 143
    "Hz.step/gon",  // 144
    "Z.start/gon",  // 145
    "Z.stop/gon",  // 146
    "Z.step/gon",  // 147
    "Surface",  // 148
    "Sphere",  // 149
    "--- Virtual Scanner ---",  // 150
    "Parametres of the scanner loaded.",  // 151
    "Wrong definition of the scanner parametres.",  // 152
    "Parametres of the scanning loaded.",  // 153
    "Wrong definition of the scanning parametres.",  // 154
    "Parametres of the surface loaded.",  // 155
    "Wrong definition of the parametres of the surface.",  // 156
    "... scanning ...",  // 157
    "... Done ...",  // 158
    "Kelmo",  // 159
    "Step in angle: (/rad)",  // 160
    "Step in distance: (/m)",  // 161
    "Big",  // 162
    "Small",  // 163
    "Size of points: (/pix)",  // 164
    "Simple",  // 165
    "Selected",  // 166
    "Selections",  // 167
    "Color of selecting rectangle",  // 168
    "Maximal distance for selection: (/pix)",  // 169
    "Single points",  // 170
    "Color of point",  // 171
    "Size of text",  // 172
    "Size of coss",  // 173
    "Use",  // 174
    "Inserting points.",  // 175
    "Exporting lines.",  // 176
    "line",  // 177
    "Points not used: non-finite: ",  // 178
    "Loading ...",  // 179
    "Saving ...",  // 180
    "ends with a partial record, bytes ignored:",  // 181
    "Kelmo could not be started:",  // 182
    "Kelmo wrote no report.",  // 183
    "Kelmo failed with exit status",  // 184
    "Kelmo was ended by signal",  // 185
    "The figure needs at least",  // 186
    "points; selected:",  // 187
    "Waiting for another fit in the program's folder ...",  // 188
    "The fit was cancelled.",  // 189
    "Esc cancels the fit.",  // 190
};

const std::string& EmptyText() {
  static const std::string empty;
  return empty;
}

// A pack that is read but not used says why, the reason first, as the status
// line shows only the start; the language in use stays.
bool RefusePack(const std::string& why) {
  if (msglog != nullptr) msglog->Add("Language pack not used, " + why);
  return false;
}

// The largest pack that can be valid: every text as long as allowed, each
// ended by CR LF. Anything larger is refused before it is read whole.
constexpr std::size_t MaxPackBytes = TLangPack::TextCount * (TLangPack::MaxTextLength + 2);

enum class TPackRead { Whole, LongLine, TooLarge };

// Splits the file into lines (CR LF, LF or a lone CR end one; a last line
// without an end counts) while it reads it a block at a time, so a hostile
// file costs no more than a block beyond the point where it is seen to be
// no pack: its first over-long line (LongLine: lines.size() is its number,
// counted from 0), a line beyond the table or a byte beyond the largest pack
// (TooLarge).
TPackRead ReadPackLines(const std::string& path, std::vector<std::string>& lines) {
  TFileReader file(path);
  if (!file.IsRegular()) throw EInOutError("cannot read \"" + path + "\"");
  if (file.Size() > MaxPackBytes) return TPackRead::TooLarge;
  std::vector<char> block(std::size_t{1} << 16);
  std::string line;
  bool lineOpen = false;  // bytes read since the last line end
  bool afterCr = false;   // an LF right after a CR ends no second line
  std::size_t total = 0;  // the size may have grown since the file was opened
  for (;;) {
    const long long got = file.ReadFull(block.data(), block.size());
    if (got < 0) throw EInOutError("cannot read \"" + path + "\"");
    total += static_cast<std::size_t>(got);
    if (total > MaxPackBytes) return TPackRead::TooLarge;
    const char* p = block.data();
    const char* const end = p + got;
    while (p < end) {
      if (afterCr) {
        afterCr = false;
        if (*p == '\n') {
          ++p;
          continue;
        }
      }
      const char* stop = p;
      while (stop < end && *stop != '\r' && *stop != '\n') ++stop;
      if (line.size() + static_cast<std::size_t>(stop - p) > TLangPack::MaxTextLength)
        return TPackRead::LongLine;
      line.append(p, stop);
      lineOpen = lineOpen || stop > p;
      if (stop == end) break;
      if (lines.size() == TLangPack::TextCount) return TPackRead::TooLarge;
      lines.push_back(std::move(line));
      line.clear();
      lineOpen = false;
      afterCr = *stop == '\r';
      p = stop + 1;
    }
    if (static_cast<std::size_t>(got) < block.size()) break;
  }
  if (lineOpen) {
    if (lines.size() == TLangPack::TextCount) return TPackRead::TooLarge;
    lines.push_back(std::move(line));
  }
  return TPackRead::Whole;
}

}  // namespace

TLangPack::TLangPack() { SetDefault(); }

const std::string& TLangPack::DefaultText(std::size_t n) {
  static const std::vector<std::string> table(std::begin(DefaultTexts), std::end(DefaultTexts));
  return n < table.size() ? table[n] : EmptyText();
}

void TLangPack::SetDefault() {
  lang.clear();
  lang.reserve(TextCount);
  for (std::size_t i = 0; i < TextCount; ++i) lang.push_back(DefaultText(i));
}

bool TLangPack::LoadFromFile(const std::string& path) {
  if (!FileIsRegular(path)) return false;
  std::vector<std::string> lines;
  const std::string tooLarge = "the file is too large: " + path;
  try {
    switch (ReadPackLines(path, lines)) {
      case TPackRead::LongLine:
        return RefusePack("a text is too long: " + path + ", line " +
                          std::to_string(lines.size() + 1) + " (text " +
                          std::to_string(lines.size()) + ") has more than " +
                          std::to_string(MaxTextLength) + " characters.");
      case TPackRead::TooLarge:
        return RefusePack(tooLarge);
      case TPackRead::Whole:
        break;
    }
    lines.reserve(TextCount);
  } catch (const std::bad_alloc&) {
    return RefusePack(tooLarge);
  }

  lang = std::move(lines);
  if (lang.empty() || lang[0] != MagicLine) return false;
  // A short pack still answers every number the program asks for.
  for (std::size_t i = lang.size(); i < TextCount; ++i) lang.push_back(DefaultText(i));
  return true;
}

void TLangPack::SaveToFile(const std::string& path) const {
  std::string data;
  for (const std::string& text : lang) {
    data += text;
    data += "\r\n";
  }
  WriteFileReplacing(path, data);
}

bool TLangPack::Switch(const std::string& folder) {
  if (PackActive) {
    PackActive = false;
    SetDefault();
    return true;
  }
  if (LoadFromFile(folder + PackName)) {
    PackActive = true;
    return true;
  }
  SetDefault();
  return false;
}

void TLangPack::Apply() const {
  if (ApplyHook) ApplyHook(*this);
}

const std::string& TLangPack::Text(std::size_t n) const {
  if (n >= lang.size()) return DefaultText(n);
  // A pack made for the older table leaves the program's own messages empty:
  // they must not vanish from the log.
  if (n >= FirstOwnText && lang[n].empty()) return DefaultText(n);
  return lang[n];
}

const std::string& LangText(std::size_t n) {
  return lpack != nullptr ? lpack->Text(n) : TLangPack::DefaultText(n);
}
