#include "report/output/report_pictures.h"

#include <algorithm>

#include "common/numbered_file.h"

namespace corvanta {
namespace {

// The start of a figure's picture, as ReportHtmlWriter::writeFigure writes
// it: the inner table's centred cell, then the picture on its own line.
constexpr std::string_view kFigurePicture = "<td align=center>\r\n\t\t\t\t\t\t<img src=\"";

// An attribute value as quoteAttribute() wrote it: "&quot;" back to '"'.
std::string unquoted(std::string_view value) {
  std::string result;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.substr(i, 6) == "&quot;") {
      result += '"';
      i += 5;
    } else {
      result += value[i];
    }
  }
  return result;
}

}  // namespace

std::vector<std::string> ownedFigurePictures(std::string_view html, std::string_view picturePrefix) {
  std::vector<std::string> names;
  for (std::size_t at = html.find(kFigurePicture); at != std::string_view::npos;
       at = html.find(kFigurePicture, at)) {
    at += kFigurePicture.size();
    const std::size_t end = html.find('"', at);
    if (end == std::string_view::npos) break;
    std::string name = unquoted(html.substr(at, end - at));
    at = end;
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos) continue;
    if (!numberedFileNumber(name, picturePrefix, ".png")) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
  }
  return names;
}

bool refersToFile(std::string_view html, std::string_view fileName) {
  for (const char quote : {'"', '\''}) {
    std::string quoted(1, quote);
    quoted += fileName;
    quoted += quote;
    if (html.find(quoted) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace corvanta
