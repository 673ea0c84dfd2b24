// The canvas pool and MathGL's process-wide settings behind the renderer.
#include "chart/chart_internal.h"
#include "chart/chart_renderer.h"
#include "chart/mathgl.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
#pragma GCC diagnostic ignored "-Wshadow"
#include <mgl2/thread.h>
#pragma GCC diagnostic pop

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <atomic>
#include <mutex>

// The renderer's calls of MathGL's thread setting pass through here (the
// chart library is linked into this program, so its calls bind to this
// definition before MathGL's own) and are counted.
std::atomic<int> threadCountSettings{0};

extern "C" void mgl_set_num_thr(int count) {
  ++threadCountSettings;
  using Setting = void (*)(int);
  static const auto mathgl = reinterpret_cast<Setting>(::dlsym(RTLD_NEXT, "mgl_set_num_thr"));
  if (mathgl != nullptr) mathgl(count);
}

namespace corvanta {
namespace {

ChartSpec smallSeriesChart() {
  ChartSpec chart;
  chart.mainTitle = "Series";
  chart.series = {{"S", {1, 2, 3}, {3, 1, 2}, Bgra::rgb(255, 0, 0), MarkerShape::DotSolid, {LineDash::Solid, 1},
                   SeriesMethod::PointsPlusLine}};
  return chart;
}

// MathGL's thread count is one global of the process, and charts are drawn
// on several threads: it is set once for the process, not by every drawing.
TEST(MathglSettings, ThreadCountIsSetOnceForTheProcessNotByEveryDrawing) {
  for (int chart = 0; chart < 3; ++chart) {
    ASSERT_TRUE(renderChart(smallSeriesChart(), 200 + 50 * chart, 150));
  }
  EXPECT_EQ(threadCountSettings.load(), 1);
  const std::lock_guard<std::mutex> lock(chart_detail::mathglLock());
  EXPECT_EQ(mglNumThr, 1);
}

// Setting the count once before the first canvas is enough only because
// MathGL keeps it when a canvas is made or resized. (A build of MathGL
// without its own threads puts it back to 1 when a drawing finishes, the
// value the renderer sets.)
TEST(MathglSettings, ACanvasMadeOrResizedKeepsTheThreadCount) {
  const std::lock_guard<std::mutex> lock(chart_detail::mathglLock());
  const int before = mglNumThr;
  mglNumThr = 5;
  int afterMaking = 0;
  int afterResizing = 0;
  {
    mglGraph canvas(0, 120, 90);
    afterMaking = mglNumThr;
    canvas.SetSize(60, 40);
    canvas.Clf(0.0, 0.0, 0.0, 0.0);
    afterResizing = mglNumThr;
  }
  mglNumThr = before;
  EXPECT_EQ(afterMaking, 5);
  EXPECT_EQ(afterResizing, 5);
}

// The pool holds one canvas: every chart gets the same one, at its size.
TEST(CanvasPool, LendsItsOneCanvasAtTheSizeAskedFor) {
  const std::lock_guard<std::mutex> lock(chart_detail::mathglLock());
  chart_detail::CanvasPool& pool = chart_detail::CanvasPool::instance();
  EXPECT_EQ(&pool, &chart_detail::CanvasPool::instance());
  mglGraph& first = pool.freshCanvas(320, 200);
  EXPECT_EQ(first.GetWidth(), 320);
  EXPECT_EQ(first.GetHeight(), 200);
  mglGraph& second = pool.freshCanvas(90, 400);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.GetWidth(), 90);
  EXPECT_EQ(second.GetHeight(), 400);
}

}  // namespace
}  // namespace corvanta
