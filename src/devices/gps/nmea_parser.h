#pragma once

// NMEA 0183 sentences, read one character at a time as they come from a
// serial GPS receiver:
//
//   $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n
//    ^^^^^ address: 5 letters or digits (talker "GP" + sentence "GGA")
//         ^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^^ body
//                                                            ^^ checksum
//
// The checksum is the XOR of every character between '$' and '*', written
// as two upper-case hexadecimal digits. A sentence may leave out '*' and the
// digits and end at "\r\n" directly; it is then taken as it is.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devices/gps/gps_fix.h"

namespace corvanta {

// The fields of one sentence, split at its commas; field 0 is the address.
using NmeaFields = std::span<const std::string_view>;

// A handler gets the fields of a sentence whose address it was registered
// for and returns a positive value when the sentence gave it what it wants
// (that value becomes the parser's result), else 0 or a negative value.
using NmeaHandler = std::function<int(NmeaFields fields)>;

class NmeaParser {
 public:
  // Characters between '$' and the end of a sentence; a longer run is not a
  // sentence and the parser starts over.
  static constexpr std::size_t kMaxSentenceLength = 255;
  // Commas beyond the 23rd stay in the last field.
  static constexpr std::size_t kMaxFields = 24;
  static constexpr std::size_t kMaxHandlers = 8;

  // Registers `handler` for sentences with `address`: 5 letters or digits,
  // or "--" and a 3-character sentence type ("--GGA"), which matches that
  // sentence from every satellite-positioning talker: GP (GPS), GN (several
  // constellations), GL (GLONASS), GA (Galileo) and GB (BeiDou). Handlers are
  // tried in the order they were added. Returns false, and adds nothing, for
  // an address of another form or when kMaxHandlers are registered.
  bool addHandler(std::string_view address, NmeaHandler handler);

  // Takes one character. Returns the value of the first handler that
  // returned a positive value for the sentence this character completed,
  // else 0.
  int feed(char character);

  // Characters and sentences rejected since the last reset: anything
  // outside a sentence, a bad address character, a bad checksum digit, a
  // checksum mismatch, a missing "\r" or "\n", a sentence cut off by the
  // next '$' or one longer than kMaxSentenceLength.
  std::uint64_t errorCount() const { return errorCount_; }

  // Forgets the sentence under way, the error count and the handlers.
  void reset();

 private:
  enum class State { WaitForDollar, Address, Body, ChecksumHigh, ChecksumLow, WaitForCr, WaitForLf };

  struct Registration {
    std::array<char, 5> address;
    NmeaHandler handler;
  };

  void fail();
  void startSentence();
  int dispatch();
  bool matches(const Registration& registration) const;

  State state_ = State::WaitForDollar;
  std::string sentence_;  // address and body, without '$' and checksum
  std::size_t addressLength_ = 0;
  std::uint8_t computedChecksum_ = 0;
  std::uint8_t receivedChecksum_ = 0;
  std::uint64_t errorCount_ = 0;
  std::vector<Registration> handlers_;
};

// The number of a ddmm.mmmm (latitude) or dddmm.mmmm (longitude) field in
// degrees, negative unless `hemisphere` is `positiveHemisphere` ("N" or
// "E"). An empty field, or one that is not a finite number, gives 0.
double nmeaDegrees(std::string_view value, std::string_view hemisphere, std::string_view positiveHemisphere);

// Position handlers: each fills `fix` and returns 1, or returns -1 and
// leaves `fix` alone when the sentence has too few fields. The fix quality
// of GGA and the status of RMC are not looked at; a sentence without a
// position gives 0, 0.
//
// GGA (at least 13 fields):
//   0 address, 1 time, 2-3 latitude, 4-5 longitude, 6 fix quality,
//   7 satellites, 8 HDOP, 9-10 altitude, 11-12 geoid separation, ...
//   accuracy: HDOP rounded to the nearest integer when above 0, else unknown.
int readGgaFix(NmeaFields fields, GpsFix& fix);
// RMC (at least 11 fields):
//   0 address, 1 time, 2 status, 3-4 latitude, 5-6 longitude, 7 speed,
//   8 course, 9 date, 10 magnetic variation, ...
//   accuracy: unknown.
int readRmcFix(NmeaFields fields, GpsFix& fix);
// Garmin PGRMF (at least 16 fields):
//   0 address, 1 GPS week, 2 GPS seconds, 3 date, 4 time, 5 leap seconds,
//   6-7 latitude, 8-9 longitude, 10 mode, 11 fix type, 12 speed, 13 course,
//   14 PDOP, 15 TDOP
//   accuracy: the PDOP (its whole part) when above 0, else unknown.
int readPgrmfFix(NmeaFields fields, GpsFix& fix);

// The parser with the position handlers of the GPS link registered: GGA and
// RMC from every satellite-positioning talker, and Garmin's PGRMF.
class NmeaFixReader {
 public:
  NmeaFixReader();
  NmeaFixReader(const NmeaFixReader&) = delete;
  NmeaFixReader& operator=(const NmeaFixReader&) = delete;

  // Takes one character; true when it completed a sentence with a position,
  // which fix() then holds.
  bool feed(char character) { return parser_.feed(character) > 0; }
  const GpsFix& fix() const { return fix_; }
  std::uint64_t errorCount() const { return parser_.errorCount(); }

  // Forgets the sentence under way and the error count; the handlers stay.
  void reset();

 private:
  void registerHandlers();

  NmeaParser parser_;
  GpsFix fix_;
};

}  // namespace corvanta
