// Writes the language table into the windows. Controls are found by their
// object names, so a window may be rebuilt freely as long as it keeps them.
// A control that is missing is skipped, so the program goes on with the
// other captions, and named in the answer, so a test catches a renamed
// control before its caption is lost unnoticed.
#pragma once

#include <string>
#include <vector>

class TLangPack;

// The names ("window.control") of the controls that were not found or
// cannot take a caption; empty when every caption was written. Windows not
// made yet are left out silently.
std::vector<std::string> ApplyLanguage(const TLangPack& pack);
// Makes TLangPack::Apply write into the windows.
void InstallLanguageApply();
