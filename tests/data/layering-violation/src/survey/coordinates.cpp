/*
 * Formats coordinates and a percentage through the variadic kmlFormat, and parses a scale with
 * std::stof.
 */
#include <string>

std::string kmlFormat(const char* format, ...);

std::string coordinates(double longitude, double latitude) { return kmlFormat("%f,%f", longitude, latitude); }
std::string percent(int value) { return kmlFormat("%d%%", value); }
float scale(const std::string& text) { return std::stof(text); }
