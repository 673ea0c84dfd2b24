#include "common/recovery_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <utility>

#include "common/byte_stream.h"
#include "common/numbered_file.h"
#include "common/survey_file.h"

namespace corvanta {
namespace {

// File header: 8 bytes of magic, then the format version (u32).
constexpr std::string_view kMagic{"CVJRNL\r\n", 8};
constexpr std::size_t kHeaderBytes = 12;
// Record frame: payload length (u32), kind (u8), payload, CRC-32 (u32) of
// the length, kind and payload bytes.
constexpr std::size_t kFrameBytes = 9;

enum RecordKind : std::uint8_t {
  kBaseRecord = 1,
  kSurveyRecord = 2,
  kAccessPointRecord = 3,
  kPointsRecord = 4,
};

// Fixed part of a data point; readings and sweeps follow it.
constexpr std::size_t kPointFixedBytes = 52;
constexpr std::size_t kReadingBytes = 20;
constexpr std::uint8_t kHasSweep24 = 1;
constexpr std::uint8_t kHasSweep5 = 2;

// CRC-32 as zlib and PNG compute it (reflected polynomial 0xEDB88320).
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr auto kCrcTable = makeCrcTable();

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0) {
  crc = ~crc;
  for (const char byte : bytes) crc = kCrcTable[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// ---- Encoding: little-endian, fixed widths ----

void putU8(std::string& out, std::uint8_t value) { out.push_back(static_cast<char>(value)); }
void putU16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}
void putU32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>((value >> shift) & 0xFF));
}
void putI16(std::string& out, std::int16_t value) { putU16(out, static_cast<std::uint16_t>(value)); }
void putI32(std::string& out, std::int32_t value) { putU32(out, static_cast<std::uint32_t>(value)); }
void putBytes(std::string& out, std::string_view bytes) {
  putU32(out, static_cast<std::uint32_t>(bytes.size()));
  out.append(bytes);
}

void putSweep(std::string& out, const SpectrumSweep& sweep) {
  putU32(out, static_cast<std::uint32_t>(sweep.amplitudesDbm.size()));
  for (const std::int8_t amplitude : sweep.amplitudesDbm) out.push_back(static_cast<char>(amplitude));
}

void putPoint(std::string& out, const DataPoint& point) {
  putI32(out, point.position.x);
  putI32(out, point.position.y);
  putI32(out, point.id);
  putU8(out, point.kind == PointKind::SegmentEnd ? 1 : 0);
  putU32(out, point.flags);
  putI32(out, point.count);
  putI16(out, point.signalDbm);
  putI16(out, point.noiseDbm);
  putI16(out, point.channel);
  putI16(out, point.rateMbps);
  putI32(out, point.associatedAp);
  putU16(out, point.txErrors);
  putU16(out, point.rxErrors);
  putU16(out, point.collisions);
  putU16(out, point.multiCollisions);
  putI16(out, point.rttMs);
  putI32(out, point.strideId);
  putU8(out, static_cast<std::uint8_t>((point.sweep24 ? kHasSweep24 : 0) | (point.sweep5 ? kHasSweep5 : 0)));
  putU32(out, static_cast<std::uint32_t>(point.readings.size()));
  for (const ApReading& reading : point.readings) {
    putI32(out, reading.apNumber);
    putI32(out, reading.signalDbm);
    putI32(out, reading.noiseDbm);
    putI16(out, reading.channel);
    putI16(out, reading.attrA);
    putI16(out, reading.attrB);
    putI16(out, reading.rateMbps);
  }
  if (point.sweep24) putSweep(out, *point.sweep24);
  if (point.sweep5) putSweep(out, *point.sweep5);
}

void putPoints(std::string& out, const std::vector<DataPoint>& points, std::size_t first) {
  putU32(out, static_cast<std::uint32_t>(points.size() - first));
  for (std::size_t i = first; i < points.size(); ++i) putPoint(out, points[i]);
}

// Properties, calibration, tree settings, markers and the access-point
// table as survey file text (the survey program's flavour), with an empty
// data point section.
std::string surveyText(const Survey& survey) {
  StringByteSink sink;
  writeSurveyHeaderAndMarkers(survey, sink, SurveyFlavour::SurveyProgram);
  sink.write("\n");
  return sink.take();
}

// ---- Decoding: every read checks the bytes left first ----

class PayloadReader {
 public:
  explicit PayloadReader(std::string_view bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  std::size_t left() const { return bytes_.size() - position_; }
  bool atEnd() const { return position_ == bytes_.size(); }

  std::uint8_t u8() { return static_cast<std::uint8_t>(take(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(take(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(take(4)); }
  std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

  // `size` bytes, or an empty view and failed() when fewer are left.
  std::string_view bytes(std::size_t size) {
    if (failed_ || size > left()) {
      failed_ = true;
      return {};
    }
    const std::string_view part = bytes_.substr(position_, size);
    position_ += size;
    return part;
  }
  std::string_view sizedBytes() { return bytes(u32()); }

  // Whether `count` items of at least `itemBytes` each can still follow;
  // checked before anything is reserved for them.
  bool canHold(std::uint64_t count, std::size_t itemBytes) {
    if (failed_ || count > left() / itemBytes) failed_ = true;
    return !failed_;
  }

 private:
  std::uint64_t take(std::size_t size) {
    const std::string_view part = bytes(size);
    std::uint64_t value = 0;
    for (std::size_t i = part.size(); i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(part[i]);
    return value;
  }

  std::string_view bytes_;
  std::size_t position_ = 0;
  bool failed_ = false;
};

bool readSweep(PayloadReader& in, ValuePtr<SpectrumSweep>& sweep) {
  const std::uint32_t bins = in.u32();
  const std::string_view amplitudes = in.bytes(bins);
  if (in.failed()) return false;
  SpectrumSweep value;
  value.amplitudesDbm.reserve(amplitudes.size());
  for (const char amplitude : amplitudes) value.amplitudesDbm.push_back(static_cast<std::int8_t>(amplitude));
  sweep.emplace(std::move(value));
  return true;
}

bool readPoint(PayloadReader& in, DataPoint& point) {
  point.position.x = in.i32();
  point.position.y = in.i32();
  point.id = in.i32();
  const std::uint8_t kind = in.u8();
  if (kind > 1) return false;
  point.kind = kind == 1 ? PointKind::SegmentEnd : PointKind::Data;
  point.flags = in.u32();
  point.count = in.i32();
  point.signalDbm = in.i16();
  point.noiseDbm = in.i16();
  point.channel = in.i16();
  point.rateMbps = in.i16();
  point.associatedAp = in.i32();
  point.txErrors = in.u16();
  point.rxErrors = in.u16();
  point.collisions = in.u16();
  point.multiCollisions = in.u16();
  point.rttMs = in.i16();
  point.strideId = in.i32();
  const std::uint8_t sweeps = in.u8();
  if ((sweeps & ~(kHasSweep24 | kHasSweep5)) != 0) return false;
  const std::uint32_t readingCount = in.u32();
  if (!in.canHold(readingCount, kReadingBytes)) return false;
  point.readings.resize(readingCount);
  for (ApReading& reading : point.readings) {
    reading.apNumber = in.i32();
    reading.signalDbm = in.i32();
    reading.noiseDbm = in.i32();
    reading.channel = in.i16();
    reading.attrA = in.i16();
    reading.attrB = in.i16();
    reading.rateMbps = in.i16();
  }
  if ((sweeps & kHasSweep24) != 0 && !readSweep(in, point.sweep24)) return false;
  if ((sweeps & kHasSweep5) != 0 && !readSweep(in, point.sweep5)) return false;
  return !in.failed();
}

bool readPoints(PayloadReader& in, std::vector<DataPoint>& points) {
  const std::uint32_t count = in.u32();
  if (!in.canHold(count, kPointFixedBytes)) return false;
  points.reserve(points.size() + count);
  for (std::uint32_t i = 0; i < count; ++i) {
    DataPoint point;
    if (!readPoint(in, point)) return false;
    points.push_back(std::move(point));
  }
  return true;
}

// Everything but the points, from survey file text, into `read`. The file
// lists both marker kinds from the last marker to the first, so reading it
// back gives them reversed; they are turned round again here.
bool readSurveyText(std::string_view text, Survey& read) {
  MemoryByteSource source(text);
  SurveyReadResult result = readSurvey(source, SurveyFlavour::SurveyProgram);
  if (!result.ok()) return false;
  read = std::move(result.value().survey);
  if (!read.points.empty()) return false;
  std::reverse(read.referencePoints.markers().begin(), read.referencePoints.markers().end());
  std::reverse(read.apLocations.markers().begin(), read.apLocations.markers().end());
  return true;
}

// Takes over what survey file text holds; keeps the points.
void takeSurveyText(Survey& survey, Survey&& read) {
  survey.properties = std::move(read.properties);
  survey.calibration = std::move(read.calibration);
  survey.treeSettings = std::move(read.treeSettings);
  survey.referencePoints = std::move(read.referencePoints);
  survey.apLocations = std::move(read.apLocations);
  survey.accessPoints = std::move(read.accessPoints);
}

// Applies one record's payload to `survey`, or returns the reason it
// cannot. Each record is decoded and checked completely before the survey
// changes, so a refused record leaves the survey as the records before it
// made it.
std::string applyRecord(std::uint8_t kind, std::string_view payload, Survey& survey) {
  PayloadReader in(payload);
  const char* const malformed = "it is malformed";
  switch (kind) {
    case kBaseRecord: {
      const std::int32_t nextPointId = in.i32();
      const std::int32_t spectrumDevice = in.i32();
      const std::string_view text = in.sizedBytes();
      Survey read;
      if (in.failed() || !readSurveyText(text, read)) return "its survey text cannot be read";
      if (!readPoints(in, read.points) || !in.atEnd()) return malformed;
      read.nextPointId = nextPointId;
      read.spectrumDevice = spectrumDevice;
      survey = std::move(read);
      return {};
    }
    case kSurveyRecord: {
      const std::string_view text = in.sizedBytes();
      Survey read;
      if (in.failed() || !readSurveyText(text, read)) return "its survey text cannot be read";
      if (!in.atEnd()) return malformed;
      takeSurveyText(survey, std::move(read));
      return {};
    }
    case kAccessPointRecord: {
      const std::uint32_t apNumber = in.u32();
      AccessPoint entry;
      entry.security = in.i32();
      entry.infrastructure = in.i32();
      entry.key = std::string(in.sizedBytes());
      entry.ssid = std::string(in.sizedBytes());
      if (in.failed() || !in.atEnd()) return malformed;
      // Entries are added one at a time, so a new one takes the next number.
      if (apNumber > survey.accessPoints.size()) return "it skips access point numbers";
      if (apNumber == survey.accessPoints.size()) {
        survey.accessPoints.push_back(std::move(entry));
      } else {
        survey.accessPoints[apNumber] = std::move(entry);
      }
      return {};
    }
    case kPointsRecord: {
      const std::uint32_t firstIndex = in.u32();
      const std::int32_t nextPointId = in.i32();
      std::vector<DataPoint> points;
      if (in.failed() || !readPoints(in, points) || !in.atEnd()) return malformed;
      if (firstIndex > survey.points.size()) return "it starts beyond the last data point";
      survey.points.resize(firstIndex);
      std::move(points.begin(), points.end(), std::back_inserter(survey.points));
      survey.nextPointId = nextPointId;
      return {};
    }
    default:
      return "its kind is unknown";
  }
}

std::uint32_t littleEndianU32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 4; i-- > 0;) value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
  return value;
}

std::string systemReason(const std::string& path, const char* what, int error) {
  return path + ": " + what + ": " + std::strerror(error);
}

// Syncs the folder that holds `path`, so that a new or removed name
// survives a power loss.
void syncFolderOf(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes all of `bytes` at `offset`; the errno of a failure, or 0.
int writeAllAt(int fd, std::string_view bytes, std::uint64_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(written));
    offset += static_cast<std::uint64_t>(written);
  }
  return 0;
}

}  // namespace

std::string recoveryJournalPathFor(std::string_view surveyPath) {
  return std::string(surveyPath) + std::string(kRecoveryJournalExtension);
}

// ---- Writer ----

RecoveryJournalWriter::RecoveryJournalWriter(int fd, std::string path, Clock::time_point now)
    : fd_(fd), path_(std::move(path)), lastSync_(now) {}

RecoveryJournalWriter::~RecoveryJournalWriter() {
  if (fd_ >= 0) ::close(fd_);
}

Result<std::unique_ptr<RecoveryJournalWriter>, std::string> RecoveryJournalWriter::create(const std::string& path,
                                                                                          const Survey& base,
                                                                                          Clock::time_point now) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int error = errno;
    if (error == EEXIST) return std::string(path + ": a recovery journal already exists");
    return systemReason(path, "cannot create the recovery journal", error);
  }
  return start(fd, path, base, now);
}

Result<std::unique_ptr<RecoveryJournalWriter>, std::string> RecoveryJournalWriter::createInFolder(
    const std::string& stateFolder, const Survey& base, Clock::time_point now) {
  std::error_code folderError;
  std::filesystem::create_directories(stateFolder, folderError);
  if (folderError) return std::string(stateFolder + ": " + folderError.message());
  const std::optional<std::string> path =
      makeNumberedFile(stateFolder, "Untitled", std::string(".cvs") + std::string(kRecoveryJournalExtension));
  if (!path) return std::string(stateFolder + ": cannot create a recovery journal there");
  // makeNumberedFile has just created the empty file exclusively.
  const int fd = ::open(path->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::unlink(path->c_str());
    return systemReason(*path, "cannot open the recovery journal", error);
  }
  return start(fd, *path, base, now);
}

Result<std::unique_ptr<RecoveryJournalWriter>, std::string> RecoveryJournalWriter::createReplacing(
    const std::string& path, const Survey& base, Clock::time_point now) {
  if (recoveryJournalInUse(path)) return std::string(path + ": the recovery journal is in use by another program");
  const std::filesystem::path target(path);
  std::string folder = target.parent_path().string();
  if (folder.empty()) folder = ".";
  const std::optional<std::string> temporary = makeNumberedFile(folder, target.filename().string() + "-", ".tmp");
  if (!temporary) return std::string(folder + ": cannot create a recovery journal there");
  const int fd = ::open(temporary->c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    ::unlink(temporary->c_str());
    return systemReason(*temporary, "cannot open the recovery journal", error);
  }
  auto started = start(fd, *temporary, base, now);
  if (!started) return started;
  std::unique_ptr<RecoveryJournalWriter> writer = std::move(started.value());
  if (::rename(temporary->c_str(), path.c_str()) != 0) {
    const int error = errno;
    writer->discard();
    return systemReason(path, "cannot put the recovery journal in place", error);
  }
  writer->path_ = path;
  syncFolderOf(path);
  return writer;
}

Result<std::unique_ptr<RecoveryJournalWriter>, std::string> RecoveryJournalWriter::start(int fd, std::string path,
                                                                                         const Survey& base,
                                                                                         Clock::time_point now) {
  // The lock tells a second program that this journal is alive; it goes
  // with the process, so a crashed writer's journal is free to recover.
  ::flock(fd, LOCK_EX | LOCK_NB);
  std::unique_ptr<RecoveryJournalWriter> writer(new RecoveryJournalWriter(fd, std::move(path), now));
  writer->buffer_.append(kMagic);
  putU32(writer->buffer_, kRecoveryJournalVersion);
  std::string payload;
  putI32(payload, base.nextPointId);
  putI32(payload, base.spectrumDevice);
  putBytes(payload, surveyText(base));
  putPoints(payload, base.points, 0);
  writer->appendRecord(kBaseRecord, payload);
  if (std::optional<std::string> error = writer->flush()) {
    writer->discard();
    return std::move(*error);
  }
  syncFolderOf(writer->path_);
  return writer;
}

void RecoveryJournalWriter::appendRecord(std::uint8_t kind, std::string_view payload) {
  const std::size_t start = buffer_.size();
  putU32(buffer_, static_cast<std::uint32_t>(payload.size()));
  putU8(buffer_, kind);
  buffer_.append(payload);
  putU32(buffer_, crc32(std::string_view(buffer_).substr(start)));
}

void RecoveryJournalWriter::recordPointsFrom(const Survey& survey, std::size_t firstIndex) {
  firstIndex = std::min(firstIndex, survey.points.size());
  std::string payload;
  putU32(payload, static_cast<std::uint32_t>(firstIndex));
  putI32(payload, survey.nextPointId);
  putPoints(payload, survey.points, firstIndex);
  appendRecord(kPointsRecord, payload);
}

void RecoveryJournalWriter::recordAccessPoint(const Survey& survey, std::int32_t apNumber) {
  if (apNumber < 0 || static_cast<std::size_t>(apNumber) >= survey.accessPoints.size()) return;
  const AccessPoint& entry = survey.accessPoints[static_cast<std::size_t>(apNumber)];
  std::string payload;
  putU32(payload, static_cast<std::uint32_t>(apNumber));
  putI32(payload, entry.security);
  putI32(payload, entry.infrastructure);
  putBytes(payload, entry.key);
  putBytes(payload, entry.ssid);
  appendRecord(kAccessPointRecord, payload);
}

void RecoveryJournalWriter::recordSurvey(const Survey& survey) {
  std::string payload;
  putBytes(payload, surveyText(survey));
  appendRecord(kSurveyRecord, payload);
}

std::optional<std::string> RecoveryJournalWriter::flushIfDue(Clock::time_point now) {
  if (buffer_.empty() || now - lastSync_ < kFlushInterval) return std::nullopt;
  lastSync_ = now;
  return flush();
}

std::optional<std::string> RecoveryJournalWriter::flush() {
  if (fd_ < 0) return path_ + ": the recovery journal is closed";
  if (buffer_.empty()) return std::nullopt;
  int error = writeAllAt(fd_, buffer_, durableBytes_);
  if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
  if (error != 0) {
    // Whatever part of the records got out is cut off again, so that the
    // file ends with a whole record and the next try appends after it.
    if (::ftruncate(fd_, static_cast<off_t>(durableBytes_)) == 0) ::fdatasync(fd_);
    return systemReason(path_, "cannot write the recovery journal", error);
  }
  durableBytes_ += buffer_.size();
  buffer_.clear();
  return std::nullopt;
}

std::optional<std::string> RecoveryJournalWriter::discard() {
  buffer_.clear();
  if (fd_ < 0) return std::nullopt;
  ::close(fd_);
  fd_ = -1;
  if (::unlink(path_.c_str()) != 0 && errno != ENOENT) {
    return systemReason(path_, "cannot remove the recovery journal", errno);
  }
  syncFolderOf(path_);
  return std::nullopt;
}

// ---- Recovery ----

Result<RecoveredSurvey, std::string> recoverJournalBytes(std::string_view bytes) {
  if (bytes.size() < kHeaderBytes) {
    if (kMagic.starts_with(bytes.substr(0, kMagic.size()))) {
      return std::string("the recovery journal ends inside its header; it holds nothing to recover");
    }
    return std::string("this is not a recovery journal");
  }
  if (bytes.substr(0, kMagic.size()) != kMagic) return std::string("this is not a recovery journal");
  const std::uint32_t version = littleEndianU32(bytes.substr(kMagic.size(), 4));
  if (version == 0 || version > kRecoveryJournalVersion) {
    return std::string("the recovery journal has format version " + std::to_string(version) +
                       "; this program reads versions 1 to " + std::to_string(kRecoveryJournalVersion));
  }

  RecoveredSurvey recovered;
  std::size_t position = kHeaderBytes;
  while (position < bytes.size()) {
    const std::size_t left = bytes.size() - position;
    const std::size_t recordNumber = recovered.recordCount + 1;
    std::string problem;
    std::size_t recordBytes = 0;
    if (left < kFrameBytes) {
      problem = "the last record is cut short";
    } else {
      const std::uint32_t payloadBytes = littleEndianU32(bytes.substr(position, 4));
      if (payloadBytes > left - kFrameBytes) {
        problem = "the last record is cut short";
      } else {
        recordBytes = kFrameBytes + payloadBytes;
        const std::string_view framed = bytes.substr(position, 5 + payloadBytes);
        const std::uint32_t storedCrc = littleEndianU32(bytes.substr(position + 5 + payloadBytes, 4));
        if (crc32(framed) != storedCrc) {
          problem = "record " + std::to_string(recordNumber) + " fails its checksum";
        } else {
          const auto kind = static_cast<std::uint8_t>(framed[4]);
          if (recovered.recordCount == 0 && kind != kBaseRecord) {
            problem = "record 1 is not the base record";
          } else if (recovered.recordCount > 0 && kind == kBaseRecord) {
            problem = "record " + std::to_string(recordNumber) + " is a second base record";
          } else {
            const std::string reason = applyRecord(kind, framed.substr(5), recovered.survey);
            if (!reason.empty()) problem = "record " + std::to_string(recordNumber) + " cannot be applied: " + reason;
          }
        }
      }
    }
    if (!problem.empty()) {
      recovered.tornTailDropped = true;
      recovered.droppedBytes = left;
      recovered.droppedReason = std::move(problem);
      break;
    }
    if (recovered.recordCount == 0) recovered.baseNextPointId = recovered.survey.nextPointId;
    ++recovered.recordCount;
    position += recordBytes;
  }
  if (recovered.recordCount == 0) {
    std::string message = "the recovery journal holds no whole base record";
    if (!recovered.droppedReason.empty()) message += " (" + recovered.droppedReason + ")";
    return message;
  }
  return recovered;
}

Result<RecoveredSurvey, std::string> recoverJournal(const std::string& path) {
  std::string error;
  const std::unique_ptr<FileByteSource> source = FileByteSource::open(path, error);
  if (!source) return std::string("cannot open: " + error);
  std::string bytes;
  std::array<char, 65536> block;
  while (const std::size_t read = source->read(block)) bytes.append(block.data(), read);
  if (source->failed()) return std::string("cannot read the recovery journal");
  return recoverJournalBytes(bytes);
}

bool recoveryJournalInUse(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool inUse = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return inUse;
}

}  // namespace corvanta
