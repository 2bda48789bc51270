// Point files: text (x y z per line), text with intensity (x y z i), the
// binary record file, the export of selected points and the fitting job.
//
// The text loaders read the file once into memory and make two passes over
// it: the first counts the points (one per line that holds anything but
// blanks), the second reads the numbers as a stream of tokens, so a short
// line borrows its missing values from the next line and a long line has its
// extra values skipped.
//
// Every loader reads into fresh storage and hands it to the cloud only when
// the whole file has been read: a load that fails for any reason leaves the
// cloud's points, name and view as they were, and says why in the message
// log and in LastError.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "Ext80.h"
#include "LangPack.h"
#include "LangTexts.h"
#include "NumText.h"
#include "NumTextToken.h"
#include "Platform.h"
#include "PointHolder.h"
#include "msg.h"

namespace {

constexpr std::size_t DatRecordSize = 136;
constexpr char CtrlZ = 26;

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A failed load's reason, kept in the cloud and logged; always false.
bool Refuse(TPHolder& cloud, std::string message) {
  if (msglog != nullptr) msglog->Add(message);
  cloud.LastError = std::move(message);
  return false;
}

bool RefuseMissing(TPHolder& cloud, const std::string& fileName) {
  return Refuse(cloud, LangText(TextErrorMissing) + " " + fileName);
}

// A failure of the system (reading, memory, size) in its own words.
bool RefuseFile(TPHolder& cloud, const std::string& fileName, int error) {
  return Refuse(cloud, LangText(TextErrorBadFile) + " " + fileName + ": " + std::strerror(error));
}

// The token at p (blanks before it skipped) as the reader saw it, at most
// MaxTokenLength characters; bytes outside printable ASCII as \xNN, so a
// binary head or a byte order mark shows as what it is.
std::string ShownToken(const char* p, const char* end) {
  while (p < end && IsBlank(*p)) ++p;
  std::string shown;
  for (std::size_t k = 0; k < MaxTokenLength && p < end && !IsBlank(*p); ++k, ++p) {
    const auto c = static_cast<unsigned char>(*p);
    if (c < 127) {
      shown += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      shown += "\\x";
      shown += hex[c >> 4];
      shown += hex[c & 15];
    }
  }
  return shown;
}

// "Error in file of points. <file>, line <n>: "<token>"" for the token at
// `at` of the text that starts at `text`.
bool RefuseToken(TPHolder& cloud, const std::string& fileName, const char* text, const char* at,
                 const char* end) {
  while (at < end && IsBlank(*at)) ++at;
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text, at, '\n'));
  return Refuse(cloud, LangText(TextErrorBadFile) + " " + fileName + ", " + LangText(TextLine) +
                           " " + std::to_string(line) + ": \"" + ShownToken(at, end) + "\"");
}

// Fresh storage for a loader's points. It grows in two steps: room for a
// first block, then, once that block is read, room for every point the file
// holds, so a file that fails early costs little memory and a good one is
// copied only once, and only that first block. The pages are mapped in block
// by block just ahead of the filling.
class TPointSink {
 public:
  static constexpr std::size_t Block = std::size_t{1} << 16;

  explicit TPointSink(std::size_t expected) : expected_(expected) {
    points_.reserve(std::min(expected, Block));
  }

  TPointRec& Next() {
    if (points_.size() == mapped_) MapAhead();
    return points_.emplace_back();
  }
  std::size_t Size() const { return points_.size(); }
  TPoints& Points() { return points_; }

 private:
  void MapAhead() {
    if (points_.size() == points_.capacity())  // beyond the file's reported size: doubling
      points_.reserve(points_.size() < expected_ ? expected_
                                                 : std::max(points_.size() * 2, Block));
    const std::size_t n = std::min(Block, points_.capacity() - points_.size());
    PrefaultForWriting(points_.data() + points_.size(), n * sizeof(TPointRec));
    mapped_ = points_.size() + n;
  }

  TPoints points_;
  std::size_t expected_;
  std::size_t mapped_ = 0;
};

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
  const char* next = ReadNumberTokenPadded(p, end, value, ok);
  if (ok) p = next;  // a bad token stays where it starts, for the message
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

// The text of a file read to its end (the size the system reports is only a
// first guess: files under /proc report 0), its point lines counted piece by
// piece while each piece is still in the cache. NumberTokenPadding zero
// bytes follow the text, which ends at a Ctrl+Z.
struct TPointText {
  std::unique_ptr<char[]> data;
  std::size_t length = 0;
  std::size_t lines = 0;
};

// False with errno set when reading fails.
bool ReadPointText(TFileReader& file, TPointText& text) {
  // A byte more than the reported size, so the end shows without a second
  // buffer; at least a good piece, as files under /proc (which report 0)
  // must be read with one call, a second one at an offset reads nothing.
  std::size_t capacity = std::max(file.Size() + 1, std::size_t{1} << 16);
  text.data = std::make_unique_for_overwrite<char[]>(capacity + NumberTokenPadding);
  PrefaultForWriting(text.data.get(), capacity);
  TPointLineCounter counter;
  constexpr std::size_t Piece = std::size_t{1} << 20;
  for (;;) {
    if (text.length == capacity) {
      const std::size_t larger = std::max(capacity * 2, Piece);
      auto grown = std::make_unique_for_overwrite<char[]>(larger + NumberTokenPadding);
      std::memcpy(grown.get(), text.data.get(), text.length);
      text.data = std::move(grown);
      capacity = larger;
    }
    const std::size_t want = std::min(Piece, capacity - text.length);
    const long long got = file.ReadFull(text.data.get() + text.length, want);
    if (got < 0) return false;
    const char* piece = text.data.get() + text.length;
    const char* stop = counter.Feed(piece, piece + got);
    text.length += static_cast<std::size_t>(stop - piece);
    if (stop != piece + got || static_cast<std::size_t>(got) < want) break;  // Ctrl+Z or the end
  }
  // Blank bytes behind the text end every token there (see ReadNumber).
  std::memset(text.data.get() + text.length, 0, NumberTokenPadding);
  text.lines = counter.Count();
  return true;
}

// Shared by the two text loaders; `withIntensity` reads a fourth number.
bool LoadTextFrom(TFileReader& file, TPHolder& cloud, const std::string& fileName,
                  bool withIntensity) {
  TPointText text;
  if (!ReadPointText(file, text)) return RefuseFile(cloud, fileName, errno);
  const std::size_t n = text.lines;
  if (n > static_cast<std::size_t>(INT32_MAX)) return RefuseFile(cloud, fileName, EFBIG);
  const char* const begin = text.data.get();
  const char* p = begin;
  const char* end = begin + text.length;

  TPointSink sink(n);
  // Summed while each record is still in the cache (see FitViewFromSums).
  long double sx = 0, sy = 0, sz = 0;
  for (std::size_t i = 0; i < n; ++i) {
    long double x, y, z, intensity = 0;
    if (!ReadNumber(p, end, x) || !ReadNumber(p, end, y) || !ReadNumber(p, end, z))
      return RefuseToken(cloud, fileName, begin, p, end);
    if (withIntensity) {
      const char* at = p;
      // An intensity beyond the range of its 64-bit real is as bad as a
      // coordinate beyond the extended range: it never becomes infinite.
      if (!ReadNumber(p, end, intensity) || std::isinf(static_cast<double>(intensity)))
        return RefuseToken(cloud, fileName, begin, at, end);
    }
    SkipRestOfLine(p, end);
    TPointRec& rec = sink.Next();
    rec.Display = {x, -y, z};
    rec.Input = {x, y, z};
    rec.Intensity = static_cast<double>(intensity);
    rec.Visible = true;
    rec.Color = {1, 1, 1};
    sx += x;
    sy += -y;
    sz += z;
  }
  text.data.reset();  // before the old points go too
  cloud.Points.swap(sink.Points());
  std::vector<TPHolder::TPadBytes>().swap(cloud.PadBytes);
  cloud.FillCount = cloud.PointCount();
  FitViewFromSums(cloud, sx, sy, sz);
  cloud.Name = fileName;
  return true;
}

bool LoadText(TPHolder& cloud, const std::string& fileName, bool withIntensity) {
  if (!FileIsRegular(fileName)) return RefuseMissing(cloud, fileName);
  TFileReader file(fileName);
  if (!file.IsRegular()) return RefuseMissing(cloud, fileName);  // replaced since the check
  try {
    return LoadTextFrom(file, cloud, fileName, withIntensity);
  } catch (const std::bad_alloc&) {
    return RefuseFile(cloud, fileName, ENOMEM);
  }
}

// The record's 10-byte reals are the x87 register images the point holds: a
// plain copy, inlined, instead of a decoding call per value.
inline void DecodeExt80Into(const uint8_t* in, long double& value) {
  static_assert(sizeof(long double) >= Ext80Size);
  std::memcpy(&value, in, Ext80Size);
}

void DecodeVec(const uint8_t* in, TVec3& v) {
  for (std::size_t k = 0; k < 3; ++k) DecodeExt80Into(in + k * Ext80Size, v[k]);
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

// The counterpart of DecodeExt80Into.
inline void EncodeExt80From(const long double& value, uint8_t* out) {
  std::memcpy(out, &value, Ext80Size);
}

inline void EncodeVec(const TVec3& v, uint8_t* out) {
  for (std::size_t k = 0; k < 3; ++k) EncodeExt80From(v[k], out + k * Ext80Size);
}

// Every byte of the record written once, the pad bytes from `pads` (16, in
// record order) or zero.
inline void EncodeRecord(const TPointRec& p, const uint8_t* pads, uint8_t* r) {
  static constexpr uint8_t NoPads[16] = {};
  if (pads == nullptr) pads = NoPads;
  EncodeVec(p.Display, r + 0);
  std::memcpy(r + 30, pads + 0, 2);
  EncodeVec(p.Input, r + 32);
  std::memcpy(r + 62, pads + 2, 2);
  std::memcpy(r + 64, &p.Intensity, sizeof p.Intensity);
  r[72] = p.Selected ? 1 : 0;
  r[73] = p.Visible ? 1 : 0;
  std::memcpy(r + 74, pads + 4, 6);
  EncodeVec(p.Color, r + 80);
  std::memcpy(r + 110, pads + 10, 2);
  EncodeExt80From(p.Win.x, r + 112);
  EncodeExt80From(p.Win.y, r + 122);
  std::memcpy(r + 132, pads + 12, 4);
}

// The pad bytes of a record (30-31, 62-63, 74-79, 110-111, 132-135) in
// record order; true when any of them is not zero.
inline bool ReadPads(const uint8_t* r, TPHolder::TPadBytes& pads) {
  uint8_t* out = pads.data();
  std::memcpy(out + 0, r + 30, 2);
  std::memcpy(out + 2, r + 62, 2);
  std::memcpy(out + 4, r + 74, 6);
  std::memcpy(out + 10, r + 110, 2);
  std::memcpy(out + 12, r + 132, 4);
  uint64_t low, high;
  std::memcpy(&low, out, 8);
  std::memcpy(&high, out + 8, 8);
  return (low | high) != 0;
}

bool LoadDatFrom(TFileReader& file, TPHolder& cloud, const std::string& fileName) {
  const std::size_t expected = file.Size() / DatRecordSize;
  // A count beyond the cloud's 32-bit count fails before any memory is taken.
  if (expected > static_cast<std::size_t>(INT32_MAX)) return RefuseFile(cloud, fileName, EFBIG);
  TPointSink sink(expected);
  // Empty while every pad byte read so far was zero, then one entry per point.
  std::vector<TPHolder::TPadBytes> pads;
  bool withPads = false;
  // Records come in blocks that stay in the cache while they are decoded;
  // the file is read to its end, whatever size the system reported.
  constexpr std::size_t BlockRecords = 4096;
  constexpr std::size_t BlockBytes = BlockRecords * DatRecordSize;
  auto block = std::make_unique_for_overwrite<uint8_t[]>(BlockBytes);
  long double sx = 0, sy = 0, sz = 0;  // see FitViewFromSums
  std::size_t partial = 0;
  for (;;) {
    const long long got = file.ReadFull(block.get(), BlockBytes);
    if (got < 0) return RefuseFile(cloud, fileName, errno);
    const std::size_t records = static_cast<std::size_t>(got) / DatRecordSize;
    if (sink.Size() + records > static_cast<std::size_t>(INT32_MAX))
      return RefuseFile(cloud, fileName, EFBIG);
    for (std::size_t j = 0; j < records; ++j) {
      const uint8_t* r = block.get() + j * DatRecordSize;
      TPointRec& p = sink.Next();
      DecodeRecord(r, p);
      sx += p.Display[0];
      sy += p.Display[1];
      sz += p.Display[2];
      TPHolder::TPadBytes recordPads;
      const bool anyPad = ReadPads(r, recordPads);
      if (!withPads && anyPad) {
        withPads = true;
        pads.reserve(std::max(expected, sink.Size()));
        pads.resize(sink.Size() - 1);
      }
      if (withPads) pads.push_back(recordPads);
    }
    if (static_cast<std::size_t>(got) < BlockBytes) {
      partial = static_cast<std::size_t>(got) % DatRecordSize;
      break;
    }
  }
  block.reset();
  cloud.Points.swap(sink.Points());
  cloud.PadBytes.swap(pads);
  cloud.FillCount = 0;
  FitViewFromSums(cloud, sx, sy, sz);
  if (partial != 0 && msglog != nullptr)
    msglog->Add(fileName + ": " + LangText(TextPartialRecord) + " " + std::to_string(partial));
  return true;
}

// Selected points' input coordinates, fixed with 4 decimals, CR LF lines.
// fittableOnly: points the fitting program would not read as finite are left
// out.
void AppendSelectedLines(const TPoints& points, std::string& out, bool fittableOnly) {
  for (const TPointRec& p : points) {
    if (!p.Selected || (fittableOnly && !IsFittablePoint(p.Input))) continue;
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
  if (!FileIsRegular(fileName)) return RefuseMissing(*this, fileName);
  TFileReader file(fileName);
  if (!file.IsRegular()) return RefuseMissing(*this, fileName);
  try {
    return LoadDatFrom(file, *this, fileName);
  } catch (const std::bad_alloc&) {
    return RefuseFile(*this, fileName, ENOMEM);
  }
}

bool TPHolder::SaveDat(const std::string& fileName) const {
  if (Points.empty()) return false;
  const bool withPads = PadBytes.size() == Points.size();
  // Encoded block by block into the file: no copy of the whole cloud.
  constexpr std::size_t BlockRecords = 4096;
  auto block = std::make_unique_for_overwrite<uint8_t[]>(BlockRecords * DatRecordSize);
  TReplacingWriter file(fileName);
  for (std::size_t first = 0; first < Points.size(); first += BlockRecords) {
    const std::size_t records = std::min(BlockRecords, Points.size() - first);
    for (std::size_t j = 0; j < records; ++j)
      EncodeRecord(Points[first + j], withPads ? PadBytes[first + j].data() : nullptr,
                   block.get() + j * DatRecordSize);
    file.Write(block.get(), records * DatRecordSize);
  }
  file.Commit();
  return true;
}

bool TPHolder::ExportSelected(const std::string& fileName) const {
  int32_t last = 0;
  if (CountSelected(last) == 0) return false;
  DotSeparatorScope dot;
  std::string text;
  AppendSelectedLines(Points, text, false);
  WriteFileReplacing(fileName, text);
  return true;
}

std::string TPHolder::FitInputText(const std::string& figure, const std::string& constants) const {
  int32_t last = 0;
  if (CountSelected(last) == 0) return {};
  DotSeparatorScope dot;
  std::string text = figure + "\r\n";
  // The fitting program would refuse the whole block for one coordinate it
  // cannot take.
  AppendSelectedLines(Points, text, true);
  if (!constants.empty()) text += "constants\r\n" + constants + "\r\n";
  return text;
}

bool TPHolder::WriteFitInput(const std::string& fileName, const std::string& figure,
                             const std::string& constants) const {
  const std::string text = FitInputText(figure, constants);
  if (text.empty()) return false;
  WriteFileReplacing(fileName, text);
  return true;
}
