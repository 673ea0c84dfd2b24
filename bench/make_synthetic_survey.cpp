// Writes a generated survey file, for trying the tools on a survey of any
// size: make_synthetic_survey OUT.cvs [DATA_POINTS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/survey_file.h"
#include "synthetic_survey.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: make_synthetic_survey OUT.cvs [DATA_POINTS]\n");
    return 2;
  }
  corvanta::bench::SyntheticSurveyShape shape;
  if (argc == 3) {
    char* end = nullptr;
    const unsigned long points = std::strtoul(argv[2], &end, 10);
    if (*end != '\0' || points == 0) {
      std::fprintf(stderr, "make_synthetic_survey: DATA_POINTS must be a positive number\n");
      return 2;
    }
    shape.dataPoints = points;
  }
  corvanta::Survey survey = corvanta::bench::makeSyntheticSurvey(shape);
  if (const auto failure = corvanta::saveSurveyFile(survey, argv[1], corvanta::SurveyFlavour::SurveyProgram)) {
    std::fprintf(stderr, "make_synthetic_survey: %s: %s\n", argv[1], failure->c_str());
    return 1;
  }
  return 0;
}
