// Throughput of saving and loading a large survey file, against the floor
// that no line-based reader can beat: reading the same file in blocks and
// counting its lines. After the benchmarks a summary gives the figures that
// matter for the survey program: MB/s of save, load and line scan, how far
// the load is from the line scan, and how much memory one loaded survey
// takes (measured in a process that does nothing but load it).
//
// Every Google Benchmark flag works as usual; the summary follows the
// console output (on stderr when --benchmark_format is json or csv).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_stream.h"
#include "common/survey.h"
#include "common/survey_file.h"
#include "synthetic_survey.h"

extern char** environ;

namespace {

using corvanta::DataPoint;
using corvanta::Survey;
using corvanta::SurveyFlavour;

constexpr SurveyFlavour kFlavour = SurveyFlavour::SurveyProgram;
constexpr std::size_t kScanBlockSize = 64 * 1024;
constexpr double kMiB = 1024.0 * 1024.0;
// Reading should stay within this factor of the line scan.
constexpr double kReadToScanGoal = 10.0;
// Run by the benchmark itself in a child process: load the file, report memory.
constexpr std::string_view kMeasureLoadOption = "--measure-load-of=";

// --- shared state of the benchmarks -------------------------------------

struct Fixture {
  Survey survey;
  std::filesystem::path folder;
  std::string readPath;    // the file the read cases load
  std::string writePath;   // the file the save case replaces, again and again
  std::string fileText;    // the file's bytes, for the in-memory cases
  std::int64_t fileBytes = 0;
  std::size_t lineCount = 0;
};

Fixture* fixture = nullptr;

// --- the measured operations ----------------------------------------------

// Lines of a file, counted the cheapest way: 64 KiB read(2) calls and memchr.
// Returns nothing when the file cannot be read.
std::optional<std::size_t> countLines(const std::string& path, char* block) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::size_t lines = 0;
  for (;;) {
    const ssize_t count = ::read(fd, block, kScanBlockSize);
    if (count < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) break;
    const char* at = block;
    const char* const end = block + count;
    while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))) != nullptr) {
      ++lines;
      ++at;
    }
  }
  ::close(fd);
  return lines;
}

// Minor page faults of this process so far: memory touched for the first
// time. A load's own share shows how much of its time goes to the kernel
// handing out fresh pages rather than to parsing.
long minorFaults() {
  rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// --- benchmark cases ------------------------------------------------------

void BM_SaveSurveyFile(benchmark::State& state) {
  for (auto _ : state) {
    if (const auto error = corvanta::saveSurveyFile(fixture->survey, fixture->writePath, kFlavour)) {
      state.SkipWithError(error->c_str());
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * fixture->fileBytes);
}

// The same text produced into memory: the formatting cost alone, without
// the file system and the fsync of an atomic save.
void BM_WriteSurveyToString(benchmark::State& state) {
  for (auto _ : state) {
    corvanta::StringByteSink sink;
    corvanta::writeSurvey(fixture->survey, sink, kFlavour);
    benchmark::DoNotOptimize(sink.text().data());
    if (static_cast<std::int64_t>(sink.text().size()) != fixture->fileBytes) {
      state.SkipWithError("the written text differs in size from the saved file");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * fixture->fileBytes);
}

// Times `load`, counting the page faults of each load. Freeing the loaded
// survey is not part of a load and happens outside the timed region.
template <typename Load>
void timeLoads(benchmark::State& state, Load load) {
  long faults = 0;
  for (auto _ : state) {
    const long faultsBefore = minorFaults();
    auto result = std::make_unique<corvanta::SurveyReadResult>(load());
    faults += minorFaults() - faultsBefore;
    if (!result->ok()) {
      state.SkipWithError(result->error().message.c_str());
      break;
    }
    benchmark::DoNotOptimize(result->value().survey.points.data());
    state.PauseTiming();
    result.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * fixture->fileBytes);
  state.counters["page_faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_ReadSurveyFile(benchmark::State& state) {
  timeLoads(state, [] { return corvanta::readSurveyFile(fixture->readPath, kFlavour); });
}

// The parser alone, fed from memory instead of the file.
void BM_ReadSurveyFromMemory(benchmark::State& state) {
  timeLoads(state, [] {
    corvanta::MemoryByteSource source(fixture->fileText);
    return corvanta::readSurvey(source, kFlavour);
  });
}

// The floor: the same file read in 64 KiB blocks, its lines counted.
void BM_LineScanFile(benchmark::State& state) {
  const auto block = std::make_unique<char[]>(kScanBlockSize);
  for (auto _ : state) {
    const auto lines = countLines(fixture->readPath, block.get());
    if (lines != fixture->lineCount) {
      state.SkipWithError("the line scan did not count the file's lines");
      break;
    }
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(state.iterations() * fixture->fileBytes);
}

// Wall-clock time: a save waits for the disk, which CPU time does not see.
BENCHMARK(BM_SaveSurveyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteSurveyToString)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSurveyFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadSurveyFromMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LineScanFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- collecting the figures for the summary -------------------------------

// Passes everything on to the reporter chosen by the flags and keeps the
// bytes-per-second figures that it printed.
class RateCollector final : public benchmark::BenchmarkReporter {
 public:
  explicit RateCollector(benchmark::BenchmarkReporter& display) : display_(display) {}

  bool ReportContext(const Context& context) override { return display_.ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto counter = run.counters.find("bytes_per_second");
      if (counter == run.counters.end()) continue;
      Rates& rates = rates_[run.run_name.function_name];
      if (run.run_type == Run::RT_Iteration) {
        rates.perRepetition.push_back(counter->second.value);
      } else if (run.aggregate_name == "median") {
        rates.median = counter->second.value;
      }
    }
    display_.ReportRuns(runs);
  }

  void Finalize() override { display_.Finalize(); }

  // Median over the repetitions of a case, in bytes per second; nothing when
  // the case did not run.
  std::optional<double> bytesPerSecond(const std::string& name) const {
    const auto found = rates_.find(name);
    if (found == rates_.end()) return std::nullopt;
    std::vector<double> values = found->second.perRepetition;
    if (values.empty()) return found->second.median;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
  }

 private:
  struct Rates {
    std::vector<double> perRepetition;
    std::optional<double> median;   // aggregate, when only aggregates are reported
  };
  benchmark::BenchmarkReporter& display_;
  std::map<std::string, Rates> rates_;
};

// --- memory of one load ---------------------------------------------------

// A "Vm...:" figure of /proc/self/status, in KiB; -1 when absent.
long statusKiB(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

// Heap bytes that the loaded survey's containers hold (by capacity, without
// the allocator's own overhead), so the resident growth can be attributed.
struct SurveyHeapAccount {
  std::size_t pointArray = 0;
  std::size_t readingArrays = 0;
  std::size_t readingsUsed = 0;        // readings held
  std::size_t readingsReserved = 0;    // readings the arrays have room for
  std::size_t sweeps = 0;
  std::size_t dataPoints = 0;
};

SurveyHeapAccount accountHeap(const Survey& survey) {
  SurveyHeapAccount account;
  account.pointArray = survey.points.capacity() * sizeof(DataPoint);
  for (const DataPoint& point : survey.points) {
    if (point.isData()) ++account.dataPoints;
    account.readingArrays += point.readings.capacity() * sizeof(corvanta::ApReading);
    account.readingsUsed += point.readings.size();
    account.readingsReserved += point.readings.capacity();
    for (const auto* sweep : {point.sweep24.get(), point.sweep5.get()}) {
      if (sweep) account.sweeps += sizeof(corvanta::SpectrumSweep) + sweep->amplitudesDbm.capacity();
    }
  }
  return account;
}

// The child's side: load the file once in this fresh process and print what
// it cost as "key=value" lines.
int measureLoad(const std::string& path) {
  const long before = statusKiB("VmRSS");
  const long faultsBefore = minorFaults();
  const auto started = std::chrono::steady_clock::now();
  auto result = corvanta::readSurveyFile(path, kFlavour);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!result.ok()) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), result.error().message.c_str());
    return 1;
  }
  const long faults = minorFaults() - faultsBefore;
  const long after = statusKiB("VmRSS");
  const long peak = statusKiB("VmHWM");
  const SurveyHeapAccount account = accountHeap(result.value().survey);
  std::printf("rss_before_kib=%ld\nrss_after_kib=%ld\nhwm_kib=%ld\nload_seconds=%.6f\n", before, after, peak, seconds);
  std::printf("points_bytes=%zu\nreadings_bytes=%zu\nreadings_used=%zu\nreadings_reserved=%zu\n", account.pointArray,
              account.readingArrays, account.readingsUsed, account.readingsReserved);
  std::printf("sweeps_bytes=%zu\ndata_points=%zu\npage_faults=%ld\n", account.sweeps, account.dataPoints, faults);
  return 0;
}

// Runs this program again to load `path` in a fresh process, so that
// neither the generated survey nor the allocator's state after the
// benchmarks hides or inflates the growth.
std::map<std::string, double> measureLoadInFreshProcess(const std::string& path, std::string& error) {
  std::map<std::string, double> figures;
  // /proc/self/exe rather than its target: a rebuild may have replaced the
  // file since this process started.
  char self[] = "/proc/self/exe";
  char name[] = "survey_file_bench";

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return figures;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  std::string option = std::string(kMeasureLoadOption) + path;
  char* const arguments[] = {name, option.data(), nullptr};
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, self, &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    error = std::strerror(spawned);
    return figures;
  }

  std::string output;
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(pipeFds[0], chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    output.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = "the measuring process failed";
    return figures;
  }
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) figures[line.substr(0, equals)] = std::strtod(line.c_str() + equals + 1, nullptr);
  }
  return figures;
}

// --- set-up ----------------------------------------------------------------

// Builds the survey, saves it, checks that it loads back unchanged and
// counts its lines. Returns an error message, or nothing.
std::optional<std::string> prepare(Fixture& f, std::ostream& out) {
  const auto started = std::chrono::steady_clock::now();
  f.survey = corvanta::bench::makeSyntheticSurvey();
  const double generated = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  std::string folderTemplate = (std::filesystem::temp_directory_path() / "corvanta-survey-bench-XXXXXX").string();
  if (::mkdtemp(folderTemplate.data()) == nullptr) return std::string("cannot create a temporary folder: ") + std::strerror(errno);
  f.folder = folderTemplate;
  f.readPath = (f.folder / "survey.cvs").string();
  f.writePath = (f.folder / "saved.cvs").string();

  if (auto error = corvanta::saveSurveyFile(f.survey, f.readPath, kFlavour)) return "cannot save the survey: " + *error;
  {
    std::ifstream in(f.readPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    f.fileText = std::move(text).str();
  }
  f.fileBytes = static_cast<std::int64_t>(f.fileText.size());
  f.lineCount = static_cast<std::size_t>(std::count(f.fileText.begin(), f.fileText.end(), '\n'));

  auto loaded = corvanta::readSurveyFile(f.readPath, kFlavour);
  if (!loaded.ok()) return "the saved survey does not load: " + loaded.error().message;
  const Survey& back = loaded.value().survey;
  if (back.accessPoints != f.survey.accessPoints) return std::string("the access-point table changed in a save and load");
  if (back.points != f.survey.points) {
    std::size_t index = 0;
    while (index < back.points.size() && index < f.survey.points.size() && back.points[index] == f.survey.points[index]) ++index;
    return "the data points changed in a save and load, first at index " + std::to_string(index);
  }

  std::size_t segments = 0, readings = 0, sweeps24 = 0, sweeps5 = 0;
  for (const DataPoint& point : f.survey.points) {
    if (!point.isData()) ++segments;
    readings += point.readings.size();
    if (point.sweep24) ++sweeps24;
    if (point.sweep5) ++sweeps5;
  }
  char line[320];
  std::snprintf(line, sizeof line,
                "Synthetic survey: %d data points in %zu segments, %zu access points, %zu readings, "
                "%zu 2.4 GHz and %zu 5 GHz sweeps (built in %.2f s)\n"
                "Survey file: %.2f MiB, %zu lines, in %s\n",
                f.survey.nextPointId, segments, f.survey.accessPoints.size(), readings, sweeps24, sweeps5, generated,
                static_cast<double>(f.fileBytes) / kMiB, f.lineCount, f.folder.c_str());
  out << line << std::flush;
  return std::nullopt;
}

// --- summary ---------------------------------------------------------------

std::string mibPerSecond(const std::optional<double>& bytesPerSecond) {
  if (!bytesPerSecond) return "not run";
  char text[48];
  std::snprintf(text, sizeof text, "%.1f MiB/s", *bytesPerSecond / kMiB);
  return text;
}

void printSummary(const Fixture& f, const RateCollector& rates, std::ostream& out) {
  const auto save = rates.bytesPerSecond("BM_SaveSurveyFile");
  const auto format = rates.bytesPerSecond("BM_WriteSurveyToString");
  const auto read = rates.bytesPerSecond("BM_ReadSurveyFile");
  const auto parse = rates.bytesPerSecond("BM_ReadSurveyFromMemory");
  const auto scan = rates.bytesPerSecond("BM_LineScanFile");

  char line[400];
  out << "\nSummary\n";
  std::snprintf(line, sizeof line, "  file size            %.2f MiB (%lld bytes, %zu lines)\n",
                static_cast<double>(f.fileBytes) / kMiB, static_cast<long long>(f.fileBytes), f.lineCount);
  out << line;
  out << "  write                " << mibPerSecond(save) << "  (saveSurveyFile: atomic, with fsync)\n";
  out << "    text only          " << mibPerSecond(format) << "  (writeSurvey into memory)\n";
  out << "  read                 " << mibPerSecond(read) << "  (readSurveyFile)\n";
  out << "    parse only         " << mibPerSecond(parse) << "  (readSurvey from memory)\n";
  out << "  line scan            " << mibPerSecond(scan) << "  (64 KiB read(2) + memchr)\n";
  if (read && scan && *read > 0) {
    const double ratio = *scan / *read;
    std::snprintf(line, sizeof line, "  line scan / read     %.1fx  (goal: at most %.0fx: %s)\n", ratio, kReadToScanGoal,
                  ratio <= kReadToScanGoal ? "met" : "NOT met");
    out << line;
  } else {
    out << "  line scan / read     not available (both cases must run)\n";
  }

  std::string error;
  const auto memory = measureLoadInFreshProcess(f.readPath, error);
  if (memory.empty()) {
    out << "  load memory          not measured: " << error << "\n";
    return;
  }
  const auto figure = [&](const char* key) {
    const auto found = memory.find(key);
    return found == memory.end() ? 0.0 : found->second;
  };
  const double growthMiB = (figure("rss_after_kib") - figure("rss_before_kib")) / 1024.0;
  const double fileMiB = static_cast<double>(f.fileBytes) / kMiB;
  const double dataPoints = std::max(1.0, figure("data_points"));
  std::snprintf(line, sizeof line,
                "  load memory          RSS +%.1f MiB across one load in a fresh process (%.1fx the file, %.0f bytes"
                " per data point)\n",
                growthMiB, growthMiB / fileMiB, growthMiB * kMiB / dataPoints);
  out << line;
  std::snprintf(line, sizeof line,
                "  peak RSS             %.1f MiB (VmHWM of that process; %.1f MiB before the load, %.1f MiB after;"
                " %.0f page faults, load took %.0f ms)\n",
                figure("hwm_kib") / 1024.0, figure("rss_before_kib") / 1024.0, figure("rss_after_kib") / 1024.0,
                figure("page_faults"), figure("load_seconds") * 1000.0);
  out << line;
  std::snprintf(line, sizeof line,
                "  held by the survey   point array %.1f MiB, reading arrays %.1f MiB (room for %.0f readings, %.0f"
                " held), sweeps %.1f MiB\n",
                figure("points_bytes") / kMiB, figure("readings_bytes") / kMiB, figure("readings_reserved"),
                figure("readings_used"), figure("sweeps_bytes") / kMiB);
  out << line;
  std::snprintf(line, sizeof line, "  bench process        peak RSS %.1f MiB (survey generation and all cases)\n",
                static_cast<double>(statusKiB("VmHWM")) / 1024.0);
  out << line;
}

bool listsTestsOnly(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!argument.starts_with("--benchmark_list_tests")) continue;
    const std::string_view value = argument.substr(std::strlen("--benchmark_list_tests"));
    return value.empty() || value == "=true" || value == "=1" || value == "=yes";
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string_view(argv[1]).starts_with(kMeasureLoadOption)) {
    return measureLoad(std::string(std::string_view(argv[1]).substr(kMeasureLoadOption.size())));
  }

  const bool listOnly = listsTestsOnly(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (listOnly) {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
  }

  benchmark::BenchmarkReporter* display = benchmark::CreateDefaultDisplayReporter();
  // Machine-readable output stays clean: the human-readable lines go to stderr.
  std::ostream& out = dynamic_cast<benchmark::ConsoleReporter*>(display) != nullptr ? std::cout : std::cerr;

  Fixture f;
  fixture = &f;
  int status = 0;
  if (const auto error = prepare(f, out)) {
    std::cerr << "survey_file_bench: " << *error << "\n";
    status = 1;
  } else {
    RateCollector collector(*display);
    benchmark::RunSpecifiedBenchmarks(&collector);
    printSummary(f, collector, out);
  }
  benchmark::Shutdown();
  std::error_code ignored;
  if (!f.folder.empty()) std::filesystem::remove_all(f.folder, ignored);
  fixture = nullptr;
  return status;
}
