// Names of the language table's texts that the program reads by number
// (LangText(TextLoaded) rather than a bare 29). The window captions applied
// by control name keep their numbers in the table that applies them.
#pragma once

#include <cstddef>

// The file commands.
inline constexpr std::size_t TextLoaded = 29;          // "Loaded"
inline constexpr std::size_t TextPoints = 30;          // "points."
inline constexpr std::size_t TextNotLoaded = 31;       // "Points not loaded."
inline constexpr std::size_t TextLoadCanceled = 32;    // "Loading canceled ..."
inline constexpr std::size_t TextFileSaved = 33;       // "File saved."
inline constexpr std::size_t TextLinesSaved = 34;      // "Lines saved ..."
inline constexpr std::size_t TextLinesNotSaved = 35;   // "Lines not saved ..."
inline constexpr std::size_t TextLinesLoaded = 36;     // "Lines loaded..."
inline constexpr std::size_t TextLinesNotLoaded = 37;  // "Lines not loaded..."
// "Loading ...": the status line while a file is read.
inline constexpr std::size_t TextLoading = 179;
inline constexpr std::size_t TextSaving = 180;         // "Saving ..."
inline constexpr std::size_t TextErrorBadFile = 61;    // "Error in file of points."
inline constexpr std::size_t TextErrorMissing = 62;    // "File does not exists."
inline constexpr std::size_t TextLine = 177;           // "line"
// "ends with a partial record, bytes ignored:"
inline constexpr std::size_t TextPartialRecord = 181;

// The message log.
inline constexpr std::size_t TextSeeMessages = 40;  // "Information is in Messages window."

// Picks and measurements in the view.
inline constexpr std::size_t TextPoint = 41;             // "Point"
inline constexpr std::size_t TextSelectedAsTarget = 42;  // "Selected as target."
inline constexpr std::size_t TextNoTarget = 43;          // "Target point did not selected."
inline constexpr std::size_t TextSelectedPoints = 44;    // "Selected points"
inline constexpr std::size_t TextAngleKinds = 45;        // "Zenith angle", "Direction"
inline constexpr std::size_t TextWrongPointCount = 47;   // "Wrong number of points."
inline constexpr std::size_t TextDistanceKinds = 48;     // "Slope distance" .. "Vertical distance"
inline constexpr std::size_t TextMoreThanOne = 51;       // "Selected more than one point..."
inline constexpr std::size_t TextNoneSelected = 52;      // "No points selected ..."
inline constexpr std::size_t TextPointNo = 53;           // "Point No."
inline constexpr std::size_t TextIntensity = 54;         // "Intensity"
inline constexpr std::size_t TextCloudInfo = 55;         // "Informations about pointcloud"
inline constexpr std::size_t TextActiveTotal = 56;       // "Active points total  :"
inline constexpr std::size_t TextVisibleTotal = 57;      // "Visible point total  :"
inline constexpr std::size_t TextSelectedTotal = 58;     // "Selected point total :"
inline constexpr std::size_t TextMaxCoords = 59;         // "Maximal coordinates  :"
inline constexpr std::size_t TextMinCoords = 60;         // "Minimal coordinates  :"

// The repository panel's grid.
inline constexpr std::size_t TextGridActive = 103;  // "Active", the first of five column titles
inline constexpr std::size_t TextYes = 108;         // "yes"
inline constexpr std::size_t TextNo = 109;          // "no"

// The virtual scanner.
inline constexpr std::size_t TextSurfaceKinds = 133;  // "Plane" .. "Eliptic Cone", by kind
inline constexpr std::size_t TextParameter = 139;     // column titles: "Parameter", "Value"
inline constexpr std::size_t TextValue = 140;
inline constexpr std::size_t TextRange = 141;         // "Range/m"; the six angle keys follow
inline constexpr std::size_t TextSurface = 148;       // "Surface"
inline constexpr std::size_t TextSphereName = 149;    // "Sphere": the new surface list's row 1
inline constexpr std::size_t TextScannerTitle = 150;  // "--- Virtual Scanner ---"
inline constexpr std::size_t TextScannerOk = 151;     // 152: the scanner's parameters are wrong
inline constexpr std::size_t TextScanningOk = 153;    // 154: the scanning's parameters are wrong
inline constexpr std::size_t TextSurfaceOk = 155;     // 156: the surface's parameters are wrong
inline constexpr std::size_t TextScanning = 157;      // "... scanning ..."
inline constexpr std::size_t TextDone = 158;          // "... Done ..."

// Fitting and triangulation.
inline constexpr std::size_t TextKelmo = 159;      // "Kelmo"
inline constexpr std::size_t TextInserting = 175;  // "Inserting points."
inline constexpr std::size_t TextExporting = 176;  // "Exporting lines."
inline constexpr std::size_t TextNonFinite = 178;  // "Points not used: non-finite: "

// The protocol of a fit that brought no report: each text is followed by the
// reason, the exit status, the signal or the point counts.
inline constexpr std::size_t TextKelmoNotStarted = 182;  // "Kelmo could not be started:"
inline constexpr std::size_t TextKelmoNoReport = 183;    // "Kelmo wrote no report."
inline constexpr std::size_t TextKelmoExitStatus = 184;  // "Kelmo failed with exit status"
inline constexpr std::size_t TextKelmoSignal = 185;      // "Kelmo was ended by signal"
inline constexpr std::size_t TextFitNeeds = 186;         // "The figure needs at least"
inline constexpr std::size_t TextFitSelected = 187;      // "points; selected:"
// The status line while a fit waits for another one in the program's folder.
inline constexpr std::size_t TextFitWaiting = 188;
inline constexpr std::size_t TextFitCancelled = 189;   // "The fit was cancelled."
inline constexpr std::size_t TextFitCancelHint = 190;  // "Esc cancels the fit."
