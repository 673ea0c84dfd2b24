// The helper itself may use what the rule forbids elsewhere.
#include <cstdio>
#include <cstdlib>

double reference(const char* text) { return std::strtod(text, nullptr); }
void show(double value) { std::printf("%g\n", value); }
