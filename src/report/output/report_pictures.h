#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvanta {

// The pictures an HTML report owns: the sources of its graph figures, as
// the writer writes them (the figure's own cell, then
// `<img src="report3.png" ...>`), that name a file beside the report by its
// numbered-picture rule (makeNumberedFile with the report's picture prefix
// and ".png": the prefix, digits, ".png"). Sources with a folder part,
// other names and pictures of other items (a title page, an image item, an
// HTML text item's own markup) are never among them. In the order found,
// each once.
std::vector<std::string> ownedFigurePictures(std::string_view html, std::string_view picturePrefix);

// Whether `html` refers to `fileName` as an attribute value
// ("report3.png" in double or single quotes).
bool refersToFile(std::string_view html, std::string_view fileName);

}  // namespace corvanta
