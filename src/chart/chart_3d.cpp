#include "chart/chart_internal.h"

namespace corvanta::chart_detail {

Result<RenderedChart, std::string> renderChart3d(const ChartSpec&, int, int) {
  return std::string("3D charts are not supported yet");
}

}  // namespace corvanta::chart_detail
