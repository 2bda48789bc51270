// Point files: text (x y z per line), text with intensity (x y z i), the
// binary record file, the export of selected points and the fitting job.
//
// The text loaders read the file once into memory and make two passes over
// it: the first counts the points (one per line that holds anything but
// blanks), the second reads the numbers as a stream of tokens, so a short
// line borrows its missing values from the next line and a long line has its
// extra values skipped.
#include <algorithm>
#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Ext80.h"
#include "LangPack.h"
#include "NumText.h"
#include "NumTextToken.h"
#include "Platform.h"
#include "PointHolder.h"

namespace {

constexpr int TextErrorBadFile = 61;  // "Error in file of points."
constexpr int TextErrorMissing = 62;  // "File does not exists."
constexpr std::size_t DatRecordSize = 136;
constexpr char CtrlZ = 26;

std::string LangText(int n) {
  if (lpack == nullptr || n < 0 || static_cast<std::size_t>(n) >= lpack->lang.size()) return {};
  return lpack->lang[static_cast<std::size_t>(n)];
}

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Counts the point lines of a text file piece by piece as it is read: lines
// that hold a character above a blank; a trailing line without a line end
// counts, a lone CR does not end a line, Ctrl+Z ends the text.
class TPointLineCounter {
 public:
  // Counts [p, end); returns where a Ctrl+Z stopped the text, or end.
  const char* Feed(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i newline = _mm_set1_epi8('\n');
    const __m128i ctrlZ = _mm_set1_epi8(CtrlZ);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    // A byte above 32 when both are compared as signed after flipping the top bit.
    const __m128i blankTop = _mm_set1_epi8(static_cast<char>(32 ^ 0x80));
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      unsigned lineEnds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, newline)));
      unsigned marks = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpgt_epi8(_mm_xor_si128(v, flip), blankTop)));
      const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ctrlZ)));
      if (stops != 0) break;  // the bytes before the Ctrl+Z go the slow way
      if (lineEnds == 0) {
        content_ |= marks != 0;
        continue;
      }
      do {
        const unsigned first = lineEnds & (0u - lineEnds);
        const unsigned before = first - 1;
        count_ += (content_ || (marks & before) != 0) ? 1 : 0;
        content_ = false;
        marks &= ~(before | first);
        lineEnds &= lineEnds - 1;
      } while (lineEnds != 0);
      content_ = marks != 0;
    }
#endif
    for (; p < end; ++p) {
      if (*p == CtrlZ) return p;
      if (*p == '\n') {
        count_ += content_ ? 1 : 0;
        content_ = false;
      } else if (!IsBlank(*p)) {
        content_ = true;
      }
    }
    return end;
  }
  // The count once the whole text has been fed.
  std::size_t Count() const { return count_ + (content_ ? 1 : 0); }

 private:
  std::size_t count_ = 0;
  bool content_ = false;
};

// One number by the loaders' rule: blanks (also line ends) are skipped, the
// end of the data reads as 0, a token is at most MaxTokenLength characters.
// The buffer holds NumberTokenPadding blank bytes from `end` on.
inline bool ReadNumber(const char*& p, const char* end, long double& value) {
  while (IsBlank(*p) && p < end) ++p;
  if (p == end) {
    value = 0;
    return true;
  }
  bool ok;
  p = ReadNumberTokenPadded(p, end, value, ok);
  return ok;
}

inline void SkipRestOfLine(const char*& p, const char* end) {
  // Usually only the line end is left.
  for (int k = 0; k < 4 && p < end; ++k)
    if (*p++ == '\n') return;
  if (p == end) return;
  const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
  p = nl == nullptr ? end : static_cast<const char*>(nl) + 1;
}

// TPHolder::FitView for a loader that summed the display coordinates of all
// points in array order while it filled them: the same result without the
// centroid's pass over the whole array.
void FitViewFromSums(TPHolder& cloud, long double sx, long double sy, long double sz) {
  if (cloud.HasPoints()) {
    const long double count = static_cast<long double>(cloud.Points.size());
    SetVec(cloud.HomeCamera.Target, sx / count, sy / count, sz / count);
  } else {
    SetVec(cloud.HomeCamera.Target, 0, 0, 0);
  }
  cloud.HomeEye();
  SetVec(cloud.HomeCamera.Up, 0, 0, 1);
  CopyCameraRec(cloud.HomeCamera, cloud.Camera);
}

// Shared by the two text loaders; `withIntensity` reads a fourth number.
bool LoadText(TPHolder& cloud, const std::string& fileName, bool withIntensity) {
  // A failed load must never cost the user the points already held: look at
  // the file before the cloud is touched.
  if (!FileIsRegular(fileName)) {
    cloud.LastError = LangText(TextErrorMissing);
    return false;
  }
  TFileReader file(fileName);
  if (!file.IsRegular()) {  // replaced by something else since the check
    cloud.LastError = LangText(TextErrorMissing);
    return false;
  }
  const std::size_t size = file.Size();
  // One read of the whole file, into memory left uninitialised: the file
  // fills it. The lines are counted piece by piece while each piece is still
  // in the cache.
  std::unique_ptr<char[]> data(new char[size + NumberTokenPadding]);
  PrefaultForWriting(data.get(), size);
  TPointLineCounter counter;
  constexpr std::size_t Piece = std::size_t{1} << 20;
  std::size_t length = 0;
  while (length < size) {
    const std::size_t want = std::min(Piece, size - length);
    const long long got = file.ReadFull(data.get() + length, want);
    if (got < 0) {
      cloud.LastError = LangText(TextErrorBadFile);
      return false;
    }
    const char* piece = data.get() + length;
    const char* stop = counter.Feed(piece, piece + got);
    length += static_cast<std::size_t>(stop - piece);
    if (stop != piece + got || static_cast<std::size_t>(got) < want) break;  // Ctrl+Z or shorter
  }
  const std::size_t n = counter.Count();
  const char* p = data.get();
  const char* end = p + length;
  // Blank bytes behind the text end every token there (see ReadNumber).
  std::memset(data.get() + length, 0, NumberTokenPadding);

  cloud.Clear();
  // Filled slot by slot; on a bad token only the points completed so far
  // remain, so there are no all-zero records.
  cloud.Points.reserve(n);
  PrefaultForWriting(cloud.Points.data(), n * sizeof(TPointRec));
  // Summed while each record is still in the cache (see FitViewFromSums).
  long double sx = 0, sy = 0, sz = 0;
  for (std::size_t i = 0; i < n; ++i) {
    long double x, y, z, intensity = 0;
    if (!ReadNumber(p, end, x) || !ReadNumber(p, end, y) || !ReadNumber(p, end, z) ||
        (withIntensity && !ReadNumber(p, end, intensity))) {
      cloud.FillCount = cloud.PointCount();
      cloud.LastError = LangText(TextErrorBadFile);
      return false;
    }
    SkipRestOfLine(p, end);
    TPointRec& rec = cloud.Points.emplace_back();
    rec.Display = {x, -y, z};
    rec.Input = {x, y, z};
    rec.Intensity = static_cast<double>(intensity);
    rec.Visible = true;
    rec.Color = {1, 1, 1};
    sx += x;
    sy += -y;
    sz += z;
  }
  cloud.FillCount = cloud.PointCount();
  FitViewFromSums(cloud, sx, sy, sz);
  cloud.Name = fileName;
  return true;
}

// Offsets of the pad bytes within a binary record, in record order.
constexpr std::size_t PadOffsets[16] = {30, 31, 62, 63, 74, 75, 76, 77,
                                        78, 79, 110, 111, 132, 133, 134, 135};

// The record's 10-byte reals are the x87 register images the point holds: a
// plain copy, inlined, instead of a decoding call per value.
inline void DecodeExt80Into(const uint8_t* in, long double& value) {
  static_assert(sizeof(long double) >= Ext80Size);
  std::memcpy(&value, in, Ext80Size);
}

void DecodeVec(const uint8_t* in, TVec3& v) {
  for (std::size_t k = 0; k < 3; ++k) DecodeExt80Into(in + k * Ext80Size, v[k]);
}

void EncodeVec(const TVec3& v, uint8_t* out) {
  for (std::size_t k = 0; k < 3; ++k) EncodeExt80(v[k], out + k * Ext80Size);
}

void DecodeRecord(const uint8_t* r, TPointRec& p) {
  DecodeVec(r + 0, p.Display);
  DecodeVec(r + 32, p.Input);
  std::memcpy(&p.Intensity, r + 64, sizeof p.Intensity);
  p.Selected = r[72] != 0;
  p.Visible = r[73] != 0;
  DecodeVec(r + 80, p.Color);
  DecodeExt80Into(r + 112, p.Win.x);
  DecodeExt80Into(r + 122, p.Win.y);
}

void EncodeRecord(const TPointRec& p, const TPHolder::TPadBytes* pads, uint8_t* r) {
  std::memset(r, 0, DatRecordSize);
  EncodeVec(p.Display, r + 0);
  EncodeVec(p.Input, r + 32);
  std::memcpy(r + 64, &p.Intensity, sizeof p.Intensity);
  r[72] = p.Selected ? 1 : 0;
  r[73] = p.Visible ? 1 : 0;
  EncodeVec(p.Color, r + 80);
  EncodeExt80(p.Win.x, r + 112);
  EncodeExt80(p.Win.y, r + 122);
  if (pads != nullptr)
    for (std::size_t k = 0; k < 16; ++k) r[PadOffsets[k]] = (*pads)[k];
}

// Selected points' input coordinates, fixed with 4 decimals, CR LF lines.
void AppendSelectedLines(const TPoints& points, std::string& out) {
  for (const TPointRec& p : points) {
    if (!p.Selected) continue;
    out += FormatFixed(p.Input[0], 12);
    out += ' ';
    out += FormatFixed(p.Input[1], 12);
    out += ' ';
    out += FormatFixed(p.Input[2], 12);
    out += "\r\n";
  }
}

}  // namespace

bool TPHolder::LoadTxt(const std::string& fileName) { return LoadText(*this, fileName, false); }

bool TPHolder::LoadXyzi(const std::string& fileName) { return LoadText(*this, fileName, true); }

bool TPHolder::LoadDat(const std::string& fileName) {
  if (!FileIsRegular(fileName)) return false;
  TFileReader file(fileName);
  if (!file.IsRegular()) return false;
  const std::size_t count = file.Size() / DatRecordSize;
  Clear();
  Points.reserve(count);
  PrefaultForWriting(Points.data(), count * sizeof(TPointRec));
  // Records come in blocks that stay in the cache while they are decoded.
  constexpr std::size_t BlockRecords = 4096;
  std::unique_ptr<uint8_t[]> block(new uint8_t[BlockRecords * DatRecordSize]);
  long double sx = 0, sy = 0, sz = 0;  // see FitViewFromSums
  for (std::size_t first = 0; first < count; first += BlockRecords) {
    const std::size_t records = std::min(BlockRecords, count - first);
    const long long got = file.ReadFull(block.get(), records * DatRecordSize);
    if (got != static_cast<long long>(records * DatRecordSize)) {
      Clear();
      return false;
    }
    for (std::size_t j = 0; j < records; ++j) {
      const uint8_t* r = block.get() + j * DatRecordSize;
      TPointRec& p = Points.emplace_back();
      DecodeRecord(r, p);
      sx += p.Display[0];
      sy += p.Display[1];
      sz += p.Display[2];
      // The pad bytes are 30-31, 62-63, 74-79, 110-111 and 132-135.
      uint64_t w74;
      uint32_t w132;
      uint16_t w30, w62, w110;
      std::memcpy(&w30, r + 30, 2);
      std::memcpy(&w62, r + 62, 2);
      std::memcpy(&w74, r + 72, 8);  // flags in the low two bytes
      std::memcpy(&w110, r + 110, 2);
      std::memcpy(&w132, r + 132, 4);
      const bool anyPad = (w30 | w62 | w110 | w132 | (w74 >> 16)) != 0;
      if (anyPad && PadBytes.empty()) PadBytes.resize(count);
      if (!PadBytes.empty())
        for (std::size_t k = 0; k < 16; ++k) PadBytes[first + j][k] = r[PadOffsets[k]];
    }
  }
  FitViewFromSums(*this, sx, sy, sz);
  return true;
}

bool TPHolder::SaveDat(const std::string& fileName) {
  if (Points.empty()) return false;
  const bool withPads = PadBytes.size() == Points.size();
  std::string data(Points.size() * DatRecordSize, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(data.data());
  for (std::size_t i = 0; i < Points.size(); ++i)
    EncodeRecord(Points[i], withPads ? &PadBytes[i] : nullptr, bytes + i * DatRecordSize);
  WriteFileReplacing(fileName, data);
  return true;
}

bool TPHolder::ExportSelected(const std::string& fileName) {
  int32_t last = 0;
  if (CountSelected(last) == 0) return false;
  DotSeparatorScope dot;
  std::string text;
  AppendSelectedLines(Points, text);
  WriteFileReplacing(fileName, text);
  return true;
}

bool TPHolder::WriteFitInput(const std::string& fileName, const std::string& figure,
                             const std::string& constants) {
  int32_t last = 0;
  if (CountSelected(last) == 0) return false;
  DotSeparatorScope dot;
  std::string text = figure + "\r\n";
  AppendSelectedLines(Points, text);
  if (!constants.empty()) text += "constants\r\n" + constants + "\r\n";
  WriteFileReplacing(fileName, text);
  return true;
}
