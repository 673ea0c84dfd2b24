#pragma once

#include <filesystem>

#include "chart/chart_model.h"

// Draws `description` at widthPx x heightPx into the PNG file `path` and
// prints the time it took and the plot area; false (with a message) when it
// could not be drawn or saved.
bool renderToFile(const corvanta::ChartSpec& description, int widthPx, int heightPx,
                  const std::filesystem::path& path);

// Draws one 800 x 800 picture of each 3D chart feature (the surface styles,
// skirt, projections, view angles, plane colours, white shading, scatter
// series) into `outDir` as PNG files, printing the time each took. Returns
// false when a chart could not be drawn or saved (the others are still
// written).
bool writeGallery3d(const std::filesystem::path& outDir);
