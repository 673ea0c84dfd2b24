#pragma once

// The recovery journal: while a survey is being collected, every change of
// the survey goes to an append-only file beside it, flushed to disk at least
// every 2 s. After a crash, a kill or a power loss the journal rebuilds the
// survey as it stood at its last flush; a record that the end of the file
// cuts (or that fails its checksum) is dropped together with anything after
// it. docs/recovery-journal.md describes the bytes.
//
// The journal of "site.cvs" is "site.cvs.journal"; an untitled survey's
// journal is the next free "UntitledN.cvs.journal" (N from 0) in the user's
// state folder.
//
// Records:
//   base          the survey when collection started: properties,
//                 calibration, tree settings, markers and access-point table
//                 as survey file text, then every data point; always first
//   survey        the same survey file text without points: replaces
//                 properties, calibration, tree settings, markers and the
//                 access-point table (rare: a marker placed, a geo-reference
//                 set while collecting)
//   access point  one entry of the access-point table, added or changed
//   points        "the points from index i on are now these", with the
//                 survey's nextPointId: appending (i = old size), merging a
//                 sample into the last point (i = size - 1), respacing the
//                 points since the last click, removing a segment (no points)
//
// Not journaled: the navigation unit's stride records and the working
// copies that survey files do not keep either.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "common/survey.h"

namespace corvanta {

inline constexpr std::string_view kRecoveryJournalExtension = ".journal";
// The format version this code writes; readers accept 1 up to this one.
inline constexpr std::uint32_t kRecoveryJournalVersion = 1;

// "<surveyPath>.journal".
std::string recoveryJournalPathFor(std::string_view surveyPath);

// Writes one survey's journal. Not thread-safe: one owner (the survey
// document on the main thread) records and flushes.
class RecoveryJournalWriter {
 public:
  using Clock = std::chrono::steady_clock;
  // The longest time a recorded change waits before it is on disk, as long
  // as the owner calls flushIfDue() at least that often; also the shortest
  // time between two syncs of flushIfDue().
  static constexpr Clock::duration kFlushInterval = std::chrono::seconds(2);

  RecoveryJournalWriter(const RecoveryJournalWriter&) = delete;
  RecoveryJournalWriter& operator=(const RecoveryJournalWriter&) = delete;
  // Closes the file and leaves it where it is: only discard() removes it,
  // so that a program that ends without saving leaves its journal behind.
  ~RecoveryJournalWriter();

  // Creates the journal at `path` exclusively (an existing file, even a
  // symbolic link, is refused: it is an earlier run's journal to recover or
  // discard first), writes its header and the base record of `base` and
  // syncs them and the folder. `now` starts the flush interval. Returns
  // the reason of a failure, with nothing left on disk.
  static Result<std::unique_ptr<RecoveryJournalWriter>, std::string> create(const std::string& path,
                                                                            const Survey& base, Clock::time_point now);

  // The same for an untitled survey: the journal is the next free
  // "UntitledN.cvs.journal" in `stateFolder`, which is created when
  // missing.
  static Result<std::unique_ptr<RecoveryJournalWriter>, std::string> createInFolder(const std::string& stateFolder,
                                                                                    const Survey& base,
                                                                                    Clock::time_point now);

  // The same at `path`, in place of the journal that may be there already:
  // one this survey has superseded (recovered from, or declined). The new
  // journal is written and synced under a numbered temporary name beside
  // `path` and then renamed over it, so at every moment `path` holds one
  // whole journal, the old or the new. A journal that a running writer
  // still holds is refused.
  static Result<std::unique_ptr<RecoveryJournalWriter>, std::string> createReplacing(const std::string& path,
                                                                                     const Survey& base,
                                                                                     Clock::time_point now);

  // Record calls buffer in memory; nothing touches the disk until a flush.
  // Each takes the survey as it is after the change.

  // points[firstIndex..] replace the journal's points from firstIndex on
  // (firstIndex <= the number of points the journal held before), and
  // nextPointId is recorded. Appending a point is recordPointsFrom(survey,
  // survey.points.size() - 1); removing points from i on is
  // recordPointsFrom(survey, i) after the removal.
  void recordPointsFrom(const Survey& survey, std::size_t firstIndex);
  // Access-point table entry `apNumber`, new (the next number) or changed.
  void recordAccessPoint(const Survey& survey, std::int32_t apNumber);
  // Properties, calibration, tree settings, both marker lists and the
  // access-point table as they are now.
  void recordSurvey(const Survey& survey);

  // Writes and syncs the buffered records when at least kFlushInterval has
  // passed since the last sync of flushIfDue() (or the creation). Returns
  // the reason when writing fails; the buffered records are kept and tried
  // again at the next due flush, and the file keeps only whole records.
  std::optional<std::string> flushIfDue(Clock::time_point now);
  // Writes and syncs the buffered records now (before a risky step, at
  // Stop). Does not move the flush interval's start.
  std::optional<std::string> flush();
  // When flushIfDue() writes next: kFlushInterval after its last sync (or
  // the creation).
  Clock::time_point flushDueAt() const { return lastSync_ + kFlushInterval; }

  // Closes and removes the journal: after a normal save or close, when the
  // survey file holds everything. Records buffered since are dropped.
  std::optional<std::string> discard();

  const std::string& path() const { return path_; }
  std::size_t bufferedBytes() const { return buffer_.size(); }
  std::uint64_t durableBytes() const { return durableBytes_; }

 private:
  RecoveryJournalWriter(int fd, std::string path, Clock::time_point now);
  static Result<std::unique_ptr<RecoveryJournalWriter>, std::string> start(int fd, std::string path,
                                                                           const Survey& base, Clock::time_point now);
  void appendRecord(std::uint8_t kind, std::string_view payload);

  int fd_;
  std::string path_;
  std::string buffer_;
  std::uint64_t durableBytes_ = 0;
  Clock::time_point lastSync_;
};

// A survey rebuilt from its journal.
struct RecoveredSurvey {
  Survey survey;
  std::size_t recordCount = 0;    // whole, valid records applied, the base included
  // The survey's next point id when the journal began: the data points with
  // this id or a higher one were collected while it was kept.
  std::int32_t baseNextPointId = 0;
  bool tornTailDropped = false;   // bytes after the last valid record were dropped
  std::uint64_t droppedBytes = 0;
  // Why the tail was dropped ("the last record is cut short"); empty when
  // nothing was.
  std::string droppedReason;
};

// Rebuilds the survey from journal bytes. Fails, with the message, only
// when nothing can be recovered: not a journal, a newer format, or no whole
// base record.
Result<RecoveredSurvey, std::string> recoverJournalBytes(std::string_view bytes);

// The same for the journal file at `path`.
Result<RecoveredSurvey, std::string> recoverJournal(const std::string& path);

// Whether a running writer holds the journal at `path` (it keeps an
// exclusive lock on it while it lives).
bool recoveryJournalInUse(const std::string& path);

}  // namespace corvanta
