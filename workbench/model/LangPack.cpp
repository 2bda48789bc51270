#include "LangPack.h"

TLangPack* lpack = nullptr;
