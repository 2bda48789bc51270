// Keeps a test's changes of the program-wide text settings inside the test:
// the language table (lpack and the texts of the table it points at) and the
// decimal separator. The guard remembers them when it is made and puts them
// back when it goes, so a test that stops at a failed assertion leaves no
// other language or separator, and no pointer to its own table, to the tests
// after it. The table lpack points at must outlive the guard.
#pragma once

#include <optional>

#include "LangPack.h"
#include "NumText.h"

class TLanguageGuard {
 public:
  TLanguageGuard() : pack_(lpack), separator_(DecimalSeparator) {
    if (pack_ != nullptr) texts_ = *pack_;
  }
  // As above, then `pack` becomes the language table.
  explicit TLanguageGuard(TLangPack& pack) : TLanguageGuard() { lpack = &pack; }
  // As above, then `separator` becomes the decimal separator.
  explicit TLanguageGuard(char separator) : TLanguageGuard() { DecimalSeparator = separator; }
  TLanguageGuard(TLangPack& pack, char separator) : TLanguageGuard(pack) {
    DecimalSeparator = separator;
  }

  ~TLanguageGuard() {
    lpack = pack_;
    DecimalSeparator = separator_;
    // The windows show the table: they are written again only when it changed,
    // as writing resets some controls.
    if (texts_ && Differs(*pack_, *texts_)) {
      *pack_ = *texts_;
      pack_->Apply();
    }
  }

  TLanguageGuard(const TLanguageGuard&) = delete;
  TLanguageGuard& operator=(const TLanguageGuard&) = delete;

 private:
  static bool Differs(const TLangPack& a, const TLangPack& b) {
    return a.lang != b.lang || a.PackName != b.PackName || a.PackActive != b.PackActive;
  }

  TLangPack* pack_;
  char separator_;
  std::optional<TLangPack> texts_;  // a copy of the table lpack pointed at
};
