// Drives every reader of an access-point selection with the same arbitrary
// text: a graph's "APsToInclude" (ApFilter, a group word or keys), the check
// of corvanta-cli heatmap --aps against a survey, and the Google Earth
// export's list ("GEAPsToInclude": the effective list, the summary, the
// graph list). The survey has keys of every form a table holds: one BSSID on
// two channels, an unknown channel ("/Ch?"), upper-case letters and a bare
// BSSID.
//
// Checked beyond "no crash": the readers split the text alike; a list
// written back from its entries reads the same; the selection a graph makes
// accepts exactly the access points its group or keys name; heatmap --aps
// passes a list only when each key names an access point, and then the
// graph selects one at least; the export's effective list is empty or the
// text itself, and its graph list holds exactly the access points the list
// names.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "export/googleearth/graph_list.h"
#include "graphs/graph_keys.h"
#include "heatmap_options.h"

namespace {

using namespace corvanta;

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "%s: \"%.*s\"\n", what, static_cast<int>(text.size()), text.data());
  std::abort();
}

Survey makeSurvey() {
  Survey survey;
  survey.accessPoints = {{"00:11:22:33:44:55/Ch6", "office", 3, 1},
                         {"00:11:22:33:44:55/Ch11", "office", 3, 1},
                         {"0a:1b:2c:3d:4e:5f/Ch?", "guest", 0, 1},
                         {"AA:BB:CC:DD:EE:FF/Ch36", "Lab\t5G", 2, 1},
                         {"66:77:88:99:aa:bb", "", 99, 0}};
  // Access point 0 is associated at a data point, access point 2 at
  // another: those two are the networked ones.
  for (const std::int32_t associated : {0, 2, -1}) {
    DataPoint point;
    point.flags = kFlagWifi;
    point.associatedAp = associated;
    point.readings = {ApReading{}, ApReading{}};
    point.readings[0].apNumber = 1;
    point.readings[1].apNumber = 3;
    survey.points.push_back(point);
  }
  return survey;
}

ApGroup groupOfWord(std::string_view word) {
  if (word == "All") return ApGroup::All;
  if (word == "Associated") return ApGroup::Associated;
  if (word == "Non-Associated") return ApGroup::NonAssociated;
  if (word == "Networked") return ApGroup::Networked;
  if (word == "Non-Networked") return ApGroup::NonNetworked;
  return ApGroup::List;
}

bool namedBy(const std::vector<std::string>& entries, const std::string& key) {
  return std::any_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return accessPointKeysMatch(entry, key); });
}

void checkFilter(std::string_view text, const Survey& survey) {
  const ApFilter filter = ApFilter::parse(text);
  const std::vector<std::string>& entries = filter.entries();
  for (const std::string& entry : entries) {
    if (entry.empty() || entry.find(' ') != std::string::npos) fail("an entry is empty or holds a space", text);
  }
  if (entries != apsToIncludeEntries(text)) fail("the graph and the export split the list differently", text);
  if (filter.group() != (entries.empty() ? ApGroup::All : groupOfWord(entries.front()))) {
    fail("the group is not the one the first entry names", text);
  }
  const ApFilter again = ApFilter::parse(apsToIncludeFromSelection(entries));
  const bool loneAll = entries.size() == 1 && entries.front() == "All";
  if (again.group() != filter.group() || (!loneAll && again.entries() != entries)) {
    fail("the list written back from its entries reads differently", text);
  }
  GraphKeys keys(GraphSubType::Contour2D);
  keys.apsToInclude = std::string(text);
  if (keys.apFilter().group() != filter.group() || keys.apFilter().entries() != entries) {
    fail("the graph's keys read the list differently", text);
  }

  const ApSelection selection(filter, survey);
  const NetworkedSet networked = NetworkedSet::of(survey);
  for (std::int32_t index = -1; index <= static_cast<std::int32_t>(survey.accessPoints.size()); ++index) {
    const bool inTable = index >= 0 && index < static_cast<std::int32_t>(survey.accessPoints.size());
    for (const bool associated : {false, true}) {
      bool expected = false;
      switch (filter.group()) {
        case ApGroup::All: expected = true; break;
        case ApGroup::Associated: expected = associated; break;
        case ApGroup::NonAssociated: expected = !associated; break;
        case ApGroup::Networked: expected = networked.contains(index); break;
        case ApGroup::NonNetworked: expected = !networked.contains(index); break;
        case ApGroup::List:
          expected = inTable && namedBy(entries, survey.accessPoints[static_cast<std::size_t>(index)].key);
          break;
      }
      if (selection.accepts(associated, index) != expected) fail("the graph selects other access points", text);
    }
  }
}

void checkHeatmapOption(std::string_view text, const Survey& survey) {
  GraphOptions options;
  options.apsToInclude = std::string(text);
  const auto problem = cli::surveyProblem(options, survey);
  const ApFilter filter = ApFilter::parse(text);
  bool valid = filter.entries().size() <= 1 || filter.group() == ApGroup::List;
  if (filter.group() == ApGroup::List) {
    for (const std::string& entry : filter.entries()) {
      valid = valid && std::any_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                                   [&](const AccessPoint& ap) { return accessPointKeysMatch(entry, ap.key); });
    }
  }
  if (problem.has_value() == valid) fail(valid ? "--aps refused a valid selection" : "--aps passed a selection naming nothing", text);
  if (problem && problem->find("--aps") == std::string::npos) fail("the refusal does not name --aps", text);
  if (!problem && filter.group() == ApGroup::List) {
    const ApSelection selection(filter, survey);
    bool any = false;
    for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
      any = any || selection.accepts(false, static_cast<std::int32_t>(index));
    }
    if (!any) fail("--aps passed a list that selects no access point", text);
  }
}

void checkExportList(std::string_view text, const Survey& survey) {
  const std::vector<std::string> entries = apsToIncludeEntries(text);
  const std::string effective = effectiveApsToInclude(survey, text);
  if (!effective.empty() && effective != text) fail("the effective list is neither empty nor the list", text);
  const auto names = [&](const std::string& entry, const AccessPoint& ap) { return apListEntryNames(entry, ap.key); };
  if (!effective.empty()) {
    for (const std::string& entry : entries) {
      if (std::none_of(survey.accessPoints.begin(), survey.accessPoints.end(),
                       [&](const AccessPoint& ap) { return names(entry, ap); })) {
        fail("the effective list holds an entry that names no access point", text);
      }
    }
  }
  const std::string summary = apsToIncludeSummary(text);
  if ((summary == "All") != (entries.empty() || (entries.size() == 1 && entries.front() == "All"))) {
    fail("the summary shows All for a list that is not all", text);
  }

  for (const bool grouped : {false, true}) {
    const GraphList list = GraphList::build(survey, effective, grouped);
    std::vector<bool> listed(survey.accessPoints.size(), false);
    for (const GraphLine& line : list.lines()) {
      if (line.kind != GraphLineKind::AccessPoint) continue;
      if (line.number < 0 || line.number >= static_cast<std::int64_t>(survey.accessPoints.size()) ||
          listed[static_cast<std::size_t>(line.number)]) {
        fail("the graph list holds an access point twice or one the survey lacks", text);
      }
      listed[static_cast<std::size_t>(line.number)] = true;
    }
    const std::vector<std::string> effectiveEntries = apsToIncludeEntries(effective);
    for (std::size_t index = 0; index < survey.accessPoints.size(); ++index) {
      const bool expected = effectiveEntries.empty() ||
                            std::any_of(effectiveEntries.begin(), effectiveEntries.end(), [&](const std::string& entry) {
                              return names(entry, survey.accessPoints[index]);
                            });
      if (listed[index] != expected) fail("the graph list holds other access points than the list names", text);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Survey survey = makeSurvey();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkFilter(text, survey);
  checkHeatmapOption(text, survey);
  checkExportList(text, survey);
  return 0;
}
