#pragma once

#include <filesystem>

// Draws one 800 x 800 picture of each 3D chart feature (the surface styles,
// skirt, projections, view angles, plane colours, white shading, scatter
// series) into `outDir` as PNG files, printing the time each took. Returns
// false when a chart could not be drawn or saved (the others are still
// written).
bool writeGallery3d(const std::filesystem::path& outDir);
