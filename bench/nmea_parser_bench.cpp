// How many NMEA sentences per second the GPS link's parser reads: one second
// of a multi-constellation receiver's output (GGA, RMC, two GSA, GPS,
// GLONASS and Galileo GSV), fed one character at a time as the serial
// reader does, with the position handlers of the link registered.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "devices/gps/nmea_parser.h"

namespace {

using namespace corvanta;

std::string sentence(const std::string& body) {
  std::uint8_t checksum = 0;
  for (const char c : body) checksum = static_cast<std::uint8_t>(checksum ^ static_cast<std::uint8_t>(c));
  return "$" + body + "*" + formatHex(checksum, 2, HexLetters::Upper) + "\r\n";
}

const std::vector<std::string> kOneSecond = {
    "GNGGA,101530.00,5230.5200,N,01323.4400,E,1,18,0.7,34.2,M,39.8,M,,",
    "GNRMC,101530.00,A,5230.5200,N,01323.4400,E,0.02,,141226,,,A",
    "GNGSA,A,3,05,12,15,18,20,25,29,,,,,,1.3,0.7,1.1",
    "GNGSA,A,3,65,71,72,73,,,,,,,,,1.3,0.7,1.1",
    "GPGSV,3,1,11,05,23,045,31,12,58,110,38,15,52,290,40,18,13,330,22",
    "GPGSV,3,2,11,20,41,071,35,25,67,201,44,29,09,300,18,31,02,150,",
    "GPGSV,3,3,11,32,30,020,29,44,31,190,33,46,28,215,30",
    "GLGSV,2,1,07,65,23,045,31,71,58,110,38,72,52,290,40,73,13,330,22",
    "GLGSV,2,2,07,74,20,100,27,80,05,250,,81,44,160,36",
    "GAGSV,2,1,05,02,33,080,34,11,61,140,41,12,19,260,25,19,40,310,37",
    "GAGSV,2,2,05,25,07,020,",
};

void BM_ParseNmeaSentences(benchmark::State& state) {
  std::string log;
  for (const std::string& body : kOneSecond) log += sentence(body);
  NmeaFixReader reader;
  std::int64_t fixes = 0;
  for (auto _ : state) {
    for (const char c : log) fixes += reader.feed(c) ? 1 : 0;
  }
  if (reader.errorCount() != 0 || fixes != 2 * static_cast<std::int64_t>(state.iterations())) {
    state.SkipWithError("the log did not read as written");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(kOneSecond.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(log.size()));
}
BENCHMARK(BM_ParseNmeaSentences);

}  // namespace

BENCHMARK_MAIN();
