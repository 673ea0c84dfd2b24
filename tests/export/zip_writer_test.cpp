/*
 * Exercises ZipWriter end to end: each test creates an archive in a temporary folder, adds entries
 * from files, from memory or as a stream of pieces, closes it, and then reads it back with minizip
 * through readZipEntries and zipEntryDate to compare names, bytes, compression, the UTF-8 name
 * flag and dates. Success is std::nullopt, or an ok() result; failure is an error string. The
 * writer takes one open entry at a time and nothing after close(), so every test keeps the order
 * create, then adds or openEntry and its close, then close. Write errors come from /dev/full and
 * from injected file faults.
 */
#include "export/googleearth/zip_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <utility>
#include <string>
#include <vector>

#include "support/temporary_folder.h"
#include "support/write_faults.h"
#include "zip_entries.h"

namespace corvanta {
namespace {

using testing::readZipEntries;
using testing::zipEntryDate;
using testing::ZipEntryDate;
using testing::TemporaryFolder;

// Binary mode keeps the bytes exactly as given. The stream is flushed and closed when `out` leaves
// scope, so the file is complete before addFile reads it.
void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

class ZipWriterTest : public ::testing::Test {
 protected:
  // Each test gets its own folder, and `folder_ / name` gives a path string inside it, so archives
  // from different tests never share a path.
  TemporaryFolder folder_;
};

TEST_F(ZipWriterTest, EntriesReadBackInOrderWithTheirContentDeflated) {
  std::string binary;
  // Every byte value from 0 to 255 once, so any byte altered on its way through the archive would
  // show in the comparison.
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(i));
  // 200000 copies of one byte deflate to far less than the 10000-byte bound checked at the end,
  // which a stored entry could never meet.
  const std::string repetitive(200000, 'k');
  const struct {
    std::string file;
    std::string entry;
    std::string content;
  } files[] = {
      {"CVtmp0.kml", "CorvantaReport.kml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml/>\n"},
      {"bytes.bin", "CVtmp3.png", binary},
      {"big.txt", "plan with spaces.png", repetitive},
      {"empty.txt", "empty.txt", ""},
  };
  const std::string archive = folder_ / "out.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok()) << zip.error();
  for (const auto& file : files) {
    writeFile(folder_ / file.file, file.content);
    // The source file is written just before it is added, so even the empty entry has a real file
    // behind it; each add must return std::nullopt.
    EXPECT_EQ(zip.value()->addFile(folder_ / file.file, file.entry), std::nullopt);
  }
  // Asserted rather than expected, because reading back an archive whose close failed would only
  // pile up unrelated failures.
  ASSERT_EQ(zip.value()->close(), std::nullopt);

  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size(files));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].name, files[i].entry);
    EXPECT_EQ((*entries)[i].content, files[i].content) << files[i].entry;
    // Even the empty entry is expected to carry the deflate method.
    EXPECT_TRUE((*entries)[i].deflated) << files[i].entry;
  }
  EXPECT_LT((*entries)[2].compressedSize, 10000u);  // deflate, not just stored
}

// Entries made in memory, between entries read from files, read back with
// minizip as they were given, dated as given.
TEST_F(ZipWriterTest, EntriesFromMemoryReadBackWithTheirContentAndDate) {
  // The bytes 255 down to 0: the same values as in the first test, in reverse order.
  std::string binary;
  for (int i = 0; i < 256; ++i) binary.push_back(static_cast<char>(255 - i));
  std::string large;  // several blocks of the copy
  while (large.size() < 200 * 1024) large += "<Placemark><name>" + std::to_string(large.size()) + "</name></Placemark>\n";
  writeFile(folder_ / "icon.png", "icon bytes");
  // std::tm counts months from 0 and years from 1900, so tm_mon 5 is June and reads back as month
  // 6, because zipEntryDate adds one to minizip's month.
  std::tm date{};
  date.tm_year = 2026 - 1900;
  date.tm_mon = 5;
  date.tm_mday = 15;
  date.tm_hour = 9;
  date.tm_min = 30;
  date.tm_sec = 10;
  date.tm_isdst = -1;
  // tm_isdst = -1 lets mktime choose daylight saving itself, so the local wall-clock time stays
  // 09:30:10 whatever the season.
  const std::time_t created = std::mktime(&date);

  const std::string archive = folder_ / "memory.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok()) << zip.error();
  // Entries from memory come before, between and after the one added from a file, so the test
  // shows the two kinds of add share one order in the archive.
  EXPECT_EQ(zip.value()->addEntry("CorvantaReport.kml", large, created), std::nullopt);
  EXPECT_EQ(zip.value()->addFile(folder_ / "icon.png", "ge/dpicon.png"), std::nullopt);
  EXPECT_EQ(zip.value()->addEntry("CVtmp0.png", binary, created), std::nullopt);
  EXPECT_EQ(zip.value()->addEntry("empty.txt", "", created), std::nullopt);
  // The only name with bytes above 0x7F; the check on entries->back() depends on it being added
  // last.
  EXPECT_EQ(zip.value()->addEntry("B\xC3\xBCro.png", "x", created), std::nullopt);
  // Names the archive cannot hold, as for files.
  EXPECT_NE(zip.value()->addEntry("", "x", created), std::nullopt);
  // A three-byte name with a NUL in the middle: minizip takes names as C strings, so it would lose
  // the "b".
  EXPECT_NE(zip.value()->addEntry(std::string("a\0b", 3), "x", created), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  // After close() the writer refuses any new entry, even one whose name is valid.
  EXPECT_NE(zip.value()->addEntry("late.txt", "x", created), std::nullopt);

  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  // The two refused names are missing from this list: a refused add must leave no entry behind.
  const std::vector<std::pair<std::string, std::string>> expected{{"CorvantaReport.kml", large},
                                                                  {"ge/dpicon.png", "icon bytes"},
                                                                  {"CVtmp0.png", binary},
                                                                  {"empty.txt", ""},
                                                                  {"B\xC3\xBCro.png", "x"}};
  ASSERT_EQ(entries->size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ((*entries)[i].name, expected[i].first);
    EXPECT_EQ((*entries)[i].content, expected[i].second) << expected[i].first;
    EXPECT_TRUE((*entries)[i].deflated);
  }
  EXPECT_TRUE(entries->back().utf8Name);
  EXPECT_LT((*entries)[0].compressedSize, large.size() / 4);  // deflated
  // The date as given (the archive keeps even seconds).
  const ZipEntryDate stored = zipEntryDate(archive, "CVtmp0.png");
  EXPECT_EQ(stored.year, 2026);
  EXPECT_EQ(stored.month, 6);
  EXPECT_EQ(stored.day, 15);
  EXPECT_EQ(stored.hour, 9);
  EXPECT_EQ(stored.minute, 30);
  // Ten is even, so it survives the two-second resolution of the date field exactly.
  EXPECT_EQ(stored.second, 10);
}

// A stop asked between the blocks of an entry from memory ends it.
TEST_F(ZipWriterTest, AnEntryFromMemoryStopsWhenAsked) {
  // 300 KiB of one byte, enough that the copy runs over several blocks and the stop callback is
  // asked more than once.
  const std::string large(300 * 1024, 'k');
  auto zip = ZipWriter::create(folder_ / "stopped.kmz");
  ASSERT_TRUE(zip.ok());
  // The callback returns true on its second call; the test expects addEntry to return exactly the
  // text "stopped".
  int asks = 0;
  EXPECT_EQ(zip.value()->addEntry("big.txt", large, std::time(nullptr), [&] { return ++asks == 2; }),
            std::optional<std::string>("stopped"));
  // Exactly two asks: once the stop is seen, the callback is not asked again.
  EXPECT_EQ(asks, 2);
}

TEST_F(ZipWriterTest, MarksUtf8NamesSoThatReadersDoNotTakeThemAsCodePage437) {
  const std::string source = folder_ / "source.png";
  writeFile(source, "picture");
  const struct {
    std::string name;
    bool utf8;
  } cases[] = {
      {"plan.png", false},
      {"B\xC3\xBCro 2.png", true},       // "Büro 2.png" in UTF-8
      {"B\xFCro 2.png", false},          // the same in Windows-1252: not UTF-8, so not marked
      {"\xE6\x97\xA5\xE6\x9C\xAC.png", true},
      {"bad\xC3.png", false},            // a cut sequence
      {"\xED\xA0\x80.png", false},       // a surrogate
  };
  const std::string archive = folder_ / "names.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok());
  // Every case reads the same source file, so only the name differs; each name is accepted,
  // whether or not it is valid UTF-8.
  for (const auto& c : cases) EXPECT_EQ(zip.value()->addFile(source, c.name), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), std::size(cases));
  for (std::size_t i = 0; i < entries->size(); ++i) {
    EXPECT_EQ((*entries)[i].name, cases[i].name);
    // Taken together the cases require the flag only for a name that is well-formed UTF-8 and has
    // a byte above 0x7F: plain ASCII, a Windows-1252 byte, a cut sequence and an encoded surrogate
    // all stay unmarked.
    EXPECT_EQ((*entries)[i].utf8Name, cases[i].utf8) << cases[i].name;
  }
}

TEST_F(ZipWriterTest, ReportsEveryFailure) {
  const std::string source = folder_ / "source.txt";
  writeFile(source, "text");
  writeFile(folder_ / "plain-file", "not a folder");

  // Creating fails both when the parent folder is missing and when the parent is a regular file.
  EXPECT_FALSE(ZipWriter::create(folder_ / "missing-folder/out.kmz").ok());
  EXPECT_FALSE(ZipWriter::create(folder_ / "plain-file/out.kmz").ok());

  const std::string archive = folder_ / "out.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok());
  // Four refused adds: a missing source, a folder as the source, an empty name, and a name with an
  // embedded NUL.
  EXPECT_NE(zip.value()->addFile(folder_ / "missing.png", "missing.png"), std::nullopt);
  EXPECT_NE(zip.value()->addFile(folder_.path(), "folder.png"), std::nullopt);  // a folder is no file to pack
  EXPECT_NE(zip.value()->addFile(source, ""), std::nullopt);
  EXPECT_NE(zip.value()->addFile(source, std::string("a\0b", 3)), std::nullopt);
  // The refusals before it leave the archive open and usable, so this add succeeds.
  EXPECT_EQ(zip.value()->addFile(source, "kept.txt"), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  // After close(), both another add and a second close() report an error rather than succeed
  // silently.
  EXPECT_NE(zip.value()->addFile(source, "late.txt"), std::nullopt);
  EXPECT_NE(zip.value()->close(), std::nullopt);

  // The refused entries left nothing behind; the good one reads back.
  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  // Exactly one entry: the four refused adds wrote nothing to the archive.
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "kept.txt");
  EXPECT_EQ((*entries)[0].content, "text");
}

TEST_F(ZipWriterTest, AFullDiskIsAFailureNotASuccess) {
  // Opening /dev/full succeeds, but every write to it fails with ENOSPC. Systems without it skip
  // the test.
  std::ifstream full("/dev/full");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  const std::string source = folder_ / "source.txt";
  writeFile(source, std::string(300000, 'x'));
  auto zip = ZipWriter::create("/dev/full");
  ASSERT_TRUE(zip.ok());
  // The full disk may be noticed by the add or only by the close, so the test requires just that
  // the two do not both report success.
  const bool added = !zip.value()->addFile(source, "a.txt").has_value();
  const bool closed = !zip.value()->close().has_value();
  EXPECT_FALSE(added && closed);
}

// Incompressible bytes: deflate cannot hold them back in its buffers.
std::string noise(std::size_t size) {
  std::string bytes(size, '\0');
  // A 32-bit xorshift generator with shifts 13, 17 and 5 and a fixed seed, so the bytes are the
  // same on every run.
  std::uint32_t state = 2463534242u;
  for (char& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    // Each byte is the low eight bits of the state after one step.
    byte = static_cast<char>(state & 0xFF);
  }
  return bytes;
}

// An entry written in pieces reads back as the pieces joined, between
// entries added whole, with the name and date rules of the others.
TEST_F(ZipWriterTest, AStreamedEntryReadsBackAsItsPiecesJoined) {
  std::string large;  // more than one block of the copy in one piece
  while (large.size() < 150 * 1024) large += "<Placemark><name>" + std::to_string(large.size()) + "</name>\n";
  // The pieces include an empty one, one-byte ones, one larger than a block of the copy, and 70000
  // incompressible bytes, so the stream must cope with nothing to write, with a piece split over
  // blocks, and with deflate output that keeps pace with its input.
  const std::vector<std::string> pieces{"<?xml version=\"1.0\"?>\n", "", "<", "k", "ml>", large, noise(70000),
                                        "</kml>\n"};
  std::string joined;
  for (const std::string& piece : pieces) joined += piece;
  // tm_mon 2 is March, read back as month 3; tm_isdst = -1 keeps the wall-clock time at 14:05:20.
  std::tm date{};
  date.tm_year = 2026 - 1900;
  date.tm_mon = 2;
  date.tm_mday = 7;
  date.tm_hour = 14;
  date.tm_min = 5;
  date.tm_sec = 20;
  date.tm_isdst = -1;
  const std::time_t created = std::mktime(&date);

  const std::string archive = folder_ / "streamed.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok()) << zip.error();
  // While this entry is open the archive takes nothing else, so the entry is closed before the
  // addEntry that follows.
  auto entry = zip.value()->openEntry("CorvantaReport.kml", created);
  ASSERT_TRUE(entry.ok()) << entry.error();
  for (const std::string& piece : pieces) entry.value()->write(piece);
  EXPECT_FALSE(entry.value()->failed());
  // size() counts the bytes given to write(), before compression: the length of the joined pieces.
  EXPECT_EQ(entry.value()->size(), joined.size());
  EXPECT_EQ(entry.value()->close(), std::nullopt);
  EXPECT_EQ(zip.value()->addEntry("CVtmp0.png", "png", created), std::nullopt);
  // An empty entry, a UTF-8 name, and a date the archive cannot hold.
  auto empty = zip.value()->openEntry("B\xC3\xBCro.txt", 0);
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(empty.value()->close(), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);

  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "CorvantaReport.kml");
  EXPECT_EQ((*entries)[0].content, joined);
  EXPECT_TRUE((*entries)[0].deflated);
  // The name is plain ASCII, so the UTF-8 flag stays clear.
  EXPECT_FALSE((*entries)[0].utf8Name);
  EXPECT_EQ((*entries)[1].content, "png");
  EXPECT_EQ((*entries)[2].name, "B\xC3\xBCro.txt");
  EXPECT_EQ((*entries)[2].content, "");
  EXPECT_TRUE((*entries)[2].utf8Name);

  const ZipEntryDate stored = zipEntryDate(archive, "CorvantaReport.kml");
  EXPECT_EQ(stored.year, 2026);
  EXPECT_EQ(stored.month, 3);
  EXPECT_EQ(stored.day, 7);
  EXPECT_EQ(stored.hour, 14);
  EXPECT_EQ(stored.minute, 5);
  EXPECT_EQ(stored.second, 20);
  const ZipEntryDate floor = zipEntryDate(archive, "B\xC3\xBCro.txt");
  // The date that could not be held is stored as the earliest one the field can hold.
  EXPECT_EQ(floor.year, 1980);
  EXPECT_EQ(floor.month, 1);
  EXPECT_EQ(floor.day, 1);
}

// While an entry is open the archive takes nothing else, and a closed entry
// takes no more bytes.
TEST_F(ZipWriterTest, OneEntryIsOpenAtATime) {
  const std::string source = folder_ / "source.txt";
  writeFile(source, "text");
  const std::string archive = folder_ / "one-at-a-time.kmz";
  auto zip = ZipWriter::create(archive);
  ASSERT_TRUE(zip.ok());
  // openEntry refuses an empty name and one with an embedded NUL, as addEntry and addFile do.
  EXPECT_FALSE(zip.value()->openEntry("", 0).ok());
  EXPECT_FALSE(zip.value()->openEntry(std::string("a\0b", 3), 0).ok());

  auto entry = zip.value()->openEntry("first.txt", 0);
  ASSERT_TRUE(entry.ok());
  entry.value()->write("first");
  // With first.txt open, addEntry, addFile, openEntry and the archive's close() all fail, and none
  // of them disturbs the open entry.
  EXPECT_NE(zip.value()->addEntry("other.txt", "x", 0), std::nullopt);
  EXPECT_NE(zip.value()->addFile(source, "other.txt"), std::nullopt);
  EXPECT_FALSE(zip.value()->openEntry("other.txt", 0).ok());
  EXPECT_NE(zip.value()->close(), std::nullopt);
  // The open entry still takes bytes after those refusals, and the content read back is "first
  // entry".
  entry.value()->write(" entry");
  EXPECT_EQ(entry.value()->close(), std::nullopt);
  // A second close() of the same entry is an error.
  EXPECT_NE(entry.value()->close(), std::nullopt);
  // A write after close makes the entry report failed() with a non-empty error().
  entry.value()->write("late");
  EXPECT_TRUE(entry.value()->failed());
  EXPECT_FALSE(entry.value()->error().empty());

  // An entry abandoned without close() releases the archive all the same.
  {
    // The entry is destroyed at the end of this block without close(); after that the test expects
    // the archive to take after.txt.
    auto abandoned = zip.value()->openEntry("abandoned.txt", 0);
    ASSERT_TRUE(abandoned.ok());
    abandoned.value()->write("partial");
  }
  EXPECT_EQ(zip.value()->addFile(source, "after.txt"), std::nullopt);
  ASSERT_EQ(zip.value()->close(), std::nullopt);
  EXPECT_FALSE(zip.value()->openEntry("late.txt", 0).ok());

  const auto entries = readZipEntries(archive);
  ASSERT_TRUE(entries.has_value());
  // Three entries: the abandoned entry still stands between first.txt and after.txt, though its
  // content is not checked.
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "first.txt");
  EXPECT_EQ((*entries)[0].content, "first entry");
  EXPECT_EQ((*entries)[2].name, "after.txt");
  EXPECT_EQ((*entries)[2].content, "text");
}

// A write error while an entry streams is kept: later writes are ignored,
// and closing the entry reports it.
TEST_F(ZipWriterTest, AStreamedEntryOnAFullDiskFails) {
  std::ifstream full("/dev/full");
  if (!full) GTEST_SKIP() << "no /dev/full here";
  auto zip = ZipWriter::create("/dev/full");
  ASSERT_TRUE(zip.ok());
  auto entry = zip.value()->openEntry("big.bin", 0);
  ASSERT_TRUE(entry.ok());
  // 256 KiB of incompressible bytes, so the compressed output is about as large as the input and
  // reaches the full device quickly.
  const std::string piece = noise(256 * 1024);
  // Writing stops at the first failure, or after at most 16 pieces (4 MiB); by then the entry must
  // have failed.
  for (int i = 0; i < 16 && !entry.value()->failed(); ++i) entry.value()->write(piece);
  ASSERT_TRUE(entry.value()->failed());
  const std::uint64_t stored = entry.value()->size();
  EXPECT_LT(stored, 16u * piece.size());
  // A write after the failure is ignored: size() stays at what had been accepted before.
  entry.value()->write(piece);
  EXPECT_EQ(entry.value()->size(), stored);
  const std::string reason = entry.value()->error();
  // The reason names the entry, so a caller can tell which entry failed.
  EXPECT_NE(reason.find("big.bin"), std::string::npos) << reason;
  // close() returns the reason kept from the failed write, word for word.
  EXPECT_EQ(entry.value()->close(), std::optional<std::string>(reason));
}

// An entry written in pieces holds no more than its limit: a write that
// would go past it fails and stores nothing of itself, so the archive never
// records a size that its headers cannot hold. The limit never exceeds what
// the headers of such an entry can hold, deflate's growth included.
// Whichever write or close of the archive fails (the local header of an
// entry included, where minizip itself would give up without freeing what
// it holds), the failure reaches the caller with the system's reason, for
// an entry added whole and for one written in pieces.
TEST_F(ZipWriterTest, EveryFailedWriteIsReportedWithItsReason) {
  // 150 KiB of incompressible bytes, which the test takes to be enough for the second entry to
  // need more than one write to the file.
  const std::string bytes = noise(150 * 1024);
  const std::string output = folder_ / "faults.zip";
  for (const bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed entry" : "whole entry");
    std::vector<std::string> reasons;
    // runWithEachFileFault gets ENOSPC, the work to run, which returns true on success, and a
    // second callback that ignores its argument. It returns a count that the checks below compare
    // with the failures collected.
    const int operations = corvanta::testing::runWithEachFileFault(ENOSPC, [&] {
      auto zip = ZipWriter::create(output);
      if (!zip.ok()) return false;
      // One small entry first; the second, large entry is then added whole or streamed, according
      // to the pass.
      std::optional<std::string> failure = zip.value()->addEntry("first.txt", "one", 0);
      if (!failure) {
        if (streamed) {
          auto entry = zip.value()->openEntry("second.txt", 0);
          if (!entry.ok()) {
            failure = entry.error();
          } else {
            entry.value()->write(bytes);
            failure = entry.value()->close();
          }
        } else {
          failure = zip.value()->addEntry("second.txt", bytes, 0);
        }
      }
      // The archive is closed on every path, but its error only counts when nothing failed before
      // it, so the first failure's reason is the one kept.
      const auto closed = zip.value()->close();
      if (!failure) failure = closed;
      if (failure) reasons.push_back(*failure);
      // Reports whether this run ended without any failure.
      return !failure.has_value();
    }, [](int) {});
    // The test requires a count of at least three, and exactly one reason with the text of
    // strerror(ENOSPC) for each.
    EXPECT_GE(operations, 3);
    ASSERT_EQ(reasons.size(), static_cast<std::size_t>(operations));
    for (const std::string& reason : reasons) {
      EXPECT_NE(reason.find(std::strerror(ENOSPC)), std::string::npos) << reason;
    }
  }
}

TEST_F(ZipWriterTest, AStreamedEntryFailsRatherThanGrowPastItsLimit) {
  // The limit plus a thousandth of it, the room left for deflate's growth, must stay below
  // 0xFFFFFFFF, the largest size a 32-bit ZIP header field holds.
  static_assert(kMaxStreamedEntrySize + kMaxStreamedEntrySize / 1000 < 0xFFFFFFFFull);
  const struct {
    const char* what;
    std::vector<std::size_t> pieces;
    bool fits;
    std::uint64_t stored;
  } cases[] = {
      {"two pieces up to the limit", {100, 28}, true, 128},
      {"one piece of the limit", {128}, true, 128},
      {"the second piece goes past it", {100, 29}, false, 100},
      {"the first piece goes past it", {129, 1}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = folder_ / "limited.kmz";
    auto zip = ZipWriter::create(archive);
    ASSERT_TRUE(zip.ok());
    // The third argument sets this entry's limit to 128 bytes. For {100, 29}, the 100 fit, then
    // 129 would pass 128, so the second write fails and size() stays 100. For {129, 1}, the first
    // write already fails, the second is ignored, and size() is 0.
    auto entry = zip.value()->openEntry("limited.txt", 0, 128);
    ASSERT_TRUE(entry.ok());
    for (const std::size_t piece : c.pieces) entry.value()->write(std::string(piece, 'x'));
    EXPECT_EQ(entry.value()->failed(), !c.fits);
    EXPECT_EQ(entry.value()->size(), c.stored);
    EXPECT_EQ(entry.value()->close().has_value(), !c.fits);
    // The archive still closes successfully after a refused write, because the failing write
    // stored none of its bytes.
    ASSERT_EQ(zip.value()->close(), std::nullopt);
    // Only entries that stayed within the limit are read back and compared.
    if (c.fits) {
      const auto entries = readZipEntries(archive);
      ASSERT_TRUE(entries.has_value());
      ASSERT_EQ(entries->size(), 1u);
      EXPECT_EQ(entries->front().content, std::string(c.stored, 'x'));
    }
  }
}

}  // namespace
}  // namespace corvanta
