#include "version_text.h"

#include <chrono>
#include <optional>
#include <vector>

#include "chart/chart_renderer.h"
#include "common/data_folders.h"
#include "export/googleearth/kml_tree.h"
#include "imaging/png_codec.h"
#include "report/output/pdf_converter.h"

#ifndef CORVANTA_VERSION
#error "corvanta-cli is built with CORVANTA_VERSION, the project's version"
#endif

namespace corvanta::cli {
namespace {

std::string libraryLine(const LibraryVersion& library) {
  if (library.running.empty() || library.running == library.compiled) return library.name + " " + library.compiled;
  return library.name + " " + library.running + " (built with " + library.compiled + ")";
}

std::string pdfConverterLine() {
  const std::string program = PdfConverterSettings{}.program;
  const std::string path = findPdfConverter(program);
  if (path.empty()) return program + " not found on PATH (PDF reports need it)";
  // A converter that hangs must not hold up --version for long.
  const std::optional<std::string> version = pdfConverterVersion(path, std::chrono::seconds(5));
  return program + " " + (version ? *version : std::string("of unknown version")) + " (" + path + ")";
}

}  // namespace

std::string versionText() {
  std::vector<LibraryVersion> libraries = {mathglVersion(), libxml2Version()};
  for (LibraryVersion& library : pngLibraryVersions()) libraries.push_back(std::move(library));
  std::string text = "corvanta-cli " CORVANTA_VERSION "\n";
  for (const LibraryVersion& library : libraries) text += libraryLine(library) + "\n";
  text += pdfConverterLine() + "\n";
  text += "data folder " + dataFolder() + "\n";
  return text;
}

}  // namespace corvanta::cli
