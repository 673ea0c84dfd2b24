#pragma once

// Fakes shared by the report writer, generator and converter tests: items
// whose HTML is a small function, and a job's sink that records and cancels.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <span>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/job.h"
#include "report/html_writer.h"
#include "report/pdf_converter.h"
#include "report/report_generator.h"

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

// A job's sink that records what it was shown and cancels on demand: once
// `cancelAfterFractions` fractions were shown, or when `cancelWhen` says so.
// It lies in a namespace of its own: the report tests also link the shared
// support/recording_sink.h, whose class of the same name differs, and two
// classes under one name in one program would be taken for each other.
inline namespace report_tests {
class RecordingSink : public ProgressSink {
 public:
  void showText(std::string_view status) override { text = status; }
  void showFraction(double done) override { fractions.push_back(done); }
  bool cancelRequested() const override {
    return (cancelAfterFractions >= 0 && static_cast<int>(fractions.size()) >= cancelAfterFractions) ||
           (cancelWhen && cancelWhen());
  }

  // The last fraction shown; -1 when none was.
  double last() const { return fractions.empty() ? -1.0 : fractions.back(); }
  // Whether the fractions never went down.
  bool neverDecreased() const {
    for (std::size_t i = 1; i < fractions.size(); ++i) {
      if (fractions[i] < fractions[i - 1]) return false;
    }
    return true;
  }

  std::string text;
  std::vector<double> fractions;
  int cancelAfterFractions = -1;
  std::function<bool()> cancelWhen;
};
}  // namespace report_tests

// The fractions `sink` was shown are `expected` (within rounding).
inline void expectFractions(const RecordingSink& sink, const std::vector<double>& expected) {
  ASSERT_EQ(sink.fractions.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(sink.fractions[i], expected[i], 1e-9) << "fraction " << i;
  }
}

// The report of `items`, run as a job whose progress goes to `sink`.
inline ReportOutcome generateWith(std::span<ReportHtmlItem* const> items, const ReportRequest& request,
                                  ProgressSink& sink) {
  Job job(sink);
  return generateReport(items, request, job);
}

// A conversion run as a job whose progress goes to `sink`.
inline Status convertWith(PdfJob pdf, const PdfConverterSettings& settings, ProgressSink& sink,
                          const std::function<bool(const std::string&)>& retryOutput = {}) {
  Job job(sink);
  return convertHtmlToPdf(std::move(pdf), settings, job, retryOutput);
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace corvanta::testing
