// Feeds arbitrary bytes to the text point loaders (with and without the
// intensity column) and checks what a load promises: no phantom records, every
// point visible and white with display y the negated input y, no infinite
// intensity, and on failure the cloud untouched and the error text set. The input read as one token must, when accepted, give
// the same extended real as the C library's correctly rounded conversion.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "LangPack.h"
#include "NumText.h"
#include "Platform.h"
#include "PointHolder.h"

namespace {

// Removed when the fuzzer exits.
struct Scratch {
  std::string path = "/tmp/orvana_textload_fuzz_" + std::to_string(::getpid()) + ".txt";
  ~Scratch() { RemoveFile(path); }
};

const std::string& ScratchFile() {
  static const Scratch scratch;
  return scratch.path;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TLangPack pack;
  if (pack.lang.size() < 182) {
    pack.lang.resize(182);
    pack.lang[61] = "Error in file of points.";
  }
  lpack = &pack;
  if (size <= MaxTokenLength) {
    char token[MaxTokenLength + 1];
    std::memcpy(token, data, size);
    token[size] = '\0';
    long double v = 0;
    if (ParseNumberToken(token, size, v) && std::strlen(token) == size) {
      char* stop = nullptr;
      const long double reference = std::strtold(token, &stop);
      // strtold reads "." as nothing; every other accepted token it reads whole.
      if (stop == token + size) Check(v == reference);
    }
  }
  // A plain write: the input needs no trip to the disk.
  std::ofstream(ScratchFile(), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  for (bool intensity : {false, true}) {
    TPHolder cloud("fuzz");
    bool ok = intensity ? cloud.LoadXyzi(ScratchFile()) : cloud.LoadTxt(ScratchFile());
    Check(cloud.FillCount == cloud.PointCount());
    Check(static_cast<std::size_t>(cloud.PointCount()) <= size / 2 + 1);
    for (const TPointRec& p : cloud.Points) {
      Check(p.Visible && !p.Selected);
      Check(p.Color == (TVec3{1, 1, 1}));
      Check(p.Display[0] == p.Input[0] && p.Display[1] == -p.Input[1]);
    }
    if (ok) {
      Check(cloud.GetName() == ScratchFile());
    } else {
      // A failed load leaves the cloud as it was: empty, under its name.
      Check(cloud.LastError.rfind(pack.lang[61] + " " + ScratchFile(), 0) == 0);
      Check(cloud.PointCount() == 0);
      Check(cloud.GetName() == "fuzz");
    }
    for (const TPointRec& p : cloud.Points) Check(std::isfinite(p.Intensity));
  }
  return 0;
}
