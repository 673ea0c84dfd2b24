// Drives both survey file readers and the sweep decoders with arbitrary
// bytes. Beyond "no crash, no hang, bounded memory" it checks one property:
// a survey that loads writes a file that loads again, and saving and loading
// twice more gives back the same bytes (the marker order is reversed by each
// save and load, so the bytes repeat every second cycle).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/survey_file.h"
#include "common/survey_text_codec.h"

namespace {

using namespace corvanta;

std::string writeAndReadBack(Survey& survey, SurveyFlavour flavour, Survey& loaded) {
  StringByteSink sink;
  writeSurvey(survey, sink, flavour);
  std::string text = sink.take();
  MemoryByteSource source(text);
  SurveyReadResult result = readSurvey(source, flavour);
  if (!result.ok()) {
    std::fprintf(stderr, "written survey was refused: %s\n%s\n", result.error().message.c_str(), text.c_str());
    std::abort();
  }
  loaded = std::move(result).value().survey;
  return text;
}

void checkRoundTrip(std::string_view data, SurveyFlavour flavour) {
  MemoryByteSource source(data);
  SurveyReadResult result = readSurvey(source, flavour);
  if (!result.ok()) return;
  Survey first = std::move(result).value().survey;
  // A marker may name access point 555555, and the table then holds that
  // many entries: valid, but three more saves and loads of it take longer
  // than the fuzzer's time limit for one input. The read above is what
  // such inputs test.
  constexpr std::size_t kLargestRoundTrip = 20000;
  if (first.accessPoints.size() > kLargestRoundTrip || first.points.size() > kLargestRoundTrip) return;
  Survey second, third, fourth;
  const std::string firstText = writeAndReadBack(first, flavour, second);
  writeAndReadBack(second, flavour, third);
  const std::string thirdText = writeAndReadBack(third, flavour, fourth);
  if (firstText != thirdText) {
    std::fprintf(stderr, "save and load changed the survey:\n%s\n----\n%s\n", firstText.c_str(), thirdText.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkRoundTrip(text, SurveyFlavour::SurveyProgram);
  checkRoundTrip(text, SurveyFlavour::ReportProgram);
  SurveyTextCodec::decodeSweep(text, kSweepBins24);
  SurveyTextCodec::decodeSweep(text, kSweepBins5);
  SurveyTextCodec::decodeOldSweep(text, kSweepBins24);
  return 0;
}
