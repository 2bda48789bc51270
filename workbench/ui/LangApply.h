// Writes the language table into the windows. Controls are found by their
// object names, so a window may be rebuilt freely as long as it keeps them;
// a control that is missing is skipped.
#pragma once

class TLangPack;

void ApplyLanguage(const TLangPack& pack);
// Makes TLangPack::Apply write into the windows.
void InstallLanguageApply();
