#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "common/georeference.h"
#include "common/length_unit.h"
#include "common/recovery_journal.h"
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

  SurveyDocument(SurveyDocument&&) noexcept;
  SurveyDocument& operator=(SurveyDocument&&) noexcept;
  // Closes the journal and leaves it on disk: a program that ends without
  // saving or discarding leaves its walk to be recovered.
  ~SurveyDocument();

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
  // atomic writer, clears the modified flag and discards the recovery
  // journal. The error is the one message for the user; the file on disk
  // and the journal are then as they were.
  std::optional<std::string> save();
  // The same to `path`, which becomes the document's path on success.
  std::optional<std::string> saveAs(const std::string& path);

  // The worker's access-point request: the AP number of the access point
  // with this BSSID and channel, added to the table when it is new. A new
  // entry or a changed SSID marks the survey modified (and is journaled).
  std::int32_t accessPointNumber(const ApInfo& info);

  // The geo-reference set by the Set GPS Location dialog or by the first
  // GPS fix of a walk.
  void setGeoReference(const GeoReference& reference);

  // The clearing commands. Each marks the survey modified and is journaled.
  void clearAccessPointLocations();
  void clearSurveyData();
  void clearAll();
  // Removes the last data segment: the survey then ends with the SegmentEnd
  // of the segment before it, or is empty.
  void clearLastDataSegment();

  // --- the recovery journal (docs/recovery-journal.md) ---
  //
  // From the start of a collection until the next successful save (or a
  // close without saving) the document keeps a journal of its survey:
  // beside its file, or in the state folder while untitled. Whoever changes
  // the survey directly tells the document through the journal* calls
  // below; the document's own changing calls journal themselves. A journal
  // that cannot be created or written never stops anything: journalError()
  // says why, and the next flush tries again.
  using JournalClock = RecoveryJournalWriter::Clock;

  // Where an untitled survey's journal goes; userStateFolder() unless set.
  void setStateFolder(std::string folder) { stateFolder_ = std::move(folder); }
  // A new survey that will be saved to `path` (the command line's output):
  // while it is untitled, its journal goes beside that file instead.
  void setPlannedPath(std::string path) { plannedPath_ = std::move(path); }
  // A survey made and written in one go (a simulated survey) keeps no
  // journal: beginJournal() does nothing.
  void setJournaled(bool journaled) { journalAllowed_ = journaled; }

  // Collection starts: from now on the survey is journaled. Creates the
  // journal with the survey as it is as its base unless one is open; a
  // journal that this document superseded when it was opened (see
  // recoveryOffer()) is replaced. On failure journalError() is set and the
  // next flush retries.
  void beginJournal(JournalClock::time_point now);
  bool journaling() const { return journaling_; }
  // The open journal's file; empty when none is open.
  std::string journalPath() const;

  // The data points from `firstIndex` on changed (appended, merged into,
  // respaced, removed): the document records them when it journals. Marks
  // the survey modified.
  void journalPointsFrom(std::size_t firstIndex);
  // Properties, calibration, markers or the access-point table changed.
  // Marks the survey modified.
  void journalSurvey();

  // Writes the journal when its flush interval has passed (every caller's
  // change and the engine's regular tick call this), or now.
  void flushJournalIfDue(JournalClock::time_point now);
  void flushJournal();
  // Whether recorded changes wait in memory for the next flush.
  bool journalPending() const;
  // When flushJournalIfDue() acts next (writes, or tries to create the
  // journal again).
  JournalClock::time_point journalFlushDueAt() const;
  // Why the journal could not be created or written the last time it was
  // tried; nothing once a write succeeds again.
  const std::optional<std::string>& journalError() const { return journalError_; }

  // The survey is closed without saving (the surveyor said No): the
  // journal goes. Also what a successful save does.
  void discardJournal();

  // Opening: a journal beside the file that is newer than the file and
  // that no running program holds is a walk the last session did not save.
  struct RecoveryOffer {
    std::string journalPath;
    std::size_t dataPoints = 0;   // data points the walk collected since the file was saved
  };
  // The offer, or nothing (no such journal, or one that recovers nothing).
  // Reads the journal; the caller asks the surveyor with
  // recoveryQuestionText() of capture_texts.h. Once offered, the journal is
  // this document's: recovered or not, a new collection replaces it and a
  // save or a close without saving removes it.
  std::optional<RecoveryOffer> recoveryOffer();
  // Replaces the survey with what the journal recovers and marks it
  // modified. The journal stays on disk until the next successful save (or
  // until a new collection's journal replaces it). The error is the one
  // message for the user; the survey is then unchanged.
  std::optional<std::string> recoverFromJournal();

 private:
  SurveyDocument(Survey survey, std::string path);

  // Creates the journal; sets or clears journalError_.
  void createJournal(JournalClock::time_point now);
  void noteJournalResult(std::optional<std::string> error);

  Survey survey_;
  std::string path_;
  bool modified_ = false;

  std::optional<std::string> stateFolder_;
  std::string plannedPath_;
  bool journalAllowed_ = true;
  bool journaling_ = false;
  std::unique_ptr<RecoveryJournalWriter> journal_;
  // A journal found beside the file at open that no program held: this
  // document has offered it (or found it older than the file), so it may
  // replace it or, on save, remove it.
  std::optional<std::string> supersededJournal_;
  std::optional<std::string> journalError_;
  std::optional<JournalClock::time_point> lastCreateAttempt_;
};

// A walk the last session collected into the journal beside `surveyPath`
// and never saved: a journal newer than the file that no running program
// holds and that recovers at least its base. What the survey program offers
// to recover when it opens the file.
std::optional<SurveyDocument::RecoveryOffer> findUnsavedWalk(const std::string& surveyPath);

struct SurveyDocument::Opened {
  SurveyDocument document;
  std::optional<std::string> warning;   // the file looked cut short
};

}  // namespace corvanta
