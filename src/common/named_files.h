#pragma once

#include <optional>
#include <string>

namespace corvanta {

// Where the files that a survey or a report names are on this machine. One
// rule each, for every program that opens or writes those names.

// The map image a survey names (its MapCalibration Image) on this machine:
// an absolute name as it stands, a relative one from the folder of the
// survey file `surveyPath`, else the image's bare name in that folder
// (surveys made on Windows keep "C:\..." names, and a survey copied with its
// map keeps them side by side). Nothing when the survey names no image or
// none of these is a regular file.
std::optional<std::string> findSurveyMapImage(const std::string& image, const std::string& surveyPath);

// A file a report names (its survey file, its survey map image, the
// picture of a title page or an image item) as it is opened: a relative
// name is taken from the folder of the report file `reportPath`, not from
// the working folder; an absolute name stays as it is, and so does any name
// when `reportPath` is empty (a report not saved yet).
std::string fileBesideReport(const std::string& reportPath, const std::string& name);

// How a report at `reportPath` names `file` when it is written: relative to
// the report's folder, so that a report moved together with its survey
// still finds it; the absolute name when no relative one exists (another
// root), and `file` unchanged when the working folder cannot be known.
// fileBesideReport() of the result finds `file` again.
std::string nameFromReport(const std::string& reportPath, const std::string& file);

}  // namespace corvanta
