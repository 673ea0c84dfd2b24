#include "common/named_files.h"

#include <filesystem>
#include <system_error>

#include "common/text_helpers.h"

namespace corvanta {

namespace fs = std::filesystem;

std::optional<std::string> findSurveyMapImage(const std::string& image, const std::string& surveyPath) {
  if (image.empty()) return std::nullopt;
  std::error_code error;
  const fs::path folder = fs::path(surveyPath).parent_path();
  const fs::path stored = fs::path(image).is_absolute() ? fs::path(image) : folder / image;
  for (const fs::path& candidate : {stored, folder / fileNamePart(image)}) {
    if (fs::is_regular_file(candidate, error)) return candidate.string();
  }
  return std::nullopt;
}

std::string fileBesideReport(const std::string& reportPath, const std::string& name) {
  if (name.empty() || reportPath.empty()) return name;
  const fs::path file(name);
  if (file.is_absolute()) return name;
  return (fs::path(reportPath).parent_path() / file).string();
}

std::string nameFromReport(const std::string& reportPath, const std::string& file) {
  std::error_code error;
  const fs::path absoluteFile = fs::absolute(file, error).lexically_normal();
  if (error) return file;
  const fs::path folder = fs::absolute(reportPath, error).parent_path();
  if (error) return absoluteFile.string();
  const fs::path relative = absoluteFile.lexically_relative(folder);
  return relative.empty() ? absoluteFile.string() : relative.string();
}

}  // namespace corvanta
