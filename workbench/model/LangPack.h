// The language table: every text the program shows, by number. The model
// reads its messages from here at the moment of use; the windows get their
// captions when Apply writes the table into them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class TLangPack {
 public:
  static constexpr std::size_t TextCount = 191;
  // Texts from here to the end of the table are this program's own messages;
  // packs made for the older table leave these lines empty.
  static constexpr std::size_t FirstOwnText = 177;
  // Longer than any caption or message can be (the longest English text has
  // about 50 characters); a longer line makes the pack invalid.
  static constexpr std::size_t MaxTextLength = 1000;
  static const char* const MagicLine;  // "Orvana LangPack", line 0 of every pack

  TLangPack();  // English texts, pack "langpackCZ.pck", not active

  // Empties the list and adds the built-in English texts in number order.
  void SetDefault();
  // Replaces the list by the lines of the file (CR LF, LF or a lone CR end a
  // line; a last line without an end counts). False, list untouched, when no
  // regular file is there; false, list holding the file's lines, when line 0
  // is not the magic line. An accepted pack shorter than the built-in table
  // gets the English texts for its missing numbers, so every number reads.
  // A line longer than MaxTextLength, or a file larger than the largest pack
  // that can be valid (more than TextCount lines, or more bytes than TextCount
  // texts of MaxTextLength with their line ends): false, list untouched, the
  // reason in the message log; reading stops where the file is seen to be no
  // pack, so memory stays small whatever the file. Throws EInOutError when
  // the file cannot be read.
  bool LoadFromFile(const std::string& path);
  // Every text followed by CR LF. Throws EInOutError when the file cannot be
  // written.
  void SaveToFile(const std::string& path) const;
  // Writes the texts into the windows through ApplyHook (installed by the
  // desktop program; the model knows no window).
  void Apply() const;
  // The language button: an active pack gives way to the English texts;
  // otherwise the pack PackName in folder (ending in '/') becomes active when
  // it loads, and a pack that does not load leaves the English texts. True
  // when the table changed and the windows must take it again: a refused
  // pack leaves them showing the English texts they already show.
  bool Switch(const std::string& folder);

  // Text n; the English default when the list has no such line, or when one
  // of the program's own messages is empty there; empty beyond the table.
  const std::string& Text(std::size_t n) const;
  static const std::string& DefaultText(std::size_t n);

  std::vector<std::string> lang;
  std::string PackName = "langpackCZ.pck";
  bool PackActive = false;

  static std::function<void(const TLangPack&)> ApplyHook;
};

extern TLangPack* lpack;

// Text n of the table in use: lpack's when there is one, else the built-in
// English text (also before the desktop program has made its table, as in
// the model's own tests). The one way the program reads a text by number.
const std::string& LangText(std::size_t n);
