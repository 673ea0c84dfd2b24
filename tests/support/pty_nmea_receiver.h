#pragma once

// A GPS receiver played on the master side of a real pseudo-terminal pair:
// the code under test opens the slave's path as a serial port, and a thread
// sends what a multi-constellation receiver sends, a GNGGA and a GNRMC
// sentence per fix, at a position that follows a track. The sentences are
// written here from the NMEA format, not with the code under test:
//
//   $GNGGA,hhmmss.ss,ddmm.mmmmm,N,dddmm.mmmmm,E,1,08,0.9,545.4,M,46.9,M,,*hh\r\n
//   $GNRMC,hhmmss.ss,A,ddmm.mmmmm,N,dddmm.mmmmm,E,000.5,045.0,230394,,,A*hh\r\n
//
// (hh: the XOR of every character between '$' and '*', two upper-case
// hexadecimal digits.)

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "support/pty_line.h"
#include "common/georeference.h"

namespace corvanta::testing {

// A position as NMEA writes it: whole hundred-thousandths of a minute of
// arc, north and east positive.
struct NmeaPosition {
  std::int64_t latitude = 0;
  std::int64_t longitude = 0;

  static constexpr double kUnitsPerDegree = 60.0 * 100'000.0;
  GeoPoint degrees() const {
    return {static_cast<double>(latitude) / kUnitsPerDegree, static_cast<double>(longitude) / kUnitsPerDegree};
  }
};

// `value` in decimal, at least `width` digits (leading zeros).
inline std::string zeroPadded(std::int64_t value, std::size_t width) {
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// "ddmm.mmmmm" (2 degree digits) or "dddmm.mmmmm" (3), then "," and the
// hemisphere letter.
inline std::string nmeaAngle(std::int64_t units, std::size_t degreeDigits, char positive, char negative) {
  const std::int64_t magnitude = std::llabs(units);
  const std::int64_t degrees = magnitude / 6'000'000;
  const std::int64_t minutes = (magnitude % 6'000'000) / 100'000;
  const std::int64_t fraction = magnitude % 100'000;
  return zeroPadded(degrees, degreeDigits) + zeroPadded(minutes, 2) + "." + zeroPadded(fraction, 5) + "," +
         (units < 0 ? negative : positive);
}

// "$" body "*" checksum "\r\n".
inline std::string nmeaSentence(std::string_view body) {
  unsigned checksum = 0;
  for (const char character : body) checksum ^= static_cast<unsigned char>(character);
  constexpr std::string_view kHex = "0123456789ABCDEF";
  return "$" + std::string(body) + "*" + kHex[(checksum >> 4) & 0xF] + kHex[checksum & 0xF] + "\r\n";
}

// The GGA and RMC sentences of one fix taken `centiseconds` into the day
// (UTC).
inline std::string nmeaFixSentences(const NmeaPosition& position, std::int64_t centiseconds) {
  const std::int64_t second = centiseconds / 100;
  const std::string time = zeroPadded(second / 3600 % 24, 2) + zeroPadded(second / 60 % 60, 2) +
                           zeroPadded(second % 60, 2) + "." + zeroPadded(centiseconds % 100, 2);
  const std::string where = nmeaAngle(position.latitude, 2, 'N', 'S') + "," + nmeaAngle(position.longitude, 3, 'E', 'W');
  return nmeaSentence("GNGGA," + time + "," + where + ",1,08,0.9,545.4,M,46.9,M,,") +
         nmeaSentence("GNRMC," + time + ",A," + where + ",000.5,045.0,230394,,,A");
}

class PseudoTerminalNmeaReceiver {
 public:
  // The position of the `index`th fix (0, 1, 2, ...).
  using Track = std::function<NmeaPosition(std::int32_t index)>;

  // Sends a fix every `interval`.
  PseudoTerminalNmeaReceiver(Track track, std::chrono::milliseconds interval)
      : track_(std::move(track)), interval_(interval) {
    const PtyLine line = openRawPtyLine(B4800);
    if (line.path.empty()) return;
    master_ = line.master;
    path_ = line.path;
    thread_ = std::thread([this] { run(); });
  }
  ~PseudoTerminalNmeaReceiver() { hangUp(); }
  PseudoTerminalNmeaReceiver(const PseudoTerminalNmeaReceiver&) = delete;
  PseudoTerminalNmeaReceiver& operator=(const PseudoTerminalNmeaReceiver&) = delete;

  // The slave's path; empty when no pseudo-terminal could be made.
  const std::string& path() const { return path_; }

  // Whether someone holds the line open (the slave side) now.
  bool lineHeld() const { return lineHeld_; }

  // The positions sent so far, in order.
  std::vector<NmeaPosition> sent() const {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

  // The receiver keeps the line but sends nothing more (a cable pulled at
  // the receiver's end, a receiver switched off behind a powered adapter).
  void fallSilent() { sending_ = Sending::Nothing; }
  // The receiver sends without pause, but nothing that makes a sentence (a
  // receiver set to another baud rate).
  void sendNoise() { sending_ = Sending::Noise; }

  // The receiver goes away: its thread ends and the master side closes,
  // which hangs up the line under whoever holds the slave.
  void hangUp() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  enum class Sending { Fixes, Nothing, Noise };

  void run() {
    using namespace std::chrono_literals;
    std::array<char, 256> discard{};
    auto next = std::chrono::steady_clock::now();
    std::int32_t index = 0;
    while (!stopping_) {
      // The link sends nothing a receiver must hear; take it off the line
      // all the same. Without a slave the master reports a hang-up at
      // once: pause instead of spinning.
      pollfd entry{master_, POLLIN, 0};
      const int ready = ::poll(&entry, 1, 5);
      lineHeld_ = ready >= 0 && (entry.revents & POLLHUP) == 0;
      if (ready > 0) {
        if ((entry.revents & POLLIN) != 0) {
          (void)::read(master_, discard.data(), discard.size());
        } else {
          std::this_thread::sleep_for(5ms);
        }
      }
      const auto now = std::chrono::steady_clock::now();
      if (sending_ == Sending::Noise) {
        // Faster than the link's wait for the next byte of a sentence.
        const std::string noise(32, '\xFE');
        (void)::write(master_, noise.data(), noise.size());
        continue;
      }
      if (sending_ == Sending::Nothing || now < next) continue;
      const NmeaPosition position = track_(index);
      {
        // Noted before it goes out: the link may read it at once.
        const std::lock_guard lock(mutex_);
        sent_.push_back(position);
      }
      const std::string sentences = nmeaFixSentences(position, 12 * 360'000 + index * (interval_.count() / 10));
      (void)::write(master_, sentences.data(), sentences.size());
      ++index;
      next = now + interval_;
    }
  }

  Track track_;
  std::chrono::milliseconds interval_;
  int master_ = -1;
  std::string path_;
  std::atomic<bool> stopping_{false};
  std::atomic<Sending> sending_{Sending::Fixes};
  std::atomic<bool> lineHeld_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<NmeaPosition> sent_;
};

}  // namespace corvanta::testing
