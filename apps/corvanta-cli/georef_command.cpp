// corvanta-cli georef SURVEY.cvs (--set X,Y,LAT,LON | --clear) -o OUT.cvs
//   [--units feet|metres] [--overwrite]: a copy of the survey with its
//   geo-reference set or removed, everything else as the survey program
//   saves it.
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "commands.h"
#include "console.h"
#include "common/georeference.h"
#include "common/survey_file.h"
#include "geo_text.h"
#include "output_policy.h"

namespace corvanta::cli {
namespace {

struct GeorefOptions {
  std::string input;
  std::string output;
  std::string set;
  bool clear = false;
  DisplayUnit units = DisplayUnit::Feet;
  bool overwrite = false;
  bool json = false;
};

}  // namespace

Action addGeorefCommand(CLI::App& app) {
  auto in = std::make_shared<GeorefOptions>();
  CLI::App* command = app.add_subcommand("georef", "Write a copy of a survey with its geo-reference set or removed");
  command->add_option("survey", in->input, "Survey file (.cvs) to read; it is never changed")->required();
  command->add_option("-o,--output", in->output,
                      "Survey file to write (.cvs is appended when missing); required, never the input");
  CLI::Option* setOption = command->add_option("--set", in->set,
                      "X,Y,LAT,LON: the map position X,Y in the display unit tied to latitude LAT and longitude "
                      "LON, each in decimal degrees (north and east positive, such as 33.514856,-111.961883) or "
                      "in degrees, minutes and seconds with the hemisphere (such as 33:30:53.48N,111:57:42.78W)");
  command->add_flag("--clear", in->clear, "Remove the geo-reference");
  const std::map<std::string, DisplayUnit> units{{"feet", DisplayUnit::Feet}, {"metres", DisplayUnit::Metres},
                                                 {"meters", DisplayUnit::Metres}};
  command->add_option("--units", in->units, "Unit of X and Y: feet (default) or metres")
      ->transform(CLI::CheckedTransformer(units, CLI::ignore_case));
  command->add_flag("--overwrite", in->overwrite, "Replace the output when it exists");
  addJsonFlag(*command, in->json);

  return [in, setOption]() {
    const bool set = setOption->count() > 0;
    if (set == in->clear) {
      return usageError("georef", "give either --set X,Y,LAT,LON or --clear");
    }
    if (in->output.empty()) {
      return usageError("georef", "-o is required: the survey is written as a new file, never over its input");
    }
    GeoReference reference;  // unset: --clear
    if (set) {
      const auto parsed = parseGeoReferenceText(in->set, lengthUnitOf(in->units));
      if (!parsed) return usageError("georef", "--set: " + parsed.error());
      reference = parsed.value();
    }
    const auto output = outputFileName("georef", "-o", in->output, kSurveyFileOutput);
    if (!output) return output.error();
    const std::string outputs[] = {output.value()};
    const std::string inputs[] = {in->input};
    if (const auto refused = refuseOutputs(outputs, inputs, in->overwrite)) return *refused;

    SurveyReadResult result = readSurveyFile(in->input, SurveyFlavour::SurveyProgram);
    if (!result) return finishWith(readFailure(result.error(), in->input));
    warnAboutSurveyFile(in->input, result.value().truncation);
    Survey& survey = result.value().survey;
    // The geo-reference ties world positions to the globe; those do not
    // depend on the map picture or its scale, so a survey without them
    // takes one too.
    storeGeoReference(survey.calibration, reference);
    // Written as the survey program saves: its last segment closed.
    survey.closeLastSegment();
    const OutputWrite write{output.value(),
                            [&](ByteSink& sink) { writeSurvey(survey, sink, SurveyFlavour::SurveyProgram); }};
    const int written = writeOutputs({&write, 1});
    if (written != kExitOk) return written;
    if (in->json) {
      const GeoReference stored = geoReferenceOf(survey.calibration);
      nlohmann::ordered_json geo = nullptr;
      if (stored.exists()) {
        geo = {{"x", stored.gpsWorldX},
               {"y", stored.gpsWorldY},
               {"latitude", stored.gpsLatitude},
               {"longitude", stored.gpsLongitude}};
      }
      printJsonResult({{"output", output.value()}, {"geoReference", geo}});
      return kExitOk;
    }
    std::printf("%s: geo-reference %s\n", output.value().c_str(),
                geoReferenceText(geoReferenceOf(survey.calibration)).c_str());
    return kExitOk;
  };
}

}  // namespace corvanta::cli
