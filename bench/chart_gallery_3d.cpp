// The 3D part of chart-gallery: one picture per surface style and 3D
// feature, so that the looks of 3D charts can be judged by eye.

#include "chart_gallery_3d.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chart/chart_model.h"

namespace {

using corvanta::Bgra;
using corvanta::ChartSpec;

// Signal strength in dBm over a 40 m x 25 m floor from two access points,
// with a corner outside the building left without values.
corvanta::ChartGrid signalField(int columns, int rows) {
  // Both counts must be at least 2, because each coordinate step divides by the count minus one.
  // With 41 columns the x step is 40 / 40 = 1 m, and with 26 rows the y step is 25 / 25 = 1 m.
  corvanta::ChartGrid grid;
  for (int c = 0; c < columns; ++c) grid.xs.push_back(40.0 * c / (columns - 1));
  for (int r = 0; r < rows; ++r) grid.ys.push_back(25.0 * r / (rows - 1));
  // Values are appended with x changing fastest, so the value at column c and row r sits at index
  // r * columns + c.
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const double x = grid.xs[static_cast<std::size_t>(c)];
      const double y = grid.ys[static_cast<std::size_t>(r)];
      // With the 41 x 26 grid, this corner covers x = 34..40 (7 columns) and y = 20..25 (6 rows),
      // so 42 cells get the null value.
      if (x > 33.0 && y > 19.0) {
        grid.values.push_back(corvanta::kChartNullValue);
        continue;
      }
      // Each access point loses 33 dB per tenfold distance from its position. Clamping the
      // distance to at least 1 m keeps log10 from going negative, or to minus infinity, at the
      // access point itself. At (20, 15) the first gives -30 - 33 * log10(10) = -63.
      const double first = -30.0 - 33.0 * std::log10(std::max(1.0, std::hypot(x - 10.0, y - 15.0)));
      const double second = -34.0 - 33.0 * std::log10(std::max(1.0, std::hypot(x - 29.0, y - 7.0)));
      // Keeping the larger of the two values means the stronger access point wins. At (20, 15) the
      // second gives about -69.7, so -63 is stored.
      grid.values.push_back(std::max(first, second));
    }
  }
  return grid;
}

ChartSpec surfaceChart(corvanta::SurfaceStyle style, const char* title) {
  ChartSpec description;
  description.dimension = corvanta::ChartDimension::ThreeD;
  description.grid = signalField(41, 26);
  description.mainTitle = title;
  description.subtitle = "Ground floor, 2.4 GHz, strongest access point";
  description.xAxisLabel = "X (m)";
  description.yAxisLabel = "Y (m)";
  description.zAxisLabel = "Signal (dBm)";
  // These settings give eight levels, -90, -80 … -20, and the palette below lists eight colours.
  description.contour.lowestLevel = -90.0;
  description.contour.highestLevel = -20.0;
  description.contour.interval = 10.0;
  // Blue (weak) to red (strong), as Windows colours 0x00BBGGRR.
  description.contour.paletteBgr = {0x00A00000, 0x00FF4000, 0x00FFC000, 0x0080FF40,
                                    0x0000FFC0, 0x0000C0FF, 0x000060FF, 0x000000D0};
  description.surface.style = style;
  // Only the Contoured and Pixel styles get a legend at the right. writeGallery3d moves the legend
  // to the bottom for the projection pictures.
  description.legend = style == corvanta::SurfaceStyle::Contoured || style == corvanta::SurfaceStyle::Pixel
                           ? corvanta::LegendPosition::Right
                           : corvanta::LegendPosition::Off;
  return description;
}

// A walk through the floor: three values per point, a break in the middle.
ChartSpec scatterChart(corvanta::ScatterMethod method, const char* title) {
  ChartSpec description;
  description.dimension = corvanta::ChartDimension::ThreeD;
  description.mainTitle = title;
  description.xAxisLabel = "X (m)";
  description.yAxisLabel = "Y (m)";
  description.zAxisLabel = "dBm";
  description.legend = corvanta::LegendPosition::Bottom;
  // `base` holds one of 0.0, -60.0 or -95.0. The value loop compares it exactly to pick a formula,
  // so a new subset needs a matching branch there.
  struct Subset {
    const char* label;
    Bgra colour;
    corvanta::MarkerShape marker;
    double base;
  };
  const Subset subsets[] = {{"Signal-to-Noise Ratio", Bgra::rgb(255, 0, 0), corvanta::MarkerShape::SquareSolid, 0.0},
                            {"Signal Level", Bgra::rgb(0, 0, 255), corvanta::MarkerShape::DiamondSolid, -60.0},
                            {"Noise Level", Bgra::rgb(0, 128, 0), corvanta::MarkerShape::UpTriangleSolid, -95.0}};
  for (const Subset& subset : subsets) {
    corvanta::ChartScatterSeries series;
    series.label = subset.label;
    series.colour = subset.colour;
    series.marker = subset.marker;
    series.method = method;
    // There are 40 points with t going from 0 to 1 in steps of 1/39. x runs from 2 to 38 m and y
    // swings between 3.5 and 21.5 m.
    for (int i = 0; i < 40; ++i) {
      const double t = i / 39.0;
      series.xs.push_back(2.0 + 36.0 * t);
      series.ys.push_back(12.5 + 9.0 * std::sin(t * 6.0));
      // `signal` stays between -45 and -70.
      const double signal = -45.0 - 25.0 * std::abs(std::sin(t * 4.0));
      // With base 0.0 the value is the signal plus 95 with a ripple of up to 3; at i = 0 that is
      // -45 + 95 + 0 = 50. With base -60.0 the value is the signal itself. Any other base gives
      // noise near -95 with a ripple of up to 2.
      double value = subset.base == 0.0 ? signal + 95.0 + 3.0 * std::sin(i * 1.3) : subset.base == -60.0 ? signal
                                                                                    : -95.0 + 2.0 * std::sin(i * 2.1);
      if (i == 20) value = corvanta::kChartNullValue;  // a break in the trail
      series.values.push_back(value);
    }
    description.scatter.push_back(std::move(series));
  }
  return description;
}

bool render(const ChartSpec& description, const std::filesystem::path& path) {
  // Every gallery picture is 800 x 800 pixels. renderToFile prints its own messages and returns
  // false when the chart cannot be drawn or saved.
  return renderToFile(description, 800, 800, path);
}

}  // namespace

bool writeGallery3d(const std::filesystem::path& outDir) {
  using corvanta::ProjectionPlace;
  using corvanta::ProjectionStyle;
  using corvanta::SurfaceStyle;
  // Each render result is combined with `&=`, so one failure makes the result false without
  // skipping the pictures after it.
  bool ok = true;

  ChartSpec wireframe = surfaceChart(SurfaceStyle::Wireframe, "Signal strength: wireframe");
  wireframe.surface.wireframeColour = Bgra::rgb(0, 0, 160);
  ok &= render(wireframe, outDir / "surface3d_wireframe.png");

  ChartSpec solid = surfaceChart(SurfaceStyle::Solid, "Signal strength: solid with wireframe");
  solid.surface.wireframeColour = Bgra::rgb(0, 60, 60);
  ok &= render(solid, outDir / "surface3d_solid.png");

  ok &= render(surfaceChart(SurfaceStyle::Shaded, "Signal strength: shaded"), outDir / "surface3d_shaded.png");

  ChartSpec white = surfaceChart(SurfaceStyle::Shaded, "Signal strength: white shading");
  white.surface.whiteShading = true;
  ok &= render(white, outDir / "surface3d_shaded_white.png");

  ok &= render(surfaceChart(SurfaceStyle::Contoured, "Signal strength: contoured"),
               outDir / "surface3d_contoured.png");
  ok &= render(surfaceChart(SurfaceStyle::Pixel, "Signal strength: pixel"), outDir / "surface3d_pixel.png");

  // A view angle of 60 and a height of 5 are set here so that the skirt shows from this side. The
  // shaded skirt below keeps the default view.
  ChartSpec skirt = surfaceChart(SurfaceStyle::Contoured, "Contoured with skirt");
  skirt.surface.skirt = true;
  skirt.surface.viewAngleDeg = 60;
  skirt.surface.viewHeight = 5;
  ok &= render(skirt, outDir / "surface3d_skirt.png");

  ChartSpec solidSkirt = surfaceChart(SurfaceStyle::Shaded, "Shaded with skirt");
  solidSkirt.surface.skirt = true;
  ok &= render(solidSkirt, outDir / "surface3d_shaded_skirt.png");

  struct Projection {
    ProjectionPlace place;
    ProjectionStyle style;
    const char* name;
  };
  // There are four combinations, each Top or Bottom with Lines or Surface. `name` appears in both
  // the title and the file name, for example surface3d_projection_top_lines.png.
  for (const Projection& p : {Projection{ProjectionPlace::Top, ProjectionStyle::Lines, "top_lines"},
                              Projection{ProjectionPlace::Top, ProjectionStyle::Surface, "top_surface"},
                              Projection{ProjectionPlace::Bottom, ProjectionStyle::Lines, "bottom_lines"},
                              Projection{ProjectionPlace::Bottom, ProjectionStyle::Surface, "bottom_surface"}}) {
    // The temporary std::string lives until the end of the whole statement, so the pointer from
    // c_str stays valid for the call.
    ChartSpec projected = surfaceChart(SurfaceStyle::Shaded, (std::string("Projection ") + p.name).c_str());
    projected.surface.projection = p.place;
    projected.surface.projectionStyle = p.style;
    projected.legend = corvanta::LegendPosition::Bottom;
    // These pictures override the legend that surfaceChart left Off for Shaded, and they also set
    // a view of 120 degrees at height 10.
    projected.surface.viewAngleDeg = 120;
    projected.surface.viewHeight = 10;
    ok &= render(projected, outDir / ("surface3d_projection_" + std::string(p.name) + ".png"));
  }

  struct Angle {
    int angle;
    int height;
  };
  // There are seven angle and height pairs, including a negative height. For example, Angle{90,
  // -30} writes surface3d_angle_90_height_-30.png.
  for (const Angle& a : {Angle{0, 0}, Angle{45, 10}, Angle{135, 0}, Angle{200, 20}, Angle{300, 0}, Angle{90, 50},
                         Angle{90, -30}}) {
    const std::string name = "angle " + std::to_string(a.angle) + ", height " + std::to_string(a.height);
    ChartSpec turned = surfaceChart(SurfaceStyle::Contoured, ("Contoured, " + name).c_str());
    turned.surface.viewAngleDeg = a.angle;
    turned.surface.viewHeight = a.height;
    ok &= render(turned, outDir / ("surface3d_angle_" + std::to_string(a.angle) + "_height_" +
                                   std::to_string(a.height) + ".png"));
  }

  ChartSpec planes = surfaceChart(SurfaceStyle::Shaded, "Plane colours");
  planes.surface.floorColour = Bgra::rgb(200, 220, 200);
  planes.surface.wallColour = Bgra::rgb(215, 225, 245);
  planes.surface.surfaceColour = Bgra::rgb(200, 120, 40);
  planes.graphBackground.colour = Bgra::rgb(250, 250, 235);
  ok &= render(planes, outDir / "surface3d_plane_colours.png");

  ChartSpec mono = surfaceChart(SurfaceStyle::Contoured, "Contoured, monochrome");
  mono.monochrome = true;
  ok &= render(mono, outDir / "surface3d_monochrome.png");

  ok &= render(scatterChart(corvanta::ScatterMethod::Points, "Scatter: points"), outDir / "scatter3d_points.png");
  ok &= render(scatterChart(corvanta::ScatterMethod::Line, "Scatter: line"), outDir / "scatter3d_line.png");
  ok &= render(scatterChart(corvanta::ScatterMethod::PointsPlusLine, "Scatter: points plus line"),
               outDir / "scatter3d_points_plus_line.png");

  // The grid is reset to a default-constructed one and the subtitle is cleared, so the renderer is
  // given a 3D chart with no values.
  ChartSpec empty = surfaceChart(SurfaceStyle::Contoured, "No measurements yet");
  empty.grid = {};
  empty.subtitle.clear();
  ok &= render(empty, outDir / "surface3d_empty.png");
  return ok;
}
