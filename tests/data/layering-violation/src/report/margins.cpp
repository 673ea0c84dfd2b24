// A margin shown and read through the locale: "1,50" under a comma locale.
// "%.2f" in a comment is no call.
#include <cstdio>
#include <cstdlib>
#include <string>

std::string shown(double inches) {
  char text[32];
  std::snprintf(text, sizeof text, "%01.2f", inches);
  return text;
}

std::string labelled(double dbm, int count) {
  char text[64];
  std::snprintf(text, sizeof text, "%d points, 100%% of them", count);
  std::snprintf(text, sizeof text,
                "%d points at %+8.3lfdBm", count, dbm);
  return text;
}

double typed(const std::string& text) { return std::strtod(text.c_str(), nullptr); }
double typedAgain(const char* text) { return atof(text); }
