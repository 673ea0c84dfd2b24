#include "report/output/pdf_converter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "common/atomic_file.h"
#include "common/number_text.h"

extern char** environ;

namespace corvanta {
namespace {

constexpr const char* kMissingComponentMessage =
    "One of the program's components could not be found.  Please try re-installing the product. (H)";
constexpr const char* kTimeoutMessage =
    "A timeout occurred while generating the PDF file.  Close any other running applications and try the "
    "operation again.";
// How often a wait looks at the converter within one step.
constexpr std::chrono::milliseconds kPollInterval{10};

// Hundredths of an inch as the converter's "0.50in".
std::string inches(int hundredths) {
  return formatFixed(hundredths / 100.0, 2) + "in";
}

bool isExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Removes the job's temporary files when the conversion ends.
class TemporaryFiles {
 public:
  explicit TemporaryFiles(std::vector<std::string> paths) : paths_(std::move(paths)) {}
  TemporaryFiles(const TemporaryFiles&) = delete;
  TemporaryFiles& operator=(const TemporaryFiles&) = delete;
  ~TemporaryFiles() {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }

 private:
  std::vector<std::string> paths_;
};

// The converter, started in a process group of its own so that ending it
// also ends anything it started. A process still running when the object
// goes away is killed and reaped.
class ConverterProcess {
 public:
  ConverterProcess(const ConverterProcess&) = delete;
  ConverterProcess& operator=(const ConverterProcess&) = delete;
  ConverterProcess(ConverterProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }
  ~ConverterProcess() {
    if (pid_ > 0) stop(std::chrono::milliseconds(0));
  }

  // Starts `path` with `arguments` (program name first) and the caller's
  // environment with HTMLDOC_NOCGI=1; no shell, standard streams on
  // /dev/null (standard output on `output` when that is a descriptor), no
  // other descriptors inherited, default signal handling.
  static std::optional<ConverterProcess> start(const std::string& path, const std::vector<std::string>& arguments,
                                               int output = -1);

  // Waits up to `limit` for the process to end; true when it has. Returns
  // false early when `stopWaiting` (asked every tenth of a second) says so.
  bool waitFor(std::chrono::milliseconds limit, const std::function<bool()>& stopWaiting = {});

  // Asks the process group to end, kills it after `grace`, and reaps the
  // converter.
  void stop(std::chrono::milliseconds grace);

 private:
  explicit ConverterProcess(pid_t pid) : pid_(pid) {}
  // Whether the converter has ended, without reaping it.
  bool ended() const;

  pid_t pid_;
};

std::optional<ConverterProcess> ConverterProcess::start(const std::string& path,
                                                        const std::vector<std::string>& arguments, int output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  static constexpr std::string_view kNoCgi = "HTMLDOC_NOCGI=";
  std::vector<std::string> environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    if (std::string_view(*entry).substr(0, kNoCgi.size()) != kNoCgi) environment.emplace_back(*entry);
  }
  environment.emplace_back("HTMLDOC_NOCGI=1");
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return std::nullopt;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return std::nullopt;
  }
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (output >= 0) {
    posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP));

  pid_t pid = -1;
  const int error = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return std::nullopt;
  return ConverterProcess(pid);
}

bool ConverterProcess::ended() const {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid_;
}

bool ConverterProcess::waitFor(std::chrono::milliseconds limit, const std::function<bool()>& stopWaiting) {
  constexpr std::chrono::milliseconds kAskInterval{100};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto nextAsk = std::chrono::steady_clock::now() + kAskInterval;
  while (true) {
    int status = 0;
    const pid_t reaped = ::waitpid(pid_, &status, WNOHANG);
    if (reaped == pid_ || (reaped < 0 && errno == ECHILD)) {
      pid_ = -1;
      return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return false;
    if (stopWaiting && now >= nextAsk) {
      if (stopWaiting()) return false;
      nextAsk = now + kAskInterval;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
  }
}

void ConverterProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return;
  // The converter is not reaped before the group has been killed, so its
  // number (which names the group) cannot have been given to another.
  ::kill(-pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  while (!ended() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kPollInterval);
  ::kill(-pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

enum class PdfFileCheck { Whole, Missing, Broken };

// Whether the converter's file is a whole PDF: it begins with "%PDF-" and
// its last kilobyte holds the end marker "%%EOF", as PDF readers look for
// it; an empty or missing file is Missing. The file's data is also synced
// to disk here (the converter may have written it through a file of its
// own), before it replaces the output.
PdfFileCheck checkPdfFile(const std::string& path) {
  constexpr std::size_t kTail = 1024;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return PdfFileCheck::Missing;
  struct stat info {};
  PdfFileCheck result = PdfFileCheck::Broken;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = PdfFileCheck::Broken;
  } else if (info.st_size == 0) {
    result = PdfFileCheck::Missing;
  } else {
    const auto size = static_cast<std::size_t>(info.st_size);
    char header[5] = {};
    std::string tail(std::min(size, kTail), '\0');
    const bool read = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) &&
                      ::pread(fd, tail.data(), tail.size(), static_cast<off_t>(size - tail.size())) ==
                          static_cast<ssize_t>(tail.size());
    if (read && std::memcmp(header, "%PDF-", sizeof header) == 0 && tail.find("%%EOF") != std::string::npos &&
        ::fsync(fd) == 0) {
      result = PdfFileCheck::Whole;
    }
  }
  ::close(fd);
  return result;
}

}  // namespace

std::vector<std::string> pdfConverterArguments(const std::string& program, const PdfJob& job,
                                               const PdfConverterSettings& settings) {
  std::vector<std::string> arguments = {
      program,
      "--quiet",
      "--compression=2",
      "-t",
      "pdf12",
      "--jpeg",
      "--webpage",
      "--headfootfont",
      "Helvetica",
      "--headfootsize",
      "8",
      "--size",
      job.paperSize == 0 ? "letter" : "A4",
      "--header",
      "...",
      "--footer",
      "...",
      "--browserwidth",
      std::to_string(job.browserWidth),
      "--top",
      inches(job.topMargin),
      "--bottom",
      inches(job.bottomMargin),
      "--left",
      inches(job.leftMargin),
      "--right",
      inches(job.rightMargin),
  };
  if (!settings.dataDirectory.empty()) {
    arguments.emplace_back("--datadir");
    arguments.push_back(settings.dataDirectory);
  }
  arguments.emplace_back("-f");
  arguments.push_back(job.pdfPath);
  // A file name that begins with "-" would be read as an option.
  arguments.push_back(job.htmlPath.starts_with('-') ? "./" + job.htmlPath : job.htmlPath);
  return arguments;
}

std::string findPdfConverter(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return isExecutableFile(program) ? program : std::string();
  const char* path = std::getenv("PATH");
  const std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= folders.size()) {
    std::size_t end = folders.find(':', start);
    if (end == std::string_view::npos) end = folders.size();
    const std::string_view folder = end > start ? folders.substr(start, end - start) : std::string_view(".");
    std::string candidate(folder);
    candidate += '/';
    candidate += program;
    if (isExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

std::optional<std::string> pdfConverterVersion(const std::string& path, std::chrono::milliseconds limit) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  std::optional<ConverterProcess> process = ConverterProcess::start(path, {path, "--version"}, ends[1]);
  ::close(ends[1]);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  bool whole = false;  // the converter closed its output
  if (process) {
    constexpr std::size_t kEnough = 4096;
    while (text.size() < kEnough) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd reading{ends[0], POLLIN, 0};
      const int ready = ::poll(&reading, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[512];
      const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = got == 0;
        break;
      }
      text.append(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(ends[0]);
  if (!process) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (!process->waitFor(std::max(left, std::chrono::milliseconds(0)))) {
    process->stop(std::chrono::milliseconds(100));
    return std::nullopt;
  }
  if (!whole) return std::nullopt;
  const std::size_t end = text.find_first_of("\r\n");
  std::string line = text.substr(0, end);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
  const std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return std::nullopt;
  return line.substr(start);
}

Status convertHtmlToPdf(PdfJob pdf, const PdfConverterSettings& settings, Job& job,
                        const std::function<bool(const std::string& message)>& retryOutput) {
  job.setSteps(3);
  const TemporaryFiles temporaryFiles(std::move(pdf.temporaryFiles));

  // The converter writes into a new file beside the PDF, which replaces the
  // PDF only when it holds a whole one: a converter that fails, writes
  // garbage or is stopped leaves the previous PDF as it was. The folder
  // must take that file before the converter is started, so that the user
  // can fix the cause and try again.
  std::unique_ptr<AtomicFileWriter> output;
  while (true) {
    auto created = AtomicFileWriter::create(pdf.pdfPath);
    if (created) {
      output = std::move(created.value());
      break;
    }
    const std::string message = pdf.pdfPath + " could not be created.";
    if (!retryOutput) return Status::outputFailed(message);
    if (!retryOutput(message)) return Status::cancel();
  }

  // The new file has the permissions the PDF has; the converter opens it
  // by name, so it must be writable to its owner until it is complete.
  struct stat created {};
  const bool knownMode = ::stat(output->temporaryPath().c_str(), &created) == 0;
  if (knownMode) ::chmod(output->temporaryPath().c_str(), (created.st_mode & 07777) | S_IWUSR);

  if (job.cancelled()) return Status::cancel();
  job.step();

  const std::string program = findPdfConverter(settings.program);
  if (program.empty()) return Status::outputFailed(kMissingComponentMessage);
  PdfJob converting = pdf;
  converting.pdfPath = output->temporaryPath();
  // Declared after `output`, so that a converter still running is ended
  // before the file it writes is removed.
  std::optional<ConverterProcess> process =
      ConverterProcess::start(program, pdfConverterArguments(program, converting, settings));
  if (!process) return Status::outputFailed(kMissingComponentMessage);

  // A cancel is noticed within a tenth of a second, not only between steps.
  const auto cancelled = [&job] { return job.cancelled(); };
  bool ended = process->waitFor(settings.waitStep, cancelled);
  job.step();
  for (int waits = 0; !ended; ++waits) {
    if (job.cancelled()) {
      process->stop(settings.terminateGrace);
      return Status::cancel();
    }
    if (waits >= settings.waitLimit) {
      process->stop(settings.terminateGrace);
      return Status::outputFailed(kTimeoutMessage);
    }
    ended = process->waitFor(settings.waitStep, cancelled);
  }
  job.step();
  // The converter's exit status says little (it also fails for a missing
  // picture); what it wrote decides.
  switch (checkPdfFile(output->temporaryPath())) {
    case PdfFileCheck::Whole: break;
    case PdfFileCheck::Missing: return Status::outputFailed("The PDF converter did not write " + pdf.pdfPath + ".");
    case PdfFileCheck::Broken:
      return Status::outputFailed("The PDF converter did not write a valid PDF file for " + pdf.pdfPath + ".");
  }
  if (knownMode) ::chmod(output->temporaryPath().c_str(), created.st_mode & 07777);
  // The last moment a cancel can keep the previous PDF.
  if (job.cancelled()) return Status::cancel();
  if (const auto failure = output->commit()) {
    return Status::outputFailed(pdf.pdfPath + " could not be written: " + *failure + ".");
  }
  return Status::success();
}

}  // namespace corvanta
