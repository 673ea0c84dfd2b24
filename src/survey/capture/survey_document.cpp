#include "survey/capture/survey_document.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/data_folders.h"
#include "common/survey_file.h"

namespace corvanta {

namespace {

namespace fs = std::filesystem;

bool fileExists(const std::string& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

// Whether the journal was written after the survey file: a walk that was
// not saved. A file that cannot be dated counts as older.
bool journalNewerThanFile(const std::string& journalPath, const std::string& surveyPath) {
  std::error_code journalError;
  std::error_code fileError;
  const fs::file_time_type journalTime = fs::last_write_time(journalPath, journalError);
  const fs::file_time_type fileTime = fs::last_write_time(surveyPath, fileError);
  if (journalError) return false;
  return fileError || journalTime > fileTime;
}

}  // namespace

SurveyDocument::SurveyDocument(LengthUnit displayUnit, const std::tm& localTime)
    : survey_(Survey::createNew(displayUnit, localTime)) {}

SurveyDocument::SurveyDocument(Survey survey, std::string path) : survey_(std::move(survey)), path_(std::move(path)) {}

SurveyDocument::SurveyDocument(SurveyDocument&&) noexcept = default;
SurveyDocument& SurveyDocument::operator=(SurveyDocument&&) noexcept = default;
SurveyDocument::~SurveyDocument() = default;

Result<SurveyDocument::Opened, std::string> SurveyDocument::open(const std::string& path) {
  SurveyReadResult read = readSurveyFile(path, SurveyFlavour::SurveyProgram);
  if (!read) {
    const SurveyReadError& error = read.error();
    if (error.kind == SurveyReadError::Kind::Open) {
      return std::string("The survey file could not be opened: ") + error.message;
    }
    return error.message;
  }
  LoadedSurvey& loaded = read.value();
  Opened opened{SurveyDocument(std::move(loaded.survey), path), std::nullopt};
  if (loaded.truncation) {
    // What the file holds is kept; the survey program keeps the last segment
    // closed whenever no collection runs, and the next save writes it whole.
    opened.document.survey_.closeLastSegment();
    opened.document.modified_ = true;
    opened.warning = loaded.truncation->message;
  }
  // A journal no newer than its file holds nothing the file lacks (a save
  // that could not remove it, or an older copy of the file put back): a new
  // collection may replace it.
  const std::string journal = recoveryJournalPathFor(path);
  if (fileExists(journal) && !recoveryJournalInUse(journal) && !journalNewerThanFile(journal, path)) {
    opened.document.supersededJournal_ = journal;
  }
  return opened;
}

std::optional<std::string> SurveyDocument::save() {
  if (path_.empty()) return std::string("The survey has no file name yet.");
  return saveAs(path_);
}

std::optional<std::string> SurveyDocument::saveAs(const std::string& path) {
  survey_.closeLastSegment();
  if (std::optional<std::string> error = saveSurveyFile(survey_, path, SurveyFlavour::SurveyProgram)) {
    return "The survey could not be saved to " + path + ": " + *error;
  }
  path_ = path;
  modified_ = false;
  discardJournal();
  return std::nullopt;
}

std::int32_t SurveyDocument::accessPointNumber(const ApInfo& info) {
  // The table as it was, to tell whether the answer changed it: a request
  // comes only for an access point the worker has not cached yet.
  const std::size_t entries = survey_.accessPoints.size();
  const std::string key = accessPointKey(info.bssid, info.channel);
  std::optional<std::string> previousSsid;
  for (std::size_t index = entries; index-- > 0;) {
    if (accessPointKeysMatch(survey_.accessPoints[index].key, key)) {
      previousSsid = survey_.accessPoints[index].ssid;
      break;
    }
  }
  const std::int32_t number = survey_.lookupOrAddAccessPoint(info.bssid, info.channel, info.ssid,
                                                             static_cast<std::int32_t>(info.security), info.mode);
  if (!previousSsid || *previousSsid != info.ssid) {
    modified_ = true;
    if (journal_) journal_->recordAccessPoint(survey_, number);
  }
  return number;
}

void SurveyDocument::setGeoReference(const GeoReference& reference) {
  storeGeoReference(survey_.calibration, reference);
  journalSurvey();
}

void SurveyDocument::clearAccessPointLocations() {
  survey_.deleteAllApLocations();
  journalSurvey();
}

void SurveyDocument::clearSurveyData() {
  survey_.deleteAllDataPoints();
  journalPointsFrom(0);
}

void SurveyDocument::clearAll() {
  survey_.deleteEverything();
  journalSurvey();
  journalPointsFrom(0);
}

void SurveyDocument::clearLastDataSegment() {
  auto& points = survey_.points;
  if (!points.empty()) points.pop_back();   // normally the segment's own SegmentEnd
  while (points.size() > 1 && points.back().isData()) points.pop_back();
  // A list whose first segment was never closed loses that segment whole.
  if (points.size() == 1 && points.back().isData()) points.pop_back();
  journalPointsFrom(points.size());
}

// --- the recovery journal ------------------------------------------------------

std::string SurveyDocument::journalPath() const { return journal_ ? journal_->path() : std::string(); }

void SurveyDocument::beginJournal(JournalClock::time_point now) {
  if (!journalAllowed_) return;
  journaling_ = true;
  if (!journal_) createJournal(now);
}

void SurveyDocument::createJournal(JournalClock::time_point now) {
  lastCreateAttempt_ = now;
  Result<std::unique_ptr<RecoveryJournalWriter>, std::string> created = std::string();
  if (path_.empty() && plannedPath_.empty()) {
    const std::string folder = stateFolder_ ? *stateFolder_ : userStateFolder();
    if (folder.empty()) {
      journalError_ = "there is no state folder for the recovery journal (HOME is not set)";
      return;
    }
    created = RecoveryJournalWriter::createInFolder(folder, survey_, now);
  } else {
    const std::string path = recoveryJournalPathFor(path_.empty() ? plannedPath_ : path_);
    if (supersededJournal_ == path) {
      created = RecoveryJournalWriter::createReplacing(path, survey_, now);
    } else {
      created = RecoveryJournalWriter::create(path, survey_, now);
    }
    if (created && supersededJournal_ == path) supersededJournal_.reset();
  }
  if (!created) {
    journalError_ = created.error();
    return;
  }
  journal_ = std::move(created.value());
  journalError_.reset();
}

void SurveyDocument::journalPointsFrom(std::size_t firstIndex) {
  modified_ = true;
  if (journal_) journal_->recordPointsFrom(survey_, firstIndex);
}

void SurveyDocument::journalSurvey() {
  modified_ = true;
  if (journal_) journal_->recordSurvey(survey_);
}

void SurveyDocument::flushJournalIfDue(JournalClock::time_point now) {
  if (!journaling_) return;
  if (!journal_) {
    // Creation failed before: retried once per flush interval, since each
    // try writes the whole survey.
    if (!lastCreateAttempt_ || now - *lastCreateAttempt_ >= RecoveryJournalWriter::kFlushInterval) {
      createJournal(now);
    }
    return;
  }
  noteJournalResult(journal_->flushIfDue(now));
}

void SurveyDocument::flushJournal() {
  if (journal_) noteJournalResult(journal_->flush());
}

void SurveyDocument::noteJournalResult(std::optional<std::string> error) {
  if (error) {
    journalError_ = std::move(error);
  } else if (journal_->bufferedBytes() == 0) {
    journalError_.reset();   // written; a flush that was not due yet proves nothing
  }
}

bool SurveyDocument::journalPending() const {
  if (journal_) return journal_->bufferedBytes() > 0;
  return journaling_;   // the journal is still to be created
}

SurveyDocument::JournalClock::time_point SurveyDocument::journalFlushDueAt() const {
  if (journal_) return journal_->flushDueAt();
  return lastCreateAttempt_.value_or(JournalClock::time_point()) + RecoveryJournalWriter::kFlushInterval;
}

void SurveyDocument::discardJournal() {
  if (journal_) {
    journal_->discard();
    journal_.reset();
  }
  if (supersededJournal_) {
    if (!recoveryJournalInUse(*supersededJournal_)) {
      std::error_code ignored;
      fs::remove(*supersededJournal_, ignored);
    }
    supersededJournal_.reset();
  }
  journaling_ = false;
  journalError_.reset();
  lastCreateAttempt_.reset();
}

namespace {

// The journal beside `surveyPath` when it may hold an unsaved walk: newer
// than the file and held by no running program.
std::optional<std::string> unsavedJournalBeside(const std::string& surveyPath) {
  std::string journal = recoveryJournalPathFor(surveyPath);
  if (!fileExists(journal) || recoveryJournalInUse(journal) || !journalNewerThanFile(journal, surveyPath)) {
    return std::nullopt;
  }
  return journal;
}

// Reads the journal: what recovering it would add, or nothing when it
// recovers nothing.
std::optional<SurveyDocument::RecoveryOffer> offerOf(const std::string& journal) {
  const Result<RecoveredSurvey, std::string> recovered = recoverJournal(journal);
  if (!recovered) return std::nullopt;
  // Only what the walk added: the base holds the survey as last saved.
  const auto& points = recovered.value().survey.points;
  const std::int32_t firstNewId = recovered.value().baseNextPointId;
  SurveyDocument::RecoveryOffer offer;
  offer.journalPath = journal;
  offer.dataPoints = static_cast<std::size_t>(std::count_if(
      points.begin(), points.end(), [&](const DataPoint& point) { return point.isData() && point.id >= firstNewId; }));
  return offer;
}

}  // namespace

std::optional<SurveyDocument::RecoveryOffer> findUnsavedWalk(const std::string& surveyPath) {
  const std::optional<std::string> journal = unsavedJournalBeside(surveyPath);
  if (!journal) return std::nullopt;
  return offerOf(*journal);
}

std::optional<SurveyDocument::RecoveryOffer> SurveyDocument::recoveryOffer() {
  if (path_.empty() || journal_) return std::nullopt;
  const std::optional<std::string> journal = unsavedJournalBeside(path_);
  if (!journal) return std::nullopt;
  // The surveyor is asked about this journal now, so whatever the answer a
  // new collection may replace it and a save removes it.
  supersededJournal_ = *journal;
  return offerOf(*journal);
}

std::optional<std::string> SurveyDocument::recoverFromJournal() {
  if (path_.empty()) return std::string("The survey has no file, so it has no recovery journal.");
  const std::string journal = recoveryJournalPathFor(path_);
  Result<RecoveredSurvey, std::string> recovered = recoverJournal(journal);
  if (!recovered) return "The recovery journal " + journal + " could not be read: " + recovered.error();
  survey_ = std::move(recovered.value().survey);
  // The walk was cut off mid-segment; no collection runs now.
  survey_.closeLastSegment();
  supersededJournal_ = journal;
  modified_ = true;
  return std::nullopt;
}

}  // namespace corvanta
