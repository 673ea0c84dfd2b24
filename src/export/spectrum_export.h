#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

// The files that hand a survey's sweeps to the analyzer maker's analysis
// program: a Chanalyzer sweep file (.wsr) of either band, or a CSV file of
// the 2.4 GHz sweeps. They hold the sweeps only, one per data point that has
// one, in data point order.
enum class SpectrumExportFormat { Wsr24, Wsr5, Csv };

inline constexpr const char* kNoSpectrumDataMessage = "No spectrum data currently exists to export.";

// The time of the survey's first sweep: its Date ("YYYY/MM/DD") and Time
// ("HH:MM") as local time; today's date when Date is empty or unreadable.
std::time_t surveyStartTime(const SurveyProperties& properties, std::time_t now);

// The .wsr bytes for one band, or nothing when no data point has a sweep of
// that band. Big-endian throughout:
//   offset  size  value
//   0       4     3 (format version)
//   4       2     analyzer model (the survey's spectrumDevice, 3 when below
//                 2) as the bytes (model >> 8) & 15 and model & 15
//   6       4     start frequency, kHz: 2400000 or 5160000
//   10      4     1000000 (bin width)
//   14      2     bins per sweep: 84 or 676
//   16      4     -134000 (amplitude offset, thousandths of dBm)
//   20      4     500 (amplitude step, thousandths of dB)
//   24      2     0x00FF
//   26      8     zero
//   34            records: 4 bytes timestamp (seconds; the first sweep at
//                 `firstTimestamp`, each next one second later), 4 bytes zero,
//                 one byte per bin: (amplitude + 6) x 2 modulo 256, the
//                 amplitude in half-dB steps above -134 dBm
std::optional<std::string> makeWsrFile(const Survey& survey, bool band5, std::time_t firstTimestamp);

// The CSV text: "TimeStamp,MM/DD/YYYY HH:MM:00", "Description,Corvanta:" and
// the survey's Name (or `fileTitle` when the Name is empty), an empty line,
// the frequencies 2400 to 2483, then one line of 84 amplitudes (dBm) per data
// point that has a 2.4 GHz sweep. The time is the survey's Date and Time,
// today's date when Date is empty or unreadable. A field that holds a comma, a double
// quote or a line break (a Name "Hall 2, east") is written in double quotes
// with its double quotes doubled, so that every line keeps its fields.
std::string makeSpectrumCsv(const Survey& survey, const std::string& fileTitle, std::time_t now);

// The bytes of a spectrum export file. (A struct, as a Result needs its
// value and error types to differ.)
struct SpectrumExportFile {
  std::string bytes;
};

// The bytes of the export that `path` names: a .wsr file of one band, or the
// CSV text whose description falls back to the file's name without its
// extension. Fails with kNoSpectrumDataMessage when a .wsr file would have
// no sweep.
Result<SpectrumExportFile, std::string> spectrumExportBytes(const Survey& survey, SpectrumExportFormat format,
                                                            const std::string& path, std::time_t now);

// Writes the export to `path` atomically. Returns the message of a failure:
// kNoSpectrumDataMessage, or why the file could not be written.
std::optional<std::string> exportSpectrum(const Survey& survey, SpectrumExportFormat format, const std::string& path,
                                          std::time_t now);

}  // namespace corvanta
