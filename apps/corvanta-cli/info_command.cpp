// corvanta-cli info FILE.cvs [--json]: what a survey file holds.
#include <cstdio>
#include <nlohmann/json.hpp>

#include "commands.h"
#include "common/georeference.h"
#include "common/number_text.h"
#include "common/survey_file.h"
#include "common/survey_summary.h"
#include "geo_text.h"

namespace corvanta::cli {
namespace {

// Values bound to the info command's positional file and --json flag.
struct InfoOptions {
  std::string path;
  bool json = false;
};

// A stored value that marks "not known" shows as null.
nlohmann::ordered_json unlessUnset(std::int32_t value, std::int32_t unset) {
  // widthMm and heightMm use -1 for "not known" and the corner coordinates use kUnsetCoordinate,
  // so each caller passes its own marker.
  return value == unset ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(value);
}

// The map calibration as the survey holds it: lengths in millimetres, the
// map's size and upper left corner null until the map picture was placed.
nlohmann::ordered_json calibrationJson(const MapCalibration& calibration) {
  nlohmann::ordered_json out;
  out["image"] = calibration.image;
  out["scaleMmPerPixel"] = calibration.scaleMmPerPixel;
  out["scaleDistanceMm"] = calibration.scaleDistanceMm;
  out["scalePixels"] = calibration.scalePixels;
  out["widthMm"] = unlessUnset(calibration.widthMm, -1);
  out["heightMm"] = unlessUnset(calibration.heightMm, -1);
  out["xUpperLeft"] = unlessUnset(calibration.xUpperLeft, kUnsetCoordinate);
  out["yUpperLeft"] = unlessUnset(calibration.yUpperLeft, kUnsetCoordinate);
  return out;
}

// Writes one JSON object whose keys keep this order, since it is an ordered_json. The counts come
// from the summary or straight from the survey's lists.
void printJson(const LoadedSurvey& loaded, const SurveySummary& summary) {
  const Survey& survey = loaded.survey;
  nlohmann::ordered_json out;
  out["formatVersion"] = loaded.formatVersion;
  // True when the loaded survey carries a truncation, the same one that warnAboutSurveyFile
  // reports.
  out["truncated"] = loaded.truncation.has_value();
  out["name"] = survey.properties.name;
  out["dataPoints"] = summary.dataPoints;
  out["segmentEnds"] = summary.segmentEnds;
  out["accessPoints"] = survey.accessPoints.size();
  out["referencePoints"] = survey.referencePoints.size();
  out["apLocations"] = survey.apLocations.size();
  out["readings"] = summary.readings;
  out["sweeps24"] = summary.sweeps24;
  out["sweeps5"] = summary.sweeps5;
  out["image"] = survey.calibration.image;
  out["scale"] = survey.calibration.scaleMmPerPixel;
  // With no extent in the summary the key is still present, set to null.
  if (summary.extentMm) {
    out["extent"] = {{"xMin", summary.extentMm->xMin},
                     {"xMax", summary.extentMm->xMax},
                     {"yMin", summary.extentMm->yMin},
                     {"yMax", summary.extentMm->yMax}};
  } else {
    out["extent"] = nullptr;
  }
  // The geo-reference appears only when geoReferenceOf finds one in the calibration; otherwise the
  // key is null.
  const GeoReference reference = geoReferenceOf(survey.calibration);
  if (reference.exists()) {
    out["geoReference"] = {{"x", reference.gpsWorldX},
                           {"y", reference.gpsWorldY},
                           {"latitude", reference.gpsLatitude},
                           {"longitude", reference.gpsLongitude}};
  } else {
    out["geoReference"] = nullptr;
  }
  out["calibration"] = calibrationJson(survey.calibration);
  // Texts of old files need not be UTF-8; they are shown, not refused.
  std::printf("%s\n", out.dump(2, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
}

// Writes the same facts as printJson, plus the date and Wi-Fi point count, as aligned label lines.
// The scale is shown with six decimals.
void printText(const LoadedSurvey& loaded, const SurveySummary& summary) {
  const Survey& survey = loaded.survey;
  std::printf("Format version:    %d\n", loaded.formatVersion);
  std::printf("Name:              %s\n", survey.properties.name.c_str());
  std::printf("Date and time:     %s %s\n", survey.properties.date.c_str(), survey.properties.time.c_str());
  std::printf("Map image:         %s\n", survey.calibration.image.c_str());
  std::printf("Scale:             %s mm per pixel\n", formatFixed(survey.calibration.scaleMmPerPixel, 6).c_str());
  std::printf("Data points:       %zu (%zu with Wi-Fi values)\n", summary.dataPoints, summary.wifiPoints);
  std::printf("Segments:          %zu\n", summary.segmentEnds);
  std::printf("Access points:     %zu\n", survey.accessPoints.size());
  std::printf("Reference points:  %zu\n", survey.referencePoints.size());
  std::printf("AP locations:      %zu\n", survey.apLocations.size());
  std::printf("Readings:          %zu\n", summary.readings);
  std::printf("Sweeps:            %zu at 2.4 GHz, %zu at 5 GHz\n", summary.sweeps24, summary.sweeps5);
  if (summary.extentMm) {
    const auto& extent = *summary.extentMm;
    std::printf("Extent (mm):       x %d to %d, y %d to %d\n", extent.xMin, extent.xMax, extent.yMin, extent.yMax);
  } else {
    std::printf("Extent (mm):       none\n");
  }
  const MapCalibration& calibration = survey.calibration;
  std::printf("Geo-reference:     %s\n", geoReferenceText(geoReferenceOf(calibration)).c_str());
  // A positive scalePixels means the scale was measured over a segment of the map.
  if (calibration.scalePixels > 0) {
    std::printf("Scale set from:    %s mm over %d pixels\n", formatFixed(calibration.scaleDistanceMm, 6).c_str(),
                calibration.scalePixels);
  } else {
    std::printf("Scale set from:    no measured segment\n");
  }
  // Either length left at -1 makes the whole map size unknown.
  if (calibration.widthMm == -1 || calibration.heightMm == -1) {
    std::printf("Map size (mm):     not known until the map picture is read\n");
  } else {
    std::printf("Map size (mm):     %d x %d\n", calibration.widthMm, calibration.heightMm);
  }
  // Either corner coordinate left at kUnsetCoordinate means the map has not been placed.
  if (calibration.xUpperLeft == kUnsetCoordinate || calibration.yUpperLeft == kUnsetCoordinate) {
    std::printf("Map upper left:    not placed (centred on the origin when shown)\n");
  } else {
    std::printf("Map upper left:    x %d mm, y %d mm\n", calibration.xUpperLeft, calibration.yUpperLeft);
  }
}

}  // namespace

Action addInfoCommand(CLI::App& app) {
  auto options = std::make_shared<InfoOptions>();
  CLI::App* command = app.add_subcommand("info", "Read a survey file and print what it holds");
  command->add_option("file", options->path, "Survey file (.cvs)")->required();
  command->add_flag("--json", options->json, "Print one JSON object");
  // The file is read in the survey program's flavour, whereas heatmap reads it in the report
  // program's flavour.
  return [options]() {
    const SurveyReadResult result = readSurveyFile(options->path, SurveyFlavour::SurveyProgram);
    // A failed read prints readFailure's message and returns its status, and nothing else is
    // printed.
    if (!result) return finishWith(readFailure(result.error(), options->path));
    warnAboutSurveyFile(options->path, result.value().truncation);
    // The summary is computed once and shared by whichever of the two outputs --json chooses.
    const SurveySummary summary = summarize(result.value().survey);
    if (options->json) {
      printJson(result.value(), summary);
    } else {
      printText(result.value(), summary);
    }
    return kExitOk;
  };
}

}  // namespace corvanta::cli
