/*
 * Tests the crash-recovery journal. A RecoveryJournalWriter is created with a base survey and
 * appends a record per change, held in a buffer until flush() or a due flushIfDue() writes it;
 * recoverJournal and recoverJournalBytes rebuild the survey from those bytes. Each test changes an
 * in-memory Survey, records the same change on the writer, and compares what recovery returns with
 * that survey. Framing is checked against a bit-by-bit CRC-32 and hand-built records. A torn or
 * damaged last record must fall back to the records before it, and a well-framed record that
 * contradicts the survey stops recovery there with a reason. A forked child killed mid-walk bounds
 * what a crash loses.
 */
#include "common/recovery_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/survey_file.h"
#include "support/temporary_folder.h"

namespace corvanta {
namespace {

using Clock = RecoveryJournalWriter::Clock;
using std::chrono::milliseconds;

// Binary mode keeps the journal's bytes unchanged for the size and content comparisons.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Bin i holds -117 + (seed + i) % 80. Seed 0 gives -117, -116, and so on up to -38, then wraps
// back to -117 at bin 80.
SpectrumSweep sweepOf(std::size_t bins, int seed) {
  SpectrumSweep sweep;
  for (std::size_t i = 0; i < bins; ++i) {
    sweep.amplitudesDbm.push_back(static_cast<std::int8_t>(-117 + (seed + static_cast<int>(i)) % 80));
  }
  return sweep;
}

// A Data point with every field set apart from the others.
DataPoint dataPoint(int n, std::size_t readings, bool sweeps) {
  // Every field derives from n, so points differ from each other. For n = 3: position (2993,
  // -5997), count 0, signal -43, associatedAp 1, rxErrors 3. txErrors sits at the uint16 maximum.
  DataPoint point;
  point.position = {1000 * n - 7, -2000 * n + 3};
  point.id = n;
  point.flags = kFlagWifi | (sweeps ? kFlagSpectrum : 0u);
  point.count = n % 3;
  point.signalDbm = static_cast<std::int16_t>(-40 - n);
  point.noiseDbm = -95;
  point.channel = 6;
  point.rateMbps = 54;
  point.associatedAp = n % 2;
  point.txErrors = 65535;
  point.rxErrors = static_cast<std::uint16_t>(n);
  point.collisions = 7;
  point.multiCollisions = 1;
  point.rttMs = -1;
  point.strideId = 100 + n;
  for (std::size_t r = 0; r < readings; ++r) {
    point.readings.push_back(ApReading{static_cast<std::int32_t>(r), -50 - static_cast<int>(r), -100,
                                       static_cast<std::int16_t>(1 + r), 3, -4, 11});
  }
  if (sweeps) {
    point.sweep24.emplace(sweepOf(kSweepBins24, n));
    point.sweep5.emplace(sweepOf(kSweepBins5, n + 1));
  }
  return point;
}

// A survey with something in every part the journal keeps. Values are ones
// that survey file text holds exactly (six decimals).
Survey baseSurvey() {
  // The notes hold a newline and a backslash, and the network name holds a comma, quotes and a
  // trailing backslash, so the stored survey text must escape them and read them back.
  Survey survey;
  survey.properties.name = "Second floor";
  survey.properties.date = "2024/03/01";
  survey.properties.notes = "line one\nline two \\ done";
  survey.calibration.image = "/maps/floor 2.png";
  survey.calibration.scaleMmPerPixel = 500.0f;
  survey.calibration.widthMm = 400000;
  survey.calibration.heightMm = 300000;
  survey.calibration.xUpperLeft = -200000;
  survey.calibration.yUpperLeft = 150000;
  survey.treeSettings.apsChecked = "0,1,-6";
  survey.treeSettings.select = 2;
  survey.accessPoints.push_back({"00:11:22:33:44:55/Ch6", "corp, \"main\"\\", 3, 1});
  survey.accessPoints.push_back({"00:11:22:33:44:66/Ch?", "", 0, 0});
  survey.referencePoints.add({10, 20}, "door");
  survey.referencePoints.add({-10, 40}, "stairs, west");
  survey.apLocations.add({500, 600}, "ceiling", 1);
  survey.spectrumDevice = 3;
  DataPoint first = dataPoint(0, 2, true);
  survey.points.push_back(first);
  // The base's one data point is closed by a segment end, and nextPointId 1 continues after its id
  // 0. The "cleared" change below resizes back to exactly these two entries.
  survey.points.push_back(DataPoint::segmentEnd());
  survey.nextPointId = 1;
  return survey;
}

class RecoveryJournal : public ::testing::Test {
 protected:
  // A failure is reported without stopping the test and returns nullptr, so a caller can ASSERT on
  // the result before using it.
  std::unique_ptr<RecoveryJournalWriter> create(const Survey& base) {
    auto writer = RecoveryJournalWriter::create(path_, base, start_);
    if (!writer) ADD_FAILURE() << writer.error();
    return writer ? std::move(writer.value()) : nullptr;
  }

  // A failed recovery adds a failure and returns an empty RecoveredSurvey, so later comparisons
  // fail instead of reading an error as a value.
  RecoveredSurvey recover() {
    auto recovered = recoverJournal(path_);
    if (!recovered) {
      ADD_FAILURE() << recovered.error();
      return {};
    }
    return std::move(recovered.value());
  }

  corvanta::testing::TemporaryFolder folder_;
  // The journal's path is derived from where site.cvs would lie in the temporary folder. folder_
  // is declared first, so it exists before this member is built.
  const std::string path_ = recoveryJournalPathFor(folder_ / "site.cvs");
  // A fixed start an hour past the clock's epoch, so flushIfDue can be driven by exact offsets
  // instead of the real time.
  const Clock::time_point start_ = Clock::time_point{} + std::chrono::hours(1);
};

// One change of the survey as the capture engine and the document make it,
// and the record that tells the journal.
struct Change {
  const char* what;
  // Changes the survey and tells the writer in one step; the test then compares the recovered
  // survey with the changed one.
  std::function<void(Survey&, RecoveryJournalWriter&)> apply;
};

std::vector<Change> collectionChanges() {
  return {
      {"a point appended",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.points.push_back(dataPoint(s.nextPointId++, 10, false));
         // recordPointsFrom takes the index of the first changed point, and the record carries the
         // points from there to the end. A record with fewer points than before truncates, which
         // the clearing changes rely on.
         j.recordPointsFrom(s, s.points.size() - 1);
       }},
      {"an access point added",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.accessPoints.push_back({"00:11:22:33:44:77/Ch11", "guest\nnet", 2, 1});
         // Number 2 is the next after the base's two access points. The tail tests show that a
         // record skipping numbers is refused.
         j.recordAccessPoint(s, 2);
       }},
      {"an access point's network name changed",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.accessPoints[0] = {"00:11:22:33:44:55/Ch6", "renamed", 1, 0};
         j.recordAccessPoint(s, 0);
       }},
      {"a point with both sweeps appended",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.points.push_back(dataPoint(s.nextPointId++, 3, true));
         j.recordPointsFrom(s, s.points.size() - 1);
       }},
      {"a sample merged into the last point",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.points.back().count += 1;
         // A merge alters the last point in place; recording from its index replaces it rather
         // than appending a copy.
         j.recordPointsFrom(s, s.points.size() - 1);
       }},
      {"three more points, then the walk respaced",
       [](Survey& s, RecoveryJournalWriter& j) {
         for (int i = 0; i < 3; ++i) {
           s.points.push_back(dataPoint(s.nextPointId++, 1, false));
           j.recordPointsFrom(s, s.points.size() - 1);
         }
         // since is the point before the three just appended, so this record rewrites four points
         // that are already in the journal.
         const std::size_t since = s.points.size() - 4;
         for (std::size_t i = since; i < s.points.size(); ++i) s.points[i].position.x += 333;
         j.recordPointsFrom(s, since);
       }},
      {"a marker placed and the geo-reference set",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.apLocations.add({-700, 800}, "new", 2);
         s.calibration.gpsLongitude = 8.541694;
         s.calibration.gpsLatitude = 47.376887;
         s.calibration.gpsWorldX = 0;
         s.calibration.gpsWorldY = 0;
         // These changes go through recordSurvey. The coordinates have six decimals, which the
         // survey text holds exactly.
         j.recordSurvey(s);
       }},
      {"a segment end appended",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.points.push_back(DataPoint::segmentEnd());
         j.recordPointsFrom(s, s.points.size() - 1);
       }},
      {"the last data segment cleared",
       [](Survey& s, RecoveryJournalWriter& j) {
         // resize(2) keeps the base's point and its segment end. Recording from 2 with nothing
         // after it drops every point the walk added.
         s.points.resize(2);
         j.recordPointsFrom(s, 2);
       }},
      {"every point removed",
       [](Survey& s, RecoveryJournalWriter& j) {
         s.points.clear();
         // Recording from 0 on an empty list removes the base's own points too.
         j.recordPointsFrom(s, 0);
       }},
  };
}

TEST_F(RecoveryJournal, EveryChangeRecoversExactlyAfterAFlush) {
  Survey survey = baseSurvey();
  auto writer = create(survey);
  ASSERT_NE(writer, nullptr);
  RecoveredSurvey recovered = recover();
  EXPECT_EQ(recovered.survey, survey) << "the base alone";
  EXPECT_EQ(recovered.recordCount, 1u);

  for (const Change& change : collectionChanges()) {
    SCOPED_TRACE(change.what);
    // durableBytes counts only what has been written out. It must not move during apply, because
    // records wait in the buffer until flush().
    const std::uint64_t before = writer->durableBytes();
    change.apply(survey, *writer);
    EXPECT_EQ(writer->durableBytes(), before) << "recording alone writes nothing";
    ASSERT_EQ(writer->flush(), std::nullopt);
    recovered = recover();
    EXPECT_EQ(recovered.survey, survey);
    EXPECT_FALSE(recovered.tornTailDropped);
    // Where the walk's own points begin stays the base's, whatever came after.
    EXPECT_EQ(recovered.baseNextPointId, baseSurvey().nextPointId);
  }
  // The base record plus at least one record per change; the three-point change alone adds four.
  EXPECT_GT(recovered.recordCount, 10u);
}

TEST_F(RecoveryJournal, CreationIsExclusiveAndDiscardRemovesTheFile) {
  auto writer = create(baseSurvey());
  ASSERT_NE(writer, nullptr);
  // True while a live writer holds the file. The next test shows it turns false once the writer is
  // gone.
  EXPECT_TRUE(recoveryJournalInUse(path_));
  auto second = RecoveryJournalWriter::create(path_, baseSurvey(), start_);
  ASSERT_FALSE(second);
  // Creation is exclusive, so a second writer on an existing journal fails with this message
  // instead of sharing the file.
  EXPECT_NE(second.error().find("already exists"), std::string::npos);
  EXPECT_EQ(writer->discard(), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(path_));

  // A symbolic link in the journal's place is not followed.
  const std::string target = folder_ / "elsewhere";
  std::filesystem::create_symlink(target, path_);
  // Creation refuses a symlink at the path, and nothing may be created at its target through it.
  EXPECT_FALSE(RecoveryJournalWriter::create(path_, baseSurvey(), start_));
  EXPECT_FALSE(std::filesystem::exists(target));
}

TEST_F(RecoveryJournal, AWriterThatGoesAwayWithoutDiscardLeavesItsJournal) {
  Survey survey = baseSurvey();
  {
    auto writer = create(survey);
    survey.points.push_back(dataPoint(5, 1, false));
    writer->recordPointsFrom(survey, survey.points.size() - 1);
    ASSERT_EQ(writer->flush(), std::nullopt);
  }
  // Destroying a writer without discard() releases the journal but keeps the file and its flushed
  // records for a later recovery.
  EXPECT_FALSE(recoveryJournalInUse(path_));
  EXPECT_EQ(recover().survey, survey);
}

TEST_F(RecoveryJournal, UntitledSurveysGetNumberedJournalsInTheStateFolder) {
  const std::string stateFolder = folder_ / "state/corvanta";
  // The state folder does not exist beforehand, yet creation succeeds. Untitled journals take the
  // next free number, 0 and then 1.
  auto first = RecoveryJournalWriter::createInFolder(stateFolder, baseSurvey(), start_);
  auto second = RecoveryJournalWriter::createInFolder(stateFolder, baseSurvey(), start_);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first.value()->path(), stateFolder + "/Untitled0.cvs.journal");
  EXPECT_EQ(second.value()->path(), stateFolder + "/Untitled1.cvs.journal");
  EXPECT_EQ(recoverJournal(second.value()->path()).value().survey, baseSurvey());
}

TEST_F(RecoveryJournal, FlushIfDueSyncsAtMostEveryTwoSecondsAndNeverLater) {
  Survey survey = baseSurvey();
  auto writer = create(survey);
  const std::uint64_t baseBytes = writer->durableBytes();
  auto append = [&] {
    survey.points.push_back(dataPoint(survey.nextPointId++, 1, false));
    writer->recordPointsFrom(survey, survey.points.size() - 1);
  };

  append();
  // 1999 ms is short of the 2 s interval counted from start_, so nothing is written yet.
  EXPECT_EQ(writer->flushIfDue(start_ + milliseconds(1999)), std::nullopt);
  EXPECT_EQ(writer->durableBytes(), baseBytes) << "not due before 2 s";
  EXPECT_EQ(writer->flushIfDue(start_ + milliseconds(2000)), std::nullopt);
  EXPECT_EQ(writer->bufferedBytes(), 0u) << "due at 2 s";
  // After a due flush the file's size equals durableBytes, so the counter tracks the file exactly.
  EXPECT_EQ(fileBytes(path_).size(), writer->durableBytes());

  append();
  // 3000 ms is only 1 s after the periodic sync at 2000 ms, so the record stays buffered.
  writer->flushIfDue(start_ + milliseconds(3000));
  EXPECT_GT(writer->bufferedBytes(), 0u) << "1 s after the last sync";
  ASSERT_EQ(writer->flush(), std::nullopt);
  EXPECT_EQ(writer->bufferedBytes(), 0u) << "flush() writes at once";

  append();
  writer->flushIfDue(start_ + milliseconds(3999));
  // The flush() above did not restart the interval. The next sync falls due 2 s after the periodic
  // one at 2000, that is at 4000, so 3999 still buffers.
  EXPECT_GT(writer->bufferedBytes(), 0u) << "flush() does not restart the interval";
  writer->flushIfDue(start_ + milliseconds(4000));
  EXPECT_EQ(writer->bufferedBytes(), 0u);

  // After a quiet minute a new record goes out at the first call.
  append();
  // At 64 s the interval since the sync at 4000 ms has long passed, so the new record goes out on
  // this call and does not wait a further 2 s.
  writer->flushIfDue(start_ + std::chrono::seconds(64));
  EXPECT_EQ(writer->bufferedBytes(), 0u);
  EXPECT_EQ(recover().survey, survey);
}

// Checksums computed here bit by bit, apart from the library's table.
std::uint32_t referenceCrc32(std::string_view bytes) {
  // Reflected CRC-32 with an all-ones start and a final inversion. 0u - (crc & 1) is all ones when
  // the low bit is set and zero otherwise, so the polynomial is XORed in without a branch.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void appendU32(std::string& out, std::uint32_t value) {
  // Little-endian: lowest byte first.
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// A record framed as docs/recovery-journal.md describes it.
std::string frame(std::uint8_t kind, const std::string& payload) {
  // Layout: a 4-byte payload length, one kind byte, the payload, then a CRC over all of those. A
  // 10-byte payload thus makes a 19-byte record.
  std::string record;
  appendU32(record, static_cast<std::uint32_t>(payload.size()));
  record.push_back(static_cast<char>(kind));
  record += payload;
  appendU32(record, referenceCrc32(record));
  return record;
}

class RecoveryJournalTail : public RecoveryJournal {
 protected:
  void SetUp() override {
    // The reference CRC is checked against the standard check string first, so the framing tests
    // cannot pass or fail through a wrong reference.
    ASSERT_EQ(referenceCrc32("123456789"), 0xCBF43926u);
    Survey survey = baseSurvey();
    auto writer = create(survey);
    for (int i = 0; i < 3; ++i) {
      // Three point records, only the middle one with sweeps. They are flushed together so that
      // before_ matches exactly what is durable.
      survey.points.push_back(dataPoint(survey.nextPointId++, 4, i == 1));
      writer->recordPointsFrom(survey, survey.points.size() - 1);
    }
    ASSERT_EQ(writer->flush(), std::nullopt);
    before_ = survey;
    // durableBytes after this flush is the file offset where the last record will begin.
    lastRecordStart_ = writer->durableBytes();
    // The last record is a point with ten readings and both sweeps, so the cut and flip tests
    // cover a long record.
    survey.points.push_back(dataPoint(survey.nextPointId++, 10, true));
    writer->recordPointsFrom(survey, survey.points.size() - 1);
    ASSERT_EQ(writer->flush(), std::nullopt);
    after_ = survey;
    bytes_ = fileBytes(path_);
  }

  Survey before_, after_;
  std::size_t lastRecordStart_ = 0;
  std::string bytes_;
};

TEST_F(RecoveryJournalTail, TheLastRecordIsFramedAsDocumented) {
  const std::string last = bytes_.substr(lastRecordStart_);
  ASSERT_GE(last.size(), 9u);
  // The payload lies between the 5 bytes of length and kind and the 4-byte CRC, so 9 bytes is the
  // smallest record. The kind is 4, the one recordPointsFrom produced.
  const std::string payload = last.substr(5, last.size() - 9);
  EXPECT_EQ(frame(4, payload), last);
}

TEST_F(RecoveryJournalTail, ACutAtEveryOffsetOfTheLastRecordRecoversTheEarlierOnes) {
  // A cut exactly at the record's start leaves the base and three point records, four in all, with
  // nothing dropped. Any later cut drops cut - start torn bytes; for example, 30 bytes in drops
  // 30.
  for (std::size_t cut = lastRecordStart_; cut < bytes_.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    auto recovered = recoverJournalBytes(std::string_view(bytes_).substr(0, cut));
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered.value().survey, before_);
    EXPECT_EQ(recovered.value().recordCount, 4u);
    EXPECT_EQ(recovered.value().tornTailDropped, cut > lastRecordStart_);
    EXPECT_EQ(recovered.value().droppedBytes, cut - lastRecordStart_);
  }
  auto whole = recoverJournalBytes(bytes_);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole.value().survey, after_);
  EXPECT_EQ(whole.value().recordCount, 5u);
  EXPECT_FALSE(whole.value().tornTailDropped);
}

TEST_F(RecoveryJournalTail, AChangedByteAnywhereInTheLastRecordDropsIt) {
  for (std::size_t at = lastRecordStart_; at < bytes_.size(); ++at) {
    for (const int flip : {0x01, 0x80, 0xFF}) {
      std::string damaged = bytes_;
      // Flipping the low bit, the high bit or every bit of any byte, including length, kind and
      // CRC, must be caught and the record dropped.
      damaged[at] = static_cast<char>(damaged[at] ^ flip);
      auto recovered = recoverJournalBytes(damaged);
      ASSERT_TRUE(recovered) << at;
      EXPECT_EQ(recovered.value().survey, before_) << "byte " << at << " xor " << flip;
      EXPECT_TRUE(recovered.value().tornTailDropped);
    }
  }
}

TEST_F(RecoveryJournalTail, WellFramedRecordsThatMakeNoSenseAreDroppedWithTheirReason) {
  // Points payloads are built by hand as first index, nextPointId, then the point count, the order
  // the byte-count test's layout gives.
  std::string pointsFromBeyond;
  appendU32(pointsFromBeyond, 99);  // first index, beyond the 6 points
  appendU32(pointsFromBeyond, 5);
  appendU32(pointsFromBeyond, 0);
  std::string skippedApNumber;
  // AP number 7 when the survey holds two, so the record would leave a gap in the numbering.
  appendU32(skippedApNumber, 7);
  for (int i = 0; i < 4; ++i) appendU32(skippedApNumber, 0);
  std::string hugeCount;
  appendU32(hugeCount, 0);
  appendU32(hugeCount, 5);
  appendU32(hugeCount, 0xFFFFFFFFu);  // points that the 12 bytes cannot hold
  std::string hugeText;
  // A survey-text length with no text after it.
  appendU32(hugeText, 0xFFFFFFF0u);
  // A valid record that would empty the survey, after the bad one.
  std::string clearEverything;
  appendU32(clearEverything, 0);
  appendU32(clearEverything, 0);
  appendU32(clearEverything, 0);
  // Appended after each bad record. If recovery went on past the rejected record, this would empty
  // the points and the comparison with after_ would fail.
  clearEverything = frame(4, clearEverything);
  struct Case {
    const char* what;
    std::string record;
    const char* reason;
  };
  const Case cases[] = {
      {"points from beyond the end", frame(4, pointsFromBeyond), "starts beyond the last data point"},
      {"a skipped AP number", frame(3, skippedApNumber), "skips access point numbers"},
      {"a count larger than the record", frame(4, hugeCount), "malformed"},
      {"a text longer than the record", frame(2, hugeText), "survey text"},
      {"bytes after the content", frame(4, pointsFromBeyond.substr(0, 8) + std::string(5, '\0')), "malformed"},
      {"an unknown kind", frame(9, ""), "kind is unknown"},
      {"a second base record", frame(1, ""), "second base record"},
      {"a length beyond the end", std::string("\xF0\xFF\xFF\x7F\x04", 5) + std::string(20, '\0'), "cut short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The bad record follows a journal that is whole, so everything up to after_ must survive.
    const std::string journal = bytes_ + c.record + clearEverything;
    auto recovered = recoverJournalBytes(journal);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered.value().survey, after_) << "the records before it stand, none after it counts";
    // Five records stand: the base and four point records. Neither the bad record nor the one
    // after it counts.
    EXPECT_EQ(recovered.value().recordCount, 5u);
    EXPECT_NE(recovered.value().droppedReason.find(c.reason), std::string::npos) << recovered.value().droppedReason;
  }
}

TEST_F(RecoveryJournalTail, JournalsWithNothingToRecoverAreRefused) {
  const std::string header = bytes_.substr(0, 12);
  std::string newer = header;
  // Byte 8 of the 12-byte header is set to 2, which must produce the "format version 2" refusal.
  newer[8] = 2;
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const Case cases[] = {
      {"empty", "", "ends inside its header"},
      {"half a magic", bytes_.substr(0, 5), "ends inside its header"},
      {"a survey file", "FileType:SSSURVEY\nProduct:x\n", "not a recovery journal"},
      {"a newer format", newer + bytes_.substr(12), "format version 2"},
      {"the header alone", header, "no whole base record"},
      {"a cut base record", bytes_.substr(0, 40), "no whole base record (the last record is cut short)"},
      {"points before the base", header + bytes_.substr(lastRecordStart_), "record 1 is not the base record"},
      {"a base whose survey text is not one", header + frame(1, std::string(8, '\0') + std::string("\x03\0\0\0abc", 7)),
       "survey text cannot be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto recovered = recoverJournalBytes(c.bytes);
    ASSERT_FALSE(recovered);
    // Unlike a dropped tail, these return an error: without a whole, readable base record there is
    // no survey to rebuild.
    EXPECT_NE(recovered.error().find(c.message), std::string::npos) << recovered.error();
  }
}

TEST_F(RecoveryJournal, BytesPerDataPoint) {
  Survey survey = baseSurvey();
  auto writer = create(survey);
  // Each point is flushed on its own, so the change in durableBytes is exactly one record.
  auto bytesOfOnePoint = [&](DataPoint point) {
    const std::uint64_t before = writer->durableBytes();
    survey.points.push_back(std::move(point));
    writer->recordPointsFrom(survey, survey.points.size() - 1);
    EXPECT_EQ(writer->flush(), std::nullopt);
    return writer->durableBytes() - before;
  };
  const std::uint64_t typical = bytesOfOnePoint(dataPoint(1, 10, false));
  const std::uint64_t withSweeps = bytesOfOnePoint(dataPoint(2, 10, true));
  std::cout << "journal bytes per appended data point: " << typical << " with 10 readings, " << withSweeps
            << " with 10 readings and both sweeps\n";
  // frame 9 + index and nextPointId 8 + count 4 + fixed point 52 + 10 x 20;
  // each sweep adds its bin count (4) and one byte per bin.
  EXPECT_EQ(typical, 9u + 8 + 4 + 52 + 10 * 20);
  // Each sweep adds a 4-byte bin count and one byte per bin on top of the typical record.
  EXPECT_EQ(withSweeps, typical + 4 + kSweepBins24 + 4 + kSweepBins5);
}

// tests/data/cli/walk.cvs.journal, which the command-line tests recover:
// sample.cvs as the base, then a walk of three points, a new access point, a
// sample merged into the last point and Stop's segment end. The format fixes
// its bytes; when a change of the format is intended, regenerate it with
//   CORVANTA_UPDATE_GOLDEN=1 ./build/default/tests/common/corvanta_common_tests
//   --gtest_filter='RecoveryJournal.TheSampleJournalIsWhatTheWriterMakes'
TEST_F(RecoveryJournal, TheSampleJournalIsWhatTheWriterMakes) {
  // The sample survey is the base. Stride ids and both reading attributes are zeroed and the last
  // reading names the new access point, so the bytes depend only on these fixed inputs.
  const std::string dataFolder = CORVANTA_TEST_DATA_DIR "/cli";
  auto loaded = readSurveyFile(dataFolder + "/sample.cvs", SurveyFlavour::SurveyProgram);
  ASSERT_TRUE(loaded);
  Survey survey = std::move(loaded.value().survey);
  auto writer = create(survey);
  ASSERT_NE(writer, nullptr);
  survey.accessPoints.push_back({"0a:1b:2c:3d:4e:5f/Ch11", "walk-in, \"new\"", 3, 1});
  writer->recordAccessPoint(survey, static_cast<std::int32_t>(survey.accessPoints.size() - 1));
  for (int i = 0; i < 3; ++i) {
    DataPoint point = dataPoint(survey.nextPointId++, 3, i == 2);
    point.strideId = 0;
    for (ApReading& reading : point.readings) reading.attrA = reading.attrB = 0;
    point.readings.back().apNumber = static_cast<std::int32_t>(survey.accessPoints.size() - 1);
    survey.points.push_back(point);
    writer->recordPointsFrom(survey, survey.points.size() - 1);
  }
  survey.points.back().count += 1;
  writer->recordPointsFrom(survey, survey.points.size() - 1);
  // closeLastSegment adds the segment end as the last point, which the following record carries.
  survey.closeLastSegment();
  writer->recordPointsFrom(survey, survey.points.size() - 1);
  ASSERT_EQ(writer->flush(), std::nullopt);
  const std::string bytes = fileBytes(path_);
  const std::string golden = dataFolder + "/walk.cvs.journal";
  if (std::getenv("CORVANTA_UPDATE_GOLDEN") != nullptr) {
    // With the variable set the file is rewritten first, so the comparison below then holds by
    // construction.
    std::ofstream(golden, std::ios::binary) << bytes;
  }
  EXPECT_EQ(bytes, fileBytes(golden)) << "see the note above to regenerate it";
  auto recovered = recoverJournal(golden);
  ASSERT_TRUE(recovered);
  EXPECT_EQ(recovered.value().survey, survey);
  // Seven records: the base, the access point, three points, the merge and the segment end.
  EXPECT_EQ(recovered.value().recordCount, 7u);
}

// A child process records a walk, a point every 10 ms, and reports each
// point on a pipe after it has called flushIfDue() for it; each point
// carries the child's clock (milliseconds since its start) as its y. The
// parent kills it with SIGKILL in the middle of the walk.
TEST_F(RecoveryJournal, AKilledWriterLosesAtMostTheLastTwoSecondsOfItsWalk) {
  int reports[2];
  // The pipe carries 8-byte reports from child to parent: a point's index and the child's
  // milliseconds.
  ASSERT_EQ(::pipe(reports), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child loops until it is killed and leaves only through _exit with its own codes 3, 4 or 5.
  // _exit skips destructors and gtest teardown in the forked copy.
  if (child == 0) {
    ::close(reports[0]);
    Survey survey;
    const Clock::time_point begin = Clock::now();
    auto writer = RecoveryJournalWriter::create(path_, survey, begin);
    if (!writer) ::_exit(3);
    for (std::int32_t i = 0;; ++i) {
      const auto now = Clock::now();
      DataPoint point = dataPoint(i, 10, false);
      point.position.y = static_cast<std::int32_t>(std::chrono::duration_cast<milliseconds>(now - begin).count());
      survey.points.push_back(point);
      survey.nextPointId = i + 1;
      writer.value()->recordPointsFrom(survey, survey.points.size() - 1);
      // A report is written only after flushIfDue for that point has returned, so every reported
      // point has had its chance to be synced.
      if (writer.value()->flushIfDue(now)) ::_exit(4);
      const std::int32_t report[2] = {i, point.position.y};
      if (::write(reports[1], report, sizeof report) != sizeof report) ::_exit(5);
      ::usleep(10000);
    }
  }
  ::close(reports[1]);
  struct KillOnExit {
    pid_t pid;
    ~KillOnExit() {
      // Kills and reaps the child if an ASSERT returns early; pid is set to 0 once the normal path
      // has done both.
      if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
    }
  } killOnExit{child};
  // Until the child's clock passes 3.5 s (at least one periodic sync and a
  // stretch after it), with a generous bound for a loaded machine.
  std::int32_t report[2] = {-1, 0};
  std::vector<std::int32_t> reportedMs;
  const auto giveUp = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < giveUp && (reportedMs.empty() || reportedMs.back() < 3500)) {
    if (::read(reports[0], report, sizeof report) != sizeof report) break;
    // Reports must arrive in order without gaps, each index equal to the count received so far.
    ASSERT_EQ(report[0], static_cast<std::int32_t>(reportedMs.size()));
    reportedMs.push_back(report[1]);
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  killOnExit.pid = 0;
  ::close(reports[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
  ASSERT_FALSE(reportedMs.empty());
  ASSERT_GE(reportedMs.back(), 3500);

  const RecoveredSurvey recovered = recover();
  const std::vector<DataPoint>& points = recovered.survey.points;
  // A prefix of what the child recorded, every point whole.
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Each recovered point must equal what the child built for its index, apart from y, the
    // child's clock, which is compared with the report where one exists. Points recorded after the
    // last report are accepted.
    DataPoint expected = dataPoint(static_cast<int>(i), 10, false);
    expected.position.y = points[i].position.y;
    ASSERT_EQ(points[i], expected) << i;
    if (i < reportedMs.size()) {
      ASSERT_EQ(points[i].position.y, reportedMs[i]) << i;
    }
  }
  // nextPointId must match the recovered prefix, not the child's later counter.
  EXPECT_EQ(recovered.survey.nextPointId, static_cast<std::int32_t>(points.size()));
  // What is lost of the reported walk was recorded within 2 s of its end,
  // by the child's own clock.
  if (points.size() < reportedMs.size()) {
    // reportedMs[points.size()] is the first point that was lost. For example, with reports up to
    // 3520 ms and the first lost point at 2010 ms, 1510 is under 2000 and passes.
    EXPECT_LT(reportedMs.back() - reportedMs[points.size()], 2000)
        << points.size() << " of " << reportedMs.size() << " points recovered";
  }
}

}  // namespace
}  // namespace corvanta
