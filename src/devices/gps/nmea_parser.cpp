#include "devices/gps/nmea_parser.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "common/number_text.h"

namespace corvanta {
namespace {

bool isAddressCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Upper-case digits only: "*4f" is not a checksum.
std::optional<std::uint8_t> hexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<std::uint8_t>(c - 'A' + 10);
  return std::nullopt;
}

constexpr std::array<std::string_view, 5> kSatelliteTalkers = {"GP", "GN", "GL", "GA", "GB"};

// A field as a finite number; empty or unreadable fields give nothing.
std::optional<double> fieldNumber(std::string_view field) {
  const auto value = parseDouble(field);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A dilution of precision as the accuracy of a fix, rounded to the nearest
// integer or cut to its whole part. Values not above 0 are unknown, and so
// are values too large for an accuracy.
std::int32_t accuracyOf(std::string_view field, bool rounded) {
  const double value = fieldNumber(field).value_or(0.0);
  if (!(value > 0.0)) return kUnknownGpsAccuracy;
  const double whole = std::trunc(rounded ? value + 0.5 : value);
  if (whole >= static_cast<double>(kUnknownGpsAccuracy)) return kUnknownGpsAccuracy;
  return static_cast<std::int32_t>(whole);
}

}  // namespace

bool NmeaParser::addHandler(std::string_view address, NmeaHandler handler) {
  if (address.size() != 5 || handlers_.size() >= kMaxHandlers || !handler) return false;
  const bool anyTalker = address.substr(0, 2) == "--";
  for (std::size_t i = anyTalker ? 2 : 0; i < address.size(); ++i) {
    if (!isAddressCharacter(address[i])) return false;
  }
  Registration registration{{}, std::move(handler)};
  std::copy(address.begin(), address.end(), registration.address.begin());
  handlers_.push_back(std::move(registration));
  return true;
}

void NmeaParser::reset() {
  state_ = State::WaitForDollar;
  sentence_.clear();
  errorCount_ = 0;
  handlers_.clear();
}

void NmeaParser::fail() {
  ++errorCount_;
  state_ = State::WaitForDollar;
  sentence_.clear();
}

void NmeaParser::startSentence() {
  state_ = State::Address;
  sentence_.clear();
  addressLength_ = 0;
  computedChecksum_ = 0;
  receivedChecksum_ = 0;
}

int NmeaParser::feed(char character) {
  // '$' never stands inside a sentence: one that comes early ends a sentence
  // that was cut off, and starts the next one, which is not lost with it.
  if (character == '$') {
    if (state_ != State::WaitForDollar) ++errorCount_;
    startSentence();
    return 0;
  }
  switch (state_) {
    case State::WaitForDollar:
      ++errorCount_;
      return 0;
    case State::Address:
      if (!isAddressCharacter(character)) {
        fail();
        return 0;
      }
      break;
    case State::Body:
      if (character == '*') {
        state_ = State::ChecksumHigh;
        return 0;
      }
      if (character == '\r') {
        // No checksum: the sentence is taken as it is.
        computedChecksum_ = 0;
        receivedChecksum_ = 0;
        state_ = State::WaitForLf;
        return 0;
      }
      break;
    case State::ChecksumHigh:
    case State::ChecksumLow: {
      const auto digit = hexDigit(character);
      if (!digit) {
        fail();
        return 0;
      }
      receivedChecksum_ = static_cast<std::uint8_t>((receivedChecksum_ << 4) | *digit);
      state_ = state_ == State::ChecksumHigh ? State::ChecksumLow : State::WaitForCr;
      return 0;
    }
    case State::WaitForCr:
      if (character == '\r') {
        state_ = State::WaitForLf;
      } else {
        fail();
      }
      return 0;
    case State::WaitForLf: {
      if (character != '\n') {
        fail();
        return 0;
      }
      state_ = State::WaitForDollar;
      if (computedChecksum_ != receivedChecksum_) {
        fail();
        return 0;
      }
      const int result = dispatch();
      sentence_.clear();
      return result;
    }
  }
  // An address or body character.
  if (sentence_.size() >= kMaxSentenceLength) {
    fail();
    return 0;
  }
  sentence_.push_back(character);
  computedChecksum_ = static_cast<std::uint8_t>(computedChecksum_ ^ static_cast<std::uint8_t>(character));
  if (state_ == State::Address && ++addressLength_ == 5) state_ = State::Body;
  return 0;
}

bool NmeaParser::matches(const Registration& registration) const {
  const std::string_view wanted(registration.address.data(), registration.address.size());
  const std::string_view address(sentence_.data(), 5);
  if (wanted.substr(0, 2) != "--") return wanted == address;
  if (wanted.substr(2) != address.substr(2)) return false;
  return std::find(kSatelliteTalkers.begin(), kSatelliteTalkers.end(), address.substr(0, 2)) != kSatelliteTalkers.end();
}

int NmeaParser::dispatch() {
  std::array<std::string_view, kMaxFields> fields;
  std::size_t count = 0;
  std::string_view rest(sentence_);
  while (true) {
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos || count + 1 == kMaxFields) {
      fields[count++] = rest;
      break;
    }
    fields[count++] = rest.substr(0, comma);
    rest.remove_prefix(comma + 1);
  }
  const NmeaFields sentenceFields(fields.data(), count);
  for (const Registration& registration : handlers_) {
    if (!matches(registration)) continue;
    const int result = registration.handler(sentenceFields);
    if (result > 0) return result;
  }
  return 0;
}

double nmeaDegrees(std::string_view value, std::string_view hemisphere, std::string_view positiveHemisphere) {
  const auto number = fieldNumber(value);
  if (!number) return 0.0;
  const double degrees = std::trunc(*number * 0.01);
  const double result = degrees + (*number - 100.0 * degrees) / 60.0;
  return hemisphere == positiveHemisphere ? result : -result;
}

int readGgaFix(NmeaFields fields, GpsFix& fix) {
  if (fields.size() < 13) return -1;
  fix.latitude = nmeaDegrees(fields[2], fields[3], "N");
  fix.longitude = nmeaDegrees(fields[4], fields[5], "E");
  fix.accuracy = accuracyOf(fields[8], true);
  return 1;
}

int readRmcFix(NmeaFields fields, GpsFix& fix) {
  if (fields.size() < 11) return -1;
  fix.latitude = nmeaDegrees(fields[3], fields[4], "N");
  fix.longitude = nmeaDegrees(fields[5], fields[6], "E");
  fix.accuracy = kUnknownGpsAccuracy;
  return 1;
}

int readPgrmfFix(NmeaFields fields, GpsFix& fix) {
  if (fields.size() < 16) return -1;
  fix.latitude = nmeaDegrees(fields[6], fields[7], "N");
  fix.longitude = nmeaDegrees(fields[8], fields[9], "E");
  fix.accuracy = accuracyOf(fields[14], false);
  return 1;
}

NmeaFixReader::NmeaFixReader() { registerHandlers(); }

void NmeaFixReader::reset() {
  parser_.reset();
  registerHandlers();
}

void NmeaFixReader::registerHandlers() {
  parser_.addHandler("--GGA", [this](NmeaFields fields) { return readGgaFix(fields, fix_); });
  parser_.addHandler("--RMC", [this](NmeaFields fields) { return readRmcFix(fields, fix_); });
  parser_.addHandler("PGRMF", [this](NmeaFields fields) { return readPgrmfFix(fields, fix_); });
}

}  // namespace corvanta
