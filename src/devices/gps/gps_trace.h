#pragma once

// The GPS trace: a diagnostic copy of everything a GPS receiver sent. Off
// at program start; once switched on it stays on for the run. The file is
// opened at the first write after that (created anew, only this process
// writes it) and kept open until the trace object goes away.

#include <filesystem>
#include <string>
#include <string_view>

namespace corvanta {

// Where the trace goes: "gps-trace.out" in the user's state folder
// (chooseStateFolder() in common/data_folders.h). Empty when there is none
// (no trace then, never a file at "/").
std::filesystem::path gpsTracePath(const char* xdgStateHome, const char* home);

class GpsTrace {
 public:
  explicit GpsTrace(std::filesystem::path path) : path_(std::move(path)) {}
  ~GpsTrace();
  GpsTrace(const GpsTrace&) = delete;
  GpsTrace& operator=(const GpsTrace&) = delete;

  void enable() { enabled_ = true; }
  bool enabled() const { return enabled_; }

  // Appends `bytes` when the trace is on. A trace that cannot be written
  // stays quiet (it is a diagnostic); error() then says why.
  void write(std::string_view bytes);

  const std::filesystem::path& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  bool openFile();

  std::filesystem::path path_;
  bool enabled_ = false;
  bool openFailed_ = false;
  int fd_ = -1;
  std::string error_;
};

}  // namespace corvanta
