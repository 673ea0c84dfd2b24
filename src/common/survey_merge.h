#pragma once

#include <string>
#include <vector>

#include "common/job.h"
#include "common/survey.h"
#include "common/survey_file.h"

namespace corvanta {

// Combines surveys of one floor: the main survey's properties and
// calibration, the union of markers and access points, and the data points
// of the main survey followed by those of each merge survey in order, each
// shifted onto the main survey's map placement.
struct SurveyMergeRequest {
  std::string mainPath;
  std::vector<std::string> mergePaths;   // at least one, merged in this order
  std::string outputPath;                // written atomically, replaced if present
  bool forceUnique = false;              // keep each survey's access points apart
  std::string temporaryDirectory;        // where the data point lines collect
};

// An input survey file that looks cut short: it is merged as far as it goes.
struct TruncatedMergeInput {
  std::string path;
  SurveyTruncation truncation;
};

struct SurveyMergeOutcome {
  // How the merge ended. A failure's message is why it stopped and its
  // subject the file or folder it concerns (an input, the output, the
  // temporary folder; empty for a missing input list); an input that could
  // not be read or was refused is InputRefused, a temporary file or output
  // that could not be made or written OutputFailed.
  Status status;
  // The success text for the user ("Successfully merged 2 Survey Files into
  // ..."); empty unless the merge succeeded.
  std::string successMessage;
  // The inputs read so far that look cut short, in the order read (warnings
  // to show, also when the merge failed later).
  std::vector<TruncatedMergeInput> truncatedInputs;

  bool succeeded() const { return status.ok(); }
};

// Runs the merge. Progress: "Merging Survey Files..." over
// 2 x (merge files) + 4 steps, each survey's reading filling its step; a
// cancel stops it with "Operation canceled." (cancels are looked for while
// a survey is read, between the files and before the output replaces an
// existing one).
// On any failure or cancel the output is not created (an existing one is
// left as it was), and the temporary file is removed in every case.
SurveyMergeOutcome mergeSurveyFiles(const SurveyMergeRequest& request, Job& job);

// The steps of one merge file, on surveys in memory (both read by the report
// program's reader). Shifts `other` by the difference of the two image
// placements, adds its access points to `main`'s table (appending a
// numberless location for each new entry; with `forceUnique` every entry is
// new and its key made unique), appends its reference points, places its
// access-point locations, and translates the AP numbers of its data points.
// `other` keeps its data points, shifted and translated, for the caller to
// write.
void mergeSurveyInto(Survey& main, Survey& other, bool forceUnique);

// A key that no entry of `table` has: while it is taken, its first two
// characters are replaced by pairs of letters that no BSSID holds ("GG",
// "GH", ... "zz"); after 1600 tries the last one is kept.
std::string makeKeyUnique(const std::string& key, const std::vector<AccessPoint>& table);

// `path` with ".cvs" appended when it does not end in that extension.
std::string withSurveyExtension(const std::string& path);

}  // namespace corvanta
