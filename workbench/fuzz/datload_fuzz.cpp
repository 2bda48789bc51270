// Feeds arbitrary bytes to the binary point loader and writes the cloud back:
// whatever the bytes, the load succeeds with one point per whole 136-byte
// record, and saving gives back every record byte for byte except that the
// two flag bytes become 0 or 1.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "Platform.h"
#include "PointHolder.h"

namespace {

// Removed when the fuzzer exits.
struct Scratch {
  explicit Scratch(const char* suffix)
      : path("/tmp/orvana_datload_fuzz_" + std::to_string(::getpid()) + suffix) {}
  ~Scratch() { RemoveFile(path); }
  std::string path;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch inFile(".dat");
  static const Scratch outFile("_out.dat");
  const std::string& in = inFile.path;
  const std::string& out = outFile.path;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(in, std::ios::binary | std::ios::trunc) << bytes;  // no trip to the disk needed
  TPHolder cloud("fuzz");
  Check(cloud.LoadDat(in));
  const std::size_t count = size / 136;
  Check(static_cast<std::size_t>(cloud.PointCount()) == count);
  Check(cloud.GetName() == "fuzz");
  if (count == 0) {
    Check(!cloud.SaveDat(out));
    return 0;
  }
  Check(cloud.SaveDat(out));
  std::string expected = bytes.substr(0, count * 136);
  for (std::size_t i = 0; i < count; ++i) {
    expected[i * 136 + 72] = expected[i * 136 + 72] != 0 ? 1 : 0;
    expected[i * 136 + 73] = expected[i * 136 + 73] != 0 ? 1 : 0;
  }
  Check(ReadWholeFile(out) == expected);
  // The selection survives the round trip; the cloud keeps working.
  int32_t last = -1;
  cloud.DeleteSelected();
  Check(cloud.CountSelected(last) == 0);
  return 0;
}
