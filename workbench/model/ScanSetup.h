// What the scanner dialog does with its three value lists, without a window:
// the rows each list starts with, the strict reading of the typed values, and
// one press of the Scan button (check the lists, log each step, scan with a
// fresh engine, append the points to the active cloud).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dekl.h"
#include "pointstore.h"
#include "skener.h"

class TMsg;
class TRepository;

// A number as the user types it: optional blanks, an optional sign, digits
// with the current DecimalSeparator (NumText.h), an optional exponent,
// optional blanks. False for an empty text, for anything else (a '.' while the
// separator is ',', a ',' while it is '.', "inf", letters), and for a value
// beyond the range of a 64-bit real; value is then untouched.
bool ReadDecimal(const std::string& text, double& value);

// The surface kinds in the order of the dialog's drop-down list.
enum TSurfaceKind : int {
  skPlane = 0,
  skSphere = 1,
  skCylinder = 2,
  skEllipticCylinder = 3,
  skCone = 4,
  skEllipticCone = 5,
};
constexpr int SurfaceKindCount = 6;

// One parameter row of a key/value list.
struct TValueRow {
  std::string key;
  std::string value;
};
using TValueRows = std::vector<TValueRow>;

// The rows of the three lists from row 1 on, with their default values; the
// keys that belong to the language table are taken from it now.
TValueRows ScannerRows();
TValueRows ScanningRows();
// Row 1 names the kind (shown only), then alfa, beta, gama, the kind's own
// rows and MaxH last. An unknown kind gets the angle and MaxH rows alone.
TValueRows SurfaceRows(int kind);

struct TScannerParams {
  double range = 0;           // m
  double hzMeasuring = 0;     // gon
  double zenithMeasuring = 0; // gon
  double distance = 0;        // m
  double hzPointing = 0;      // gon
  double zenithPointing = 0;  // gon
};

struct TScanningParams {
  TXYZ position;  // world, m
  TAngleRange hz;
  TAngleRange zenith;
};

struct TSurfaceParams {
  int kind = skSphere;
  double alfa = 0, beta = 0, gama = 0;  // gon
  double maxH = 0;                      // m
  // plane: A, B, C, D; sphere, cylinder: r; cone: k; elliptic kinds: a, b.
  double p[4] = {0, 0, 0, 0};
};

// Each reader takes the value texts of rows 1.. of its list (values[0] is
// row 1); a missing row reads as empty, and so is bad. False at the first bad
// value, with the parameters read so far written.
bool ReadScannerParams(const std::vector<std::string>& values, TScannerParams& p);
bool ReadScanningParams(const std::vector<std::string>& values, TScanningParams& p);
// Rows 2 to 4, the last row, then the kind's rows from row 5. An unknown kind
// is bad, and so are rows whose number does not fit the kind.
bool ReadSurfaceParams(const std::vector<std::string>& values, int kind, TSurfaceParams& p);

// ---- memory of a scan
// The most a scan of this many directions can take, appended to a cloud of
// cloudPoints points: its store (one slot per direction, all allocated
// before the first ray) and the cloud's point array grown to take a point
// from every direction (a new array beside the old one while the points are
// copied over, at least doubled as the array grows).
uint64_t ScanBytesNeeded(int64_t directions, int64_t cloudPoints);
// Memory the program can still take, in bytes: MemAvailable of
// /proc/meminfo, and no more than the address-space limit (RLIMIT_AS) leaves
// beside what the process maps already. The largest value when neither is
// known.
uint64_t AvailableMemory();
// Where a scan asks how much memory it may take; tests set a budget here.
// Empty means AvailableMemory().
extern std::function<uint64_t()> ScanMemoryBudget;

// One scan with a fresh engine (which reseeds the shared generator), for a
// cloud of cloudPoints points. Throws EScanGrid (ScanGridTooLarge) for a
// grid that cannot be walked or whose points would not fit in the memory
// left, checked before anything is allocated.
std::unique_ptr<pstore> RunScan(const TScannerParams& scanner, const TScanningParams& scanning,
                                const TSurfaceParams& surface, int64_t cloudPoints = 0);

// One press of the Scan button on lists holding these value texts and with
// this kind chosen. Logs "--- Virtual Scanner ---" and one line per group
// (every group is read, so one press reports on all three); when all three
// are good, logs "... scanning ...", scans, appends the points to the active
// cloud of repo and logs "... Done ...". afterLog runs after every line
// logged (the dialog shows the messages window and lets messages run). A
// grid refused (EScanGrid) or memory running out during the scan or the
// append logs ScanGridTooLarge, or the error's text, as the closing line,
// leaves every cloud as it was and propagates as EScanGrid (other errors as
// they are). Returns whether a scan ran.
bool ScanButtonPress(const std::vector<std::string>& scanner,
                     const std::vector<std::string>& scanning,
                     const std::vector<std::string>& surface, int kind, TRepository& repo,
                     TMsg& log, const std::function<void()>& afterLog);
