#pragma once

// Fakes shared by the report writer, generator and converter tests: items
// whose HTML is a small function, and a progress that records and cancels.

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/progress.h"
#include "report/html_writer.h"

namespace corvanta::testing {

inline ReportItemLayout itemLayout(int figNumber = 1, int pageBreak = 0, int orientation = 0,
                                   std::string caption = {}) {
  ReportItemLayout layout;
  layout.figNumber = figNumber;
  layout.pageBreak = pageBreak;
  layout.orientation = orientation;
  layout.caption = std::move(caption);
  return layout;
}

class ScriptedItem : public ReportHtmlItem {
 public:
  using Body = std::function<bool(ScriptedItem& self, ReportHtmlWriter&, ReportOutputMode, const std::string&)>;

  ScriptedItem(int kind, Body body, ReportItemLayout layout = {}, bool checked = true)
      : kind_(kind), body_(std::move(body)), layout_(std::move(layout)), checked_(checked) {}

  int kind() const override { return kind_; }
  bool checked() const override { return checked_; }
  ReportItemLayout layout() const override { return layout_; }
  bool writeHtml(ReportHtmlWriter& writer, ReportOutputMode mode, const std::string& imagePath) override {
    modes.push_back(mode);
    imagePaths.push_back(imagePath);
    return body_ ? body_(*this, writer, mode, imagePath) : false;
  }

  std::vector<ReportOutputMode> modes;
  std::vector<std::string> imagePaths;

 private:
  int kind_;
  Body body_;
  ReportItemLayout layout_;
  bool checked_;
};

// A text item that writes `html` between beginItem and endItem.
inline ScriptedItem textItem(std::string html, ReportItemLayout layout = {}, bool checked = true) {
  return ScriptedItem(
      6,
      [html](ScriptedItem& self, ReportHtmlWriter& writer, ReportOutputMode mode, const std::string&) {
        writer.beginItem(self, mode);
        writer.write(html);
        writer.endItem(self, mode);
        return true;
      },
      std::move(layout), checked);
}

// An item that writes nothing and has no content.
inline ScriptedItem emptyItem(int kind = 6, bool checked = true) {
  return ScriptedItem(kind, [](ScriptedItem&, ReportHtmlWriter&, ReportOutputMode, const std::string&) { return false; },
                      {}, checked);
}

class RecordingProgress : public Progress {
 public:
  void setText(std::string_view status) override { text = status; }
  void setRange(int count) override {
    range = count;
    steps = 0;
  }
  void step() override { ++steps; }
  bool cancelled() const override {
    return (cancelAfterSteps >= 0 && steps >= cancelAfterSteps) || (cancelWhen && cancelWhen());
  }

  std::string text;
  int range = -1;
  int steps = 0;
  int cancelAfterSteps = -1;
  std::function<bool()> cancelWhen;
};

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace corvanta::testing
