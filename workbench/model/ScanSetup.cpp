/*
 * Backs the scanner dialog without a window: it builds the default rows of the three key/value
 * lists, reads the typed texts into parameter structs by row position, and runs one scan per Scan
 * press. ScanButtonPress drives the path. It reads all three lists and logs each result, then
 * calls RunScan, which weighs ScanBytesNeeded against ScanMemoryBudget or AvailableMemory before
 * the engine is prepared. Finally it hands the store to the repository. Rows are numbered from 1,
 * and every reader relies on Row turning a missing row into an empty text, which ReadDecimal
 * refuses.
 */
#include "ScanSetup.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>

#include "LangPack.h"
#include "LangTexts.h"
#include "NumText.h"
#include "UnitRepository.h"
#include "msg.h"

namespace {

// Row 0, or any row past the end of the list, yields the shared empty string, so a short list
// makes its reader fail instead of indexing out of range.
const std::string& Row(const std::vector<std::string>& values, std::size_t row) {
  static const std::string empty;
  return row >= 1 && row <= values.size() ? values[row - 1] : empty;
}

bool ReadRow(const std::vector<std::string>& values, std::size_t row, double& value) {
  return ReadDecimal(Row(values, row), value);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool ReadDecimal(const std::string& text, double& value) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  // Only spaces and tabs are trimmed, so "  1,5\t" becomes "1,5". A text that trims to nothing, or
  // a token longer than MaxTokenLength, is refused before anything is copied.
  if (first == last || last - first > MaxTokenLength) return false;

  // The number grammar of the point files with the separator put back to
  // '.', so only the current separator can stand for the decimal point.
  std::string token;
  token.reserve(last - first);
  for (std::size_t i = first; i < last; ++i) {
    const char c = text[i];
    // With ',' as the separator, "1,5" becomes "1.5" while "1.5" is refused. The other of the two
    // marks always ends the read, so the value is never read with the wrong decimal point.
    if (c == DecimalSeparator) {
      token += '.';
    } else if (c == '.' || c == ',') {
      return false;
    } else {
      token += c;
    }
  }
  // The point files' grammar takes a lone point for 0; a typed value needs
  // a digit before its exponent.
  const std::size_t mantissaEnd = token.find_first_of("Ee");
  // The mantissa is everything before the first E or e, or the whole token when there is none. For
  // example, ".e3" has no digit in "." and is refused, while "5e3" passes this test.
  if (token.substr(0, mantissaEnd).find_first_of("0123456789") == std::string::npos) return false;
  long double extended = 0;
  // ParseNumberToken checks the full grammar and gives a long double, which serves as the fallback
  // value below.
  if (!ParseNumberToken(token.data(), token.size(), extended)) return false;

  // The grammar is checked; the value is rounded once, straight to 64 bits.
  const char* begin = token.data();
  const char* end = begin + token.size();
  if (*begin == '+') ++begin;  // from_chars takes no plus sign
  double v = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, v);
  if (ec != std::errc() || ptr != end) v = static_cast<double>(extended);  // underflow: 0
  // The finiteness check refuses a value beyond double's range whichever branch produced it, and
  // value is left untouched.
  if (!std::isfinite(v)) return false;
  value = v;
  return true;
}

// The default texts use ',' as the decimal mark. The row 1 key comes from the language table at
// TextRange, and ScanningRows takes the six angle keys from the next six entries.
TValueRows ScannerRows() {
  return {{LangText(TextRange), "150,000"}, {"s(hz)/gon", "0,003"},   {"s(z)/gon", "0,003"},
          {"s(d)/m", "0,004"},             {"s(hz_n)/gon", "0,000"}, {"s(z_n)/gon", "0,000"}};
}

TValueRows ScanningRows() {
  return {{"X/m", "10,000"},
          {"Y/m", "0,000"},
          {"Z/m", "0,000"},
          {LangText(TextRange + 1), "-30,0"},
          {LangText(TextRange + 2), "30,0"},
          {LangText(TextRange + 3), "0,5"},
          {LangText(TextRange + 4), "20,0"},
          {LangText(TextRange + 5), "180,0"},
          {LangText(TextRange + 6), "0,5"}};
}

// An unknown kind gets an empty name and the angle and MaxH rows alone. For a known kind the list
// has 4 + own + 1 rows; a plane, for example, has 4 + 4 + 1 = 9.
TValueRows SurfaceRows(int kind) {
  const bool known = kind >= 0 && kind < SurfaceKindCount;
  const std::string name =
      known ? LangText(TextSurfaceKinds + static_cast<std::size_t>(kind)) : std::string();
  TValueRows rows{{LangText(TextSurface), name},
                  {"alfa/gon", "10,000"},
                  {"beta/gon", "10,000"},
                  {"gama/gon", "10,000"}};
  // These per-kind row counts must stay equal to the own counts in ReadSurfaceParams, or the lists
  // it is given fail its length check.
  switch (kind) {
    case skPlane:
      rows.insert(rows.end(), {{"A", "1,000"}, {"B", "0,000"}, {"C", "0,000"}, {"D", "0,000"}});
      break;
    case skSphere:
    case skCylinder:
    case skCone:  // the cone's k, its radius at height 1
      rows.push_back({"r/m", "10,000"});
      break;
    case skEllipticCylinder:
    case skEllipticCone:
      rows.insert(rows.end(), {{"a/m", "10,000"}, {"b/m", "10,000"}});
      break;
    default:
      break;
  }
  rows.push_back({"MaxH/m", "10,000"});
  return rows;
}

// The && chain stops at the first bad row. Fields before that row keep the values just read, and
// the later ones keep what they held.
bool ReadScannerParams(const std::vector<std::string>& values, TScannerParams& p) {
  return ReadRow(values, 1, p.range) && ReadRow(values, 2, p.hzMeasuring) &&
         ReadRow(values, 3, p.zenithMeasuring) && ReadRow(values, 4, p.distance) &&
         ReadRow(values, 5, p.hzPointing) && ReadRow(values, 6, p.zenithPointing);
}

bool ReadScanningParams(const std::vector<std::string>& values, TScanningParams& p) {
  return ReadRow(values, 1, p.position.x) && ReadRow(values, 2, p.position.y) &&
         ReadRow(values, 3, p.position.z) && ReadRow(values, 4, p.hz.start) &&
         ReadRow(values, 5, p.hz.stop) && ReadRow(values, 6, p.hz.step) &&
         ReadRow(values, 7, p.zenith.start) && ReadRow(values, 8, p.zenith.stop) &&
         ReadRow(values, 9, p.zenith.step);
}

bool ReadSurfaceParams(const std::vector<std::string>& values, int kind, TSurfaceParams& p) {
  int own = 0;  // rows of the kind, from row 5
  switch (kind) {
    case skPlane:
      own = 4;
      break;
    case skSphere:
    case skCylinder:
    case skCone:
      own = 1;
      break;
    case skEllipticCylinder:
    case skEllipticCone:
      own = 2;
      break;
    default:
      return false;
  }
  // kind is written before the length check, so a refused list still leaves p.kind set.
  p.kind = kind;
  // Row 1 (the kind's name) is never read; the last row is maxH. Rows of
  // another length belong to another kind, and reading them by position
  // would take one parameter for another.
  if (values.size() != static_cast<std::size_t>(4 + own + 1)) return false;
  if (!ReadRow(values, 2, p.alfa) || !ReadRow(values, 3, p.beta) || !ReadRow(values, 4, p.gama) ||
      !ReadRow(values, values.size(), p.maxH))
    return false;
  // Own parameter i comes from row 5 + i, in the order RunScan passes them to the engine. own is
  // at most 4, so every index stays within p.
  for (int i = 0; i < own; ++i)
    if (!ReadRow(values, static_cast<std::size_t>(5 + i), p.p[i])) return false;
  return true;
}

std::function<uint64_t()> ScanMemoryBudget;

// Negative counts count as zero. For example, 1000 directions on 300 points give grown = max(1300,
// 600) = 1300, while 1000 directions on 2000 points give max(3000, 4000) = 4000.
uint64_t ScanBytesNeeded(int64_t directions, int64_t cloudPoints) {
  const uint64_t m = directions > 0 ? static_cast<uint64_t>(directions) : 0;
  const uint64_t n = cloudPoints > 0 ? static_cast<uint64_t>(cloudPoints) : 0;
  const uint64_t grown = std::max(n + m, 2 * n);
  return m * sizeof(TScanPoint) + grown * sizeof(TPointRec);
}

namespace {

// A "Name:   value kB" line of /proc/meminfo, in bytes.
bool MemInfoBytes(const char* name, uint64_t& bytes) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kb = 0;
  std::string unit;
  // Each line is read as a key and a number, and getline drops the rest of the line. If a line
  // breaks that form, the stream fails and the name counts as not found.
  while (in >> key >> kb) {
    std::getline(in, unit);
    if (key == name) {
      bytes = kb * 1024;
      return true;
    }
  }
  return false;
}

// The address space the process maps now (the first field of statm, in pages).
bool MappedBytes(uint64_t& bytes) {
  std::ifstream in("/proc/self/statm");
  uint64_t pages = 0;
  if (!(in >> pages)) return false;
  // sysconf returns -1 when the page size is unknown, and 4096 is used then.
  const long page = ::sysconf(_SC_PAGESIZE);
  bytes = pages * static_cast<uint64_t>(page > 0 ? page : 4096);
  return true;
}

}  // namespace

uint64_t AvailableMemory() {
  // Starting at the largest value means that when neither source is known, the budget stays
  // unlimited.
  uint64_t budget = std::numeric_limits<uint64_t>::max();
  uint64_t memAvailable = 0;
  if (MemInfoBytes("MemAvailable:", memAvailable)) budget = memAvailable;
  rlimit limit{};
  uint64_t mapped = 0;
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      MappedBytes(mapped)) {
    const uint64_t cap = static_cast<uint64_t>(limit.rlim_cur);
    // The room left is clamped at 0 once the mapped size reaches the limit. For example, an 8 GiB
    // limit with 3 GiB mapped leaves 5 GiB, and the smaller of that and MemAvailable is returned.
    budget = std::min(budget, cap > mapped ? cap - mapped : 0);
  }
  return budget;
}

std::unique_ptr<pstore> RunScan(const TScannerParams& scanner, const TScanningParams& scanning,
                                const TSurfaceParams& surface, int64_t cloudPoints) {
  TSkener engine(scanner.range);
  engine.SetScan(scanning.position, scanning.hz, scanning.zenith, scanner.range, surface.maxH);
  // Refused before the store is allocated: a grid that cannot fit would
  // otherwise take the machine's memory for minutes, or end in bad_alloc.
  const uint64_t budget = ScanMemoryBudget ? ScanMemoryBudget() : AvailableMemory();
  // The check needs the direction count that SetScan has set up, and it comes before SetAccuracy,
  // Prepare and the scan call.
  if (ScanBytesNeeded(engine.DirectionCount(), cloudPoints) > budget)
    throw EScanGrid(ScanGridTooLarge);
  engine.SetAccuracy(scanner.hzPointing, scanner.zenithPointing, scanner.hzMeasuring,
                     scanner.zenithMeasuring, scanner.distance);
  engine.SetAngles(surface.alfa, surface.beta, surface.gama);
  engine.Prepare();
  // q holds the kind's own parameters in the order ReadSurfaceParams wrote them. An unknown kind
  // gives an empty store.
  const double* q = surface.p;
  switch (surface.kind) {
    case skPlane:
      return engine.ScanPlane(q[0], q[1], q[2], q[3]);
    case skSphere:
      return engine.ScanSphere(q[0]);
    case skCylinder:
      return engine.ScanCylinder(q[0]);
    case skEllipticCylinder:
      return engine.ScanEllipticCylinder(q[0], q[1]);
    case skCone:
      return engine.ScanCone(q[0]);
    case skEllipticCone:
      return engine.ScanEllipticCone(q[0], q[1]);
    default:
      return std::make_unique<pstore>(0);
  }
}

bool ScanButtonPress(const std::vector<std::string>& scanner,
                     const std::vector<std::string>& scanning,
                     const std::vector<std::string>& surface, int kind, TRepository& repo,
                     TMsg& log, const std::function<void()>& afterLog) {
  const auto say = [&](std::size_t text) {
    log.Add(LangText(text));
    if (afterLog) afterLog();
  };
  say(TextScannerTitle);

  TScannerParams scannerParams;
  TScanningParams scanningParams;
  TSurfaceParams surfaceParams;
  const bool scannerOk = ReadScannerParams(scanner, scannerParams);
  // The language table keeps each failure text right after its success text, hence the + 1.
  say(scannerOk ? TextScannerOk : TextScannerOk + 1);
  const bool scanningOk = ReadScanningParams(scanning, scanningParams);
  say(scanningOk ? TextScanningOk : TextScanningOk + 1);
  const bool surfaceOk = ReadSurfaceParams(surface, kind, surfaceParams);
  say(surfaceOk ? TextSurfaceOk : TextSurfaceOk + 1);
  // All three readers have run by this point, so one press reports on every list before giving up.
  if (!scannerOk || !scanningOk || !surfaceOk) return false;

  say(TextScanning);
  const auto closeWith = [&](const std::string& text) {
    log.Add(text);
    if (afterLog) afterLog();
  };
  // The point count before the scan both sizes the memory check and is what the cloud is set back
  // to if the append fails.
  const int32_t before = repo.PointCount();
  try {
    const std::unique_ptr<pstore> store =
        RunScan(scannerParams, scanningParams, surfaceParams, before);
    try {
      // If the append throws, the active cloud's point count is set back to before and the error
      // goes on.
      repo.AppendScan(*store);
    } catch (...) {
      // The array either kept its size or grew by the new points alone.
      repo.ActiveSlot->SetPointCount(before);
      throw;
    }
  } catch (const std::bad_alloc&) {
    // Running out of memory in the scan or the append is logged with the too-large text and
    // rethrown as EScanGrid.
    closeWith(ScanGridTooLarge);
    throw EScanGrid(ScanGridTooLarge);
  } catch (const std::exception& e) {
    // Any other std::exception, including an EScanGrid from the budget check, is logged by its own
    // text and rethrown unchanged.
    closeWith(e.what());
    throw;
  }
  say(TextDone);
  return true;
}
