#pragma once

// A navigation unit as the tests play it: it takes the frames a host wrote,
// answers them the way the unit's protocol describes, and streams position
// frames once started. Frames are built and taken apart here on their own,
// from the frame layout, not with the code under test:
//
//   0D 0A 7E  command  n  data[n]  sum of all bytes before it (mod 256)

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace corvanta::testing {

inline std::string unitFrame(char command, const std::vector<std::uint8_t>& data) {
  std::string bytes = {'\r', '\n', '~', command, static_cast<char>(data.size())};
  for (const std::uint8_t value : data) bytes.push_back(static_cast<char>(value));
  unsigned sum = 0;
  for (const char byte : bytes) sum += static_cast<unsigned char>(byte);
  bytes.push_back(static_cast<char>(sum & 0xFF));
  return bytes;
}

inline void appendLittleEndian(std::vector<std::uint8_t>& data, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) data.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A position frame: y at 1, x at 5, the raw heading at 19, `length` bytes.
inline std::string positionFrame(std::int32_t x, std::int32_t y, std::uint16_t heading, std::size_t length = 25) {
  std::vector<std::uint8_t> data{0x01};
  appendLittleEndian(data, static_cast<std::uint32_t>(y), 4);
  appendLittleEndian(data, static_cast<std::uint32_t>(x), 4);
  data.resize(19, 0x00);
  appendLittleEndian(data, heading, 2);
  data.resize(length, 0x00);
  return unitFrame('W', data);
}

struct HostFrame {
  char command = 0;
  std::vector<std::uint8_t> data;
};

// Cuts the host's byte stream into frames; bytes that make no frame with a
// right checksum are dropped.
class HostFrameSplitter {
 public:
  std::vector<HostFrame> feed(const std::string& bytes) {
    buffer_ += bytes;
    std::vector<HostFrame> frames;
    for (;;) {
      const std::size_t start = buffer_.find("\r\n~");
      if (start == std::string::npos) {
        buffer_.erase(0, buffer_.size() > 2 ? buffer_.size() - 2 : 0);
        return frames;
      }
      buffer_.erase(0, start);
      if (buffer_.size() < 5) return frames;
      const std::size_t length = static_cast<unsigned char>(buffer_[4]);
      if (buffer_.size() < 6 + length) return frames;
      unsigned sum = 0;
      for (std::size_t i = 0; i < 5 + length; ++i) sum += static_cast<unsigned char>(buffer_[i]);
      if ((sum & 0xFF) == static_cast<unsigned char>(buffer_[5 + length])) {
        HostFrame frame{buffer_[3], {}};
        for (std::size_t i = 0; i < length; ++i) frame.data.push_back(static_cast<std::uint8_t>(buffer_[5 + i]));
        frames.push_back(frame);
        buffer_.erase(0, 6 + length);
      } else {
        buffer_.erase(0, 1);
      }
    }
  }

 private:
  std::string buffer_;
};

struct ReceivedCommand {
  char command = 0;
  std::vector<std::uint8_t> data;
  int lineBaudRate = 0;  // the rate the host's line ran at
  bool heard = false;    // false: the unit ran at another rate and heard noise
};

class SimulatedNavigationUnit {
 public:
  // What the unit is.
  int baudRate = 9600;
  std::string identification = "Point Research Corp. DRM v5.1";
  std::uint16_t version = 5;
  std::uint16_t flags = 0x200;
  // Successive answers to I; the last one repeats.
  std::vector<std::uint16_t> headings{0x4000};
  // How many requests of a command go unanswered before the unit answers.
  std::map<char, int> ignoreFirst;
  // Answer data for a command in place of the usual answer.
  std::map<char, std::vector<std::uint8_t>> answerData;
  // A text line the unit prints before each answer (empty: none).
  std::string textBeforeAnswers;

  // What the unit saw and became.
  std::vector<ReceivedCommand> received;
  bool started = false;  // a V without data was answered: positions stream
  std::size_t headingsAnswered = 0;

  // The bytes the unit sends back to `frame`, which arrived while the
  // host's line ran at `lineBaudRate`; empty for no answer.
  std::string answer(const HostFrame& frame, int lineBaudRate) {
    const bool heard = lineBaudRate == baudRate;
    received.push_back({frame.command, frame.data, lineBaudRate, heard});
    if (!heard) return {};
    if (int& ignore = ignoreFirst[frame.command]; ignore > 0) {
      --ignore;
      return {};
    }
    std::vector<std::uint8_t> data;
    bool moveToFast = false;
    switch (frame.command) {
      case 'D': data.assign(identification.begin(), identification.end()); break;
      case 'C':
        appendLittleEndian(data, version, 2);
        appendLittleEndian(data, 0, 2);
        appendLittleEndian(data, flags, 2);
        data.resize(12, 0x00);
        break;
      case '^': data.assign(25, 0x00); break;
      case 'G':
        data = frame.data;
        moveToFast = frame.data == std::vector<std::uint8_t>{3};
        break;
      case 'V':
        if (frame.data.empty()) started = true;
        break;
      case 'P': data = frame.data; break;
      case 'I': {
        data = {0x00, 0x00};
        appendLittleEndian(data, headings[std::min(headingsAnswered++, headings.size() - 1)], 2);
        break;
      }
      default: return {};
    }
    if (const auto replaced = answerData.find(frame.command); replaced != answerData.end()) data = replaced->second;
    const std::string bytes = textBeforeAnswers + unitFrame(frame.command, data);
    // The answer to G still goes out at the old rate.
    if (moveToFast) baudRate = 38400;
    return bytes;
  }

  int count(char command, bool heardOnly = false) const {
    return static_cast<int>(std::count_if(received.begin(), received.end(), [&](const ReceivedCommand& r) {
      return r.command == command && (r.heard || !heardOnly);
    }));
  }
  std::vector<ReceivedCommand> all(char command) const {
    std::vector<ReceivedCommand> found;
    for (const ReceivedCommand& r : received) {
      if (r.command == command) found.push_back(r);
    }
    return found;
  }
  std::string commandLetters() const {
    std::string letters;
    for (const ReceivedCommand& r : received) letters.push_back(r.command);
    return letters;
  }
};

}  // namespace corvanta::testing
