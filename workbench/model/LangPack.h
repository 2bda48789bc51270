// The language table: every text the program shows, by number.
#pragma once

#include <string>
#include <vector>

class TLangPack {
 public:
  std::vector<std::string> lang;  // 182 texts, 8-bit strings
};

extern TLangPack* lpack;
