// Feeds arbitrary bytes to the line-file loader and writes the lines back:
// whatever the bytes, the load succeeds with one line per whole 264-byte
// record, saving gives back every record with its padding zeroed and its two
// flag bytes made 0 or 1, and picking, rectangles, colours and deletion run
// on whatever numbers the records held.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform.h"
#include "UnitLines.h"

namespace {

// Removed when the fuzzer exits.
struct Scratch {
  explicit Scratch(const char* suffix)
      : path("/tmp/orvana_linload_fuzz_" + std::to_string(::getpid()) + suffix) {}
  ~Scratch() { RemoveFile(path); }
  std::string path;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

// Byte ranges of a record that carry no field.
constexpr struct {
  std::size_t at, size;
} Padding[] = {{30, 2}, {62, 2}, {94, 2}, {126, 2}, {190, 2}, {212, 4}, {236, 4}, {260, 4}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Scratch inFile(".lin");
  static const Scratch outFile("_out.lin");
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteFileReplacing(inFile.path, bytes);
  TViewRecord view{};
  view.Viewport = {0, 0, 800, 600};
  for (int k = 0; k < 16; k += 5) view.ModelView[static_cast<std::size_t>(k)] = 1;
  for (int k = 0; k < 16; k += 5) view.Projection[static_cast<std::size_t>(k)] = 1;
  long double radius = 12;
  TOLines lines(&view, &radius);
  Check(lines.LoadFromFile(inFile.path));
  const std::size_t count = size / LineRecSize;
  Check(static_cast<std::size_t>(lines.Count()) == count);
  if (count == 0) {
    Check(!lines.SaveToFile(outFile.path));
    return 0;
  }
  Check(lines.SaveToFile(outFile.path));
  std::string expected = bytes.substr(0, count * LineRecSize);
  for (std::size_t i = 0; i < count; ++i) {
    char* rec = expected.data() + i * LineRecSize;
    for (const auto& pad : Padding) std::fill(rec + pad.at, rec + pad.at + pad.size, '\0');
    rec[158] = rec[158] != 0 ? 1 : 0;
    rec[159] = rec[159] != 0 ? 1 : 0;
  }
  Check(ReadWholeFile(outFile.path) == expected);

  int32_t i = -1;
  if (lines.NearestLine(400, 300, i)) Check(i >= 0 && static_cast<std::size_t>(i) < count);
  lines.SelectInRect(600, 0, 0, 800, true, false);
  lines.SetColor(3, true);
  lines.DeleteSelected();
  Check(lines.Count() >= 0 && static_cast<std::size_t>(lines.Count()) <= count);
  return 0;
}
