#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "common/georeference.h"
#include "common/length_unit.h"
#include "common/result.h"
#include "common/survey.h"
#include "survey/acquisition/worker_messages.h"

namespace corvanta {

// The open survey of the survey program: owns the Survey, knows its file and
// whether it changed since it was opened or saved. Everything that changes
// the survey while the program runs goes through here or marks it modified.
// Main thread only; no window.
class SurveyDocument {
 public:
  // A new, untitled survey.
  SurveyDocument(LengthUnit displayUnit, const std::tm& localTime);

  // Reads the survey at `path`. The error is the one message for the user.
  // A file that looks cut short opens with what it holds, its last segment
  // closed, marked modified, and the reason in `warning`.
  struct Opened;
  static Result<Opened, std::string> open(const std::string& path);

  Survey& survey() { return survey_; }
  const Survey& survey() const { return survey_; }
  // The file the survey was opened from or last saved to; empty while untitled.
  const std::string& path() const { return path_; }
  bool untitled() const { return path_.empty(); }

  bool modified() const { return modified_; }
  void setModified(bool modified = true) { modified_ = modified; }
  // New, Open and closing the program ask whether to save first exactly
  // when this is true.
  bool needsSaveQuestion() const { return modified_; }

  // Saves to path(); an untitled survey needs saveAs(). Closes the last data
  // segment first (no collection runs while saving), writes through the
  // atomic writer and clears the modified flag. The error is the one message
  // for the user; the file on disk is then as it was.
  std::optional<std::string> save();
  // The same to `path`, which becomes the document's path on success.
  std::optional<std::string> saveAs(const std::string& path);

  // The worker's access-point request: the AP number of the access point
  // with this BSSID and channel, added to the table when it is new. A new
  // entry or a changed SSID marks the survey modified.
  std::int32_t accessPointNumber(const ApInfo& info);

  // The geo-reference set by the Set GPS Location dialog or by the first
  // GPS fix of a walk.
  void setGeoReference(const GeoReference& reference);

  // The clearing commands. Each marks the survey modified.
  void clearAccessPointLocations();
  void clearSurveyData();
  void clearAll();
  // Removes the last data segment: the survey then ends with the SegmentEnd
  // of the segment before it, or is empty.
  void clearLastDataSegment();

 private:
  SurveyDocument(Survey survey, std::string path) : survey_(std::move(survey)), path_(std::move(path)) {}

  Survey survey_;
  std::string path_;
  bool modified_ = false;
};

struct SurveyDocument::Opened {
  SurveyDocument document;
  std::optional<std::string> warning;   // the file looked cut short
};

}  // namespace corvanta
