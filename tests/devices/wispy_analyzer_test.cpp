/*
 * Tests WispyAnalyzer against a scripted HID bus. Each test attaches scripted devices by USB
 * vendor and product id and queues the input reports, feature reports and send results they will
 * give. It then calls connect and sweep and checks the dBm bins, the reports sent and the reads
 * made. Helpers rebuild each model's reports from its format and predict every bin's dBm, so whole
 * sweeps are checked bin by bin. A WispyProgramState outlives single analyzer objects and carries
 * the DBx sequence counter and the 2.4i configured flag from one to the next; tests share or renew
 * it on purpose.
 */
#include "devices/analyzer/wispy_analyzer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "support/scripted_hid_transport.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::HidExchange;
using testing::HidScript;
using testing::ScriptedHidBus;

// A vendor and product id pair; the defaulted equality lets a probed id be compared with
// kProbeOrder in one step.
struct UsbId {
  std::uint16_t vendor;
  std::uint16_t product;
  friend bool operator==(const UsbId&, const UsbId&) = default;
};

constexpr UsbId kDbxId{0x1DD5, 0x5000};
constexpr UsbId k24xId{0x1781, 0x083F};
constexpr UsbId k24iId{0x1DD5, 0x2400};
constexpr UsbId kFirstId{0x1781, 0x083E};
constexpr UsbId kFirstCypressId{0x04B4, 0x0BAD};
// The order connect is expected to try the ids in; ProbesModelsInTableOrder checks the opened list
// against a prefix of it.
constexpr std::array<UsbId, 5> kProbeOrder = {kDbxId, k24xId, k24iId, kFirstId, kFirstCypressId};

// No 5 GHz sweep: the highest channel below the lowest.
constexpr int kNoLow = 0;
// These are also the fixture's sweep() defaults, so a plain sweep() asks for 2.4 GHz only.
constexpr int kNoHigh = -1;

// --- Reports, written from the formats -----------------------------------------

// `head` zero-filled to a feature report of `length` bytes.
Bytes padded(Bytes head, std::size_t length = 64) {
  // Growing only appends zeros, so a head longer than `length` would be kept whole rather than
  // cut.
  head.resize(length, 0);
  return head;
}

// Configuration: 53 10 0F, start kHz, 6F 3E 0F 00, 600000 (DBx) or
// 300000 (2.4i), points, 04; all little-endian.
const Bytes kDbxConfiguration24 = padded({0x53, 0x10, 0x0F, 0x00, 0x9F, 0x24, 0x00, 0x6F, 0x3E, 0x0F, 0x00, 0xC0,
                                          0x27, 0x09, 0x00, 0x54, 0x00, 0x04});
// 5170 to 5250 MHz (channels 36 to 48): 5170000 kHz, 81 points.
const Bytes kDbxConfiguration36To48 = padded({0x53, 0x10, 0x0F, 0x50, 0xE3, 0x4E, 0x00, 0x6F, 0x3E, 0x0F, 0x00, 0xC0,
                                              0x27, 0x09, 0x00, 0x51, 0x00, 0x04});
// The whole 5 GHz band: 5160000 kHz, 676 points.
const Bytes kDbxConfigurationWhole5 = padded({0x53, 0x10, 0x0F, 0x40, 0xBC, 0x4E, 0x00, 0x6F, 0x3E, 0x0F, 0x00, 0xC0,
                                              0x27, 0x09, 0x00, 0xA4, 0x02, 0x04});
const Bytes k24iConfiguration = padded({0x53, 0x10, 0x0F, 0x00, 0x9F, 0x24, 0x00, 0x6F, 0x3E, 0x0F, 0x00, 0xE0, 0x93,
                                        0x04, 0x00, 0x54, 0x00, 0x04});

// DBx start (53 89) and stop (53 85), the sequence's low 2 bits in bits 5-6.
Bytes dbxStart(unsigned sequence) { return padded({0x53, 0x89, static_cast<std::uint8_t>((sequence & 3) << 5)}); }
// Stop carries the sequence like start does, so one start and stop pair uses two sequence values:
// dbxStart(0) then dbxStop(1).
Bytes dbxStop(unsigned sequence) { return padded({0x53, 0x85, static_cast<std::uint8_t>((sequence & 3) << 5)}); }

// Kept at its own length, unlike the DBx and 2.4i reports, which are padded to the feature report
// length.
const Bytes k24xConfiguration = {0x02, 0xF8, 0xE2, 0x58, 0x94, 0x03, 0x05, 0x01, 0xFB,
                                 0x02, 0xC2, 0x9E, 0x24, 0x00, 0x56, 0x14, 0x05};
const Bytes k24xStart = {0x01, 0x85, 0x00, 0x00};

// Both DBx and 2.4i configurations begin 53 10, so one predicate counts configuration resends for
// either model.
bool isConfiguration(const Bytes& report) { return report.size() > 2 && report[0] == 0x53 && report[1] == 0x10; }

int configurationsIn(const std::vector<Bytes>& sent) {
  // A count above one shows that the reader sent the configuration again after a time-out.
  return static_cast<int>(std::count_if(sent.begin(), sent.end(), isConfiguration));
}

// The raw value the scripted analyzer reports for point p of a sweep, and
// the dBm it stands for: (raw >> 1) - 134, at least -127.
std::uint8_t rawAt(std::size_t point) { return static_cast<std::uint8_t>((point * 37 + 20) % 256); }
// Example: raw 20 gives 10 - 134 = -124 and raw 255 gives -7, so no raw value maps to 0, which the
// fixture's zero fill relies on.
int dbmOf(std::uint8_t raw) { return std::max(raw / 2 - 134, -127); }

// A DBx / 2.4i sample report: ID 0, the index of its first point, 61 raw
// samples.
Bytes sampleReport(std::size_t index) {
  // Byte 0 stays 0 as the report ID; only bytes 1 to 63 are written.
  Bytes report(64, 0);
  // The index is little-endian across bytes 1 and 2, so index 61 gives 61 then 0.
  report[1] = static_cast<std::uint8_t>(index & 0xFF);
  report[2] = static_cast<std::uint8_t>(index >> 8);
  // Samples are numbered from the report's own index, so consecutive reports continue rawAt
  // without a gap.
  for (std::size_t i = 0; i < 61; ++i) report[3 + i] = rawAt(index + i);
  return report;
}

// The reports of a whole sweep of `points` points.
std::vector<Bytes> sweepReports(std::size_t points) {
  std::vector<Bytes> reports;
  // 84 points give reports at 0 and 61, the second running past the end; 676 points give twelve
  // reports, the last at 671.
  for (std::size_t index = 0; index < points; index += 61) reports.push_back(sampleReport(index));
  return reports;
}

// Bins [first, first + points) hold the sweep's points, every other bin
// -127.
::testing::AssertionResult holdsSweep(std::span<const std::int8_t> bins, std::size_t first, std::size_t points) {
  // Every bin is checked, not just the swept ones, so stray writes outside the range also fail.
  // With points 0 every bin must be -127.
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    const bool inside = bin >= first && bin < first + points;
    // Points are numbered from `first`, so with first 10 bin 10 expects dbmOf(rawAt(0)), which is
    // -124.
    const int expected = inside ? dbmOf(rawAt(bin - first)) : -127;
    if (bins[bin] != expected) {
      return ::testing::AssertionFailure() << "bin " << bin << " is " << int{bins[bin]} << ", expected " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

class WispyAnalyzerTest : public ::testing::Test {
 protected:
  WispyAnalyzerTest() {
    // Not -127: a sweep must set every bin itself.
    bins24.fill(0);
    bins5.fill(0);
  }

  // The returned script stays shared with the bus, so a test can queue reports after attaching and
  // read back what was sent.
  std::shared_ptr<HidScript> attach(UsbId id) { return bus.attach(id.vendor, id.product); }

  bool sweep(int lowChannel = kNoLow, int highChannel = kNoHigh) {
    // Fills both fixture arrays in one call; a 2.4 GHz-only analyzer still has to leave bins5 at
    // -127.
    return analyzer.sweep(lowChannel, highChannel, bins24, bins5);
  }

  ScriptedHidBus bus;
  // One state for the fixture's analyzer and any later analyzer built on it, as a program run
  // would share it.
  WispyProgramState state;
  WispyAnalyzer analyzer{bus, state};
  // Sized by the library's bin counts, which holdsSweep walks in full.
  std::array<std::int8_t, kSweepBins24> bins24{};
  std::array<std::int8_t, kSweepBins5> bins5{};
};

// --- Conversions and the 5 GHz range ------------------------------------------------

TEST(WispySampleTest, SampleConversions) {
  struct Case {
    int raw;
    int dbm;
  };
  // (raw >> 1) - 134, never below -127.
  for (const Case c : std::vector<Case>{
           {0, -127}, {13, -127}, {14, -127}, {15, -127}, {16, -126}, {17, -126}, {100, -84}, {254, -7}, {255, -7}}) {
    // raw 16 is the first value above the floor: 8 - 134 = -126. Every value up to 15 clamps to
    // -127.
    EXPECT_EQ(wispySampleDbm(static_cast<std::uint8_t>(c.raw)), c.dbm) << "raw " << c.raw;
  }
  // raw + (raw + 1) / 2 - 97, every step modulo 256, read as a signed byte.
  for (const Case c : std::vector<Case>{{0, -97},
                                        {1, -95},
                                        {2, -94},
                                        {64, -1},
                                        {65, 1},
                                        {149, 127},
                                        {150, -128},
                                        {254, 28},
                                        {255, -98}}) {
    // For raw 255, raw + 1 wraps to 0 so half is 0, and 255 - 97 = 158 reads as -98. For raw 150,
    // 150 + 75 - 97 = 128 reads as -128.
    EXPECT_EQ(firstGenerationSampleDbm(static_cast<std::uint8_t>(c.raw)), c.dbm) << "raw " << c.raw;
  }
}

TEST(WispySweepRangeTest, FiveGigahertzRangeFromChannelEdges) {
  struct Case {
    int low;
    int high;
    FrequencyRangeMhz range;
  };
  // Each channel spans its centre plus or minus 10 MHz: channel 36 gives 5170 to 5190 and channel
  // 48 gives 5230 to 5250, so 36 to 48 covers 5170 to 5250. Minus one on both sides asks for the
  // whole band.
  const std::vector<Case> cases = {
      {36, 48, {5170, 5250}},
      {-1, -1, {5160, 5835}},
      {34, 34, {5160, 5180}},
      {165, 165, {5815, 5835}},
      // Edges a hair below a whole MHz in binary still end on it.
      {44, 44, {5210, 5230}},
      {100, 153, {5490, 5775}},
      // Channels without a 5 GHz row keep the band's own edge.
      {144, 144, {5160, 5835}},
      {14, 40, {5160, 5210}},
      {6, 36, {5160, 5190}},
      {36, 200, {5170, 5835}},
  };
  for (const Case& c : cases) {
    // FrequencyRangeMhz must support == for this comparison.
    EXPECT_EQ(sweepRange5Mhz(c.low, c.high), c.range) << c.low << " to " << c.high;
  }
}

// --- Finding the analyzer --------------------------------------------------------------

TEST_F(WispyAnalyzerTest, ProbesModelsInTableOrder) {
  struct Case {
    const char* name;
    std::vector<UsbId> attached;
    std::optional<WispyVariant> variant;
    std::size_t probes;
  };
  // The probe count is the position of the first attached id in kProbeOrder plus one. With nothing
  // attached, all five are tried.
  const std::vector<Case> cases = {
      {"all five", {kFirstCypressId, kFirstId, k24iId, k24xId, kDbxId}, WispyVariant::Dbx, 1},
      {"2.4x and first generation", {kFirstId, k24xId}, WispyVariant::Wispy24x, 2},
      {"2.4i and the Cypress first generation", {kFirstCypressId, k24iId}, WispyVariant::Wispy24i, 3},
      {"first generation", {kFirstId}, WispyVariant::FirstGeneration, 4},
      {"Cypress first generation", {kFirstCypressId}, WispyVariant::FirstGeneration, 5},
      {"none", {}, std::nullopt, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh bus per case, so opened lists only this case's probes.
    ScriptedHidBus scripted;
    for (const UsbId id : c.attached) scripted.attach(id.vendor, id.product);
    WispyAnalyzer probe(scripted, state);
    EXPECT_EQ(probe.connect(), c.variant.has_value());
    EXPECT_EQ(probe.variant(), c.variant);
    // ASSERT so that indexing kProbeOrder below cannot run past the list when too few probes were
    // made.
    ASSERT_EQ(scripted.opened.size(), c.probes);
    for (std::size_t i = 0; i < c.probes; ++i) {
      EXPECT_EQ((UsbId{scripted.opened[i].first, scripted.opened[i].second}), kProbeOrder[i]) << "probe " << i;
    }
    if (!c.variant) {
      // An empty bus must still leave a message, not just a status.
      EXPECT_EQ(probe.connectStatus(), TransportStatus::NotFound);
      EXPECT_FALSE(probe.lastError().empty());
    }
  }
}

TEST_F(WispyAnalyzerTest, ModelIsTheFamilyOfTheAnalyzer) {
  struct Case {
    UsbId id;
    std::int32_t family;  // as a measurement stores it
  };
  // The 2.4i and both first generation ids share family 1; only the DBx and 2.4x have their own.
  for (const Case c : std::vector<Case>{{kDbxId, 3}, {k24xId, 2}, {k24iId, 1}, {kFirstId, 1}, {kFirstCypressId, 1}}) {
    ScriptedHidBus scripted;
    scripted.attach(c.id.vendor, c.id.product);
    WispyAnalyzer probe(scripted, state);
    ASSERT_TRUE(probe.connect());
    EXPECT_EQ(static_cast<std::int32_t>(probe.model()), c.family) << std::hex << c.id.product;
  }
}

TEST_F(WispyAnalyzerTest, AnalyzerThisUserMayNotOpenIsReportedWithTheFix) {
  const std::string denied = "Permission denied opening /dev/hidraw4. Install Corvanta's udev rules: ...";
  // The DBx is first in probe order, so its permission failure comes before any other id is tried.
  bus.attachFailing(kDbxId.vendor, kDbxId.product, TransportStatus::PermissionDenied, denied);
  EXPECT_FALSE(analyzer.connect());
  EXPECT_EQ(analyzer.connectStatus(), TransportStatus::PermissionDenied);
  EXPECT_NE(analyzer.lastError().find(denied), std::string::npos) << analyzer.lastError();

  // Another model that opens is taken.
  attach(k24iId);
  // Connect can be called again on the same object, and a later success clears the earlier error
  // text.
  EXPECT_TRUE(analyzer.connect());
  EXPECT_EQ(analyzer.variant(), WispyVariant::Wispy24i);
  EXPECT_TRUE(analyzer.lastError().empty());
}

TEST_F(WispyAnalyzerTest, PermissionProblemOutranksOtherOpenFailures) {
  // The 2.4x fails before the first generation id in probe order. The permission failure must
  // still win, status and message alike.
  bus.attachFailing(k24xId.vendor, k24xId.product, TransportStatus::Failed, "Cannot open HID device /dev/hidraw1.");
  bus.attachFailing(kFirstId.vendor, kFirstId.product, TransportStatus::PermissionDenied,
                    "Permission denied opening /dev/hidraw2.");
  EXPECT_FALSE(analyzer.connect());
  EXPECT_EQ(analyzer.connectStatus(), TransportStatus::PermissionDenied);
  EXPECT_NE(analyzer.lastError().find("/dev/hidraw2"), std::string::npos) << analyzer.lastError();
}

TEST_F(WispyAnalyzerTest, SweepWithoutAnalyzerFailsWithUnmeasuredBins) {
  // Without connect nothing was opened; the fixture's zero fill shows that the failed sweep itself
  // wrote -127 into every bin.
  EXPECT_FALSE(sweep(-1, -1));
  EXPECT_TRUE(std::all_of(bins24.begin(), bins24.end(), [](std::int8_t v) { return v == -127; }));
  EXPECT_TRUE(std::all_of(bins5.begin(), bins5.end(), [](std::int8_t v) { return v == -127; }));
  EXPECT_FALSE(analyzer.lastError().empty());
}

// --- DBx and 2.4i --------------------------------------------------------------------------

TEST_F(WispyAnalyzerTest, DbxSweeps24GigahertzBetweenStartAndStop) {
  const auto script = attach(kDbxId);
  // 84 points need two sample reports; after them the script has nothing left, so the drain's read
  // ends it.
  script->input(sweepReports(84));
  ASSERT_TRUE(analyzer.connect());
  EXPECT_EQ(analyzer.model(), WispyFamily::Dbx);

  ASSERT_TRUE(sweep()) << analyzer.lastError();
  EXPECT_TRUE(holdsSweep(bins24, 0, 84));
  EXPECT_TRUE(holdsSweep(bins5, 0, 0));
  EXPECT_EQ(script->sent(), (std::vector<Bytes>{kDbxConfiguration24, dbxStart(0), dbxStop(1)}));
  // Two sample reports at 500 ms, then the drain's 50 ms reads until
  // nothing more comes.
  EXPECT_EQ(script->readsWith(500ms), 2);
  EXPECT_EQ(script->readsWith(50ms), 1);
  // Start took sequence 0 and stop took 1, so the shared counter now stands at 2.
  EXPECT_EQ(state.sequence, 2u);
  EXPECT_TRUE(analyzer.lastError().empty());
}

TEST_F(WispyAnalyzerTest, DbxSweepsFiveGigahertzRangeIntoItsBins) {
  struct Case {
    int low;
    int high;
    Bytes configuration;
    std::size_t firstBin;
    std::size_t points;
  };
  // Bins are one per MHz from 5160: 5170 - 5160 gives first bin 10, and 5250 - 5170 + 1 gives 81
  // points. The whole band is 5835 - 5160 + 1 = 676.
  const std::vector<Case> cases = {
      {36, 48, kDbxConfiguration36To48, 10, 81},
      {-1, -1, kDbxConfigurationWhole5, 0, 676},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + " to " + std::to_string(c.high));
    ScriptedHidBus scripted;
    // A fresh state per case keeps both cases' sequence numbers at 0 to 3.
    WispyProgramState run;
    const auto script = scripted.attach(kDbxId.vendor, kDbxId.product);
    // The analyzer falls silent after each stop (the drain's end).
    script->input(sweepReports(84)).inputStatus(TransportStatus::TimedOut).input(sweepReports(c.points));
    WispyAnalyzer dbx(scripted, run);
    ASSERT_TRUE(dbx.connect());
    // bins5 is zeroed per case so that each case's own sweep must set every 5 GHz bin.
    bins5.fill(0);
    ASSERT_TRUE(dbx.sweep(c.low, c.high, bins24, bins5)) << dbx.lastError();
    EXPECT_TRUE(holdsSweep(bins24, 0, 84));
    EXPECT_TRUE(holdsSweep(bins5, c.firstBin, c.points));
    // The 2.4 GHz sweep always comes first, and the 5 GHz one continues the sequence at 2 and 3.
    EXPECT_EQ(script->sent(), (std::vector<Bytes>{kDbxConfiguration24, dbxStart(0), dbxStop(1), c.configuration,
                                                  dbxStart(2), dbxStop(3)}));
  }
}

TEST_F(WispyAnalyzerTest, DbxSequenceNumbersRunOnAcrossAnalyzersInTwoBits) {
  std::vector<int> sequenceBits;
  // Each pass builds a new bus and analyzer but reuses the fixture's state, as separate
  // measurements in one run would.
  for (int measurement = 0; measurement < 3; ++measurement) {
    ScriptedHidBus scripted;
    const auto script = scripted.attach(kDbxId.vendor, kDbxId.product);
    script->input(sweepReports(84));
    WispyAnalyzer dbx(scripted, state);
    ASSERT_TRUE(dbx.connect());
    ASSERT_TRUE(dbx.sweep(kNoLow, kNoHigh, bins24, bins5));
    for (const Bytes& report : script->sent()) {
      if (report[1] == 0x89 || report[1] == 0x85) sequenceBits.push_back(report[2]);
    }
  }
  // Six values from three start and stop pairs: sequences 0 to 5 keep only their low two bits, so
  // 4 and 5 give 0x00 and 0x20 again.
  EXPECT_EQ(sequenceBits, (std::vector<int>{0x00, 0x20, 0x40, 0x60, 0x00, 0x20}));
}

// Restarts and endings of the sample reader, shared by the DBx and the
// 2.4i.
TEST_F(WispyAnalyzerTest, SampleReaderRestartsAndEndings) {
  const auto report = [](std::size_t index) { return sampleReport(index); };
  // Starts from a full report and truncates or pads with 0x55, so only the length differs from a
  // valid report.
  const auto sized = [](std::size_t bytes) {
    Bytes cut = sampleReport(61);
    cut.resize(bytes, 0x55);
    return cut;
  };
  struct Case {
    const char* name;
    std::function<void(HidScript&)> script;
    bool complete;
    int configurations;  // sent during the sweep
  };
  // Configurations counts every configuration sent: one at the start plus one per time-out. Three
  // time-outs before the first report give 4, and ten silent reads give 10, the tenth ending the
  // sweep. A stray, repeated or off-grid index is dropped without resending.
  const std::vector<Case> cases = {
      {"time-out mid-sweep sends the configuration again and starts over",
       [&](HidScript& s) { s.input(report(0)).inputStatus(TransportStatus::TimedOut).input(sweepReports(84)); }, true,
       2},
      {"time-out before the first report",
       [&](HidScript& s) { s.inputStatus(TransportStatus::TimedOut, 3).input(sweepReports(84)); }, true, 4},
      {"report ahead of the sweep start",
       [&](HidScript& s) { s.input(report(61)).input(sweepReports(84)); }, true, 1},
      {"repeated report starts over",
       [&](HidScript& s) { s.input(report(0)).input(report(0)).input(sweepReports(84)); }, true, 1},
      {"index off the report grid", [&](HidScript& s) { s.input(report(0)).input(report(60)).input(sweepReports(84)); },
       true, 1},
      {"short report ends the sweep", [&](HidScript& s) { s.input(report(0)).input(sized(63)); }, false, 1},
      {"long report ends the sweep", [&](HidScript& s) { s.input(report(0)).input(sized(65)); }, false, 1},
      {"empty report counts as a time-out",
       [&](HidScript& s) { s.input(report(0)).input(Bytes{}).input(sweepReports(84)); }, true, 2},
      {"analyzer unplugged", [&](HidScript& s) { s.input(report(0)).inputStatus(TransportStatus::Closed); }, false, 1},
      {"analyzer fails", [&](HidScript& s) { s.inputStatus(TransportStatus::Failed); }, false, 1},
      {"silent analyzer gives up after ten time-outs", [&](HidScript&) {}, false, 10},
  };
  for (const UsbId id : {kDbxId, k24iId}) {
    for (const Case& c : cases) {
      // Both models run each case; the 2.4i's fresh state per case means it is configured at the
      // start of every case.
      SCOPED_TRACE(std::string(id == kDbxId ? "DBx: " : "2.4i: ") + c.name);
      ScriptedHidBus scripted;
      WispyProgramState run;
      const auto script = scripted.attach(id.vendor, id.product);
      c.script(*script);
      WispyAnalyzer device(scripted, run);
      ASSERT_TRUE(device.connect());
      // Zeroed per case so a complete sweep is shown to rewrite every 2.4 GHz bin.
      bins24.fill(0);
      EXPECT_EQ(device.sweep(kNoLow, kNoHigh, bins24, bins5), c.complete);
      if (c.complete) {
        EXPECT_TRUE(holdsSweep(bins24, 0, 84));
      }
      // An error message is expected exactly when the sweep fails.
      EXPECT_EQ(device.lastError().empty(), c.complete) << device.lastError();
      const std::vector<Bytes> sent = script->sent();
      EXPECT_EQ(configurationsIn(sent), c.configurations);
      // The DBx is stopped whatever became of the sweep.
      if (id == kDbxId) {
        // Only one start and stop pair per sweep: resending the configuration after a time-out
        // does not send start again, so the last report is still stop with sequence 1.
        EXPECT_EQ(sent.back(), dbxStop(1));
      }
    }
  }
}

TEST_F(WispyAnalyzerTest, SilentAnalyzerCostsSecondsNotMinutes) {
  const auto script = attach(kDbxId);
  ASSERT_TRUE(analyzer.connect());
  EXPECT_FALSE(sweep());
  // A DBx with no input at all stops after the silent read limit of 500 ms reads.
  EXPECT_EQ(script->readsWith(500ms), WispyAnalyzer::kSilentReadLimit);
  // The script's clock advances by each read's time-out: the silent reads, then one 50 ms drain
  // read.
  EXPECT_EQ(script->now, WispyAnalyzer::kSilentReadLimit * 500ms + 50ms);
}

TEST_F(WispyAnalyzerTest, SampleReaderStopsAfterThousandReads) {
  struct Case {
    int strayReports;  // out-of-order reports before a clean sweep
    bool complete;
  };
  // The clean sweep takes two reads: 998 + 2 is the last that fits.
  for (const Case c : std::vector<Case>{{998, true}, {999, false}, {2100, false}}) {
    SCOPED_TRACE(c.strayReports);
    ScriptedHidBus scripted;
    WispyProgramState run;
    const auto script = scripted.attach(kDbxId.vendor, kDbxId.product);
    for (int i = 0; i < c.strayReports; ++i) script->input(sampleReport(61));
    script->input(sweepReports(84));
    WispyAnalyzer dbx(scripted, run);
    ASSERT_TRUE(dbx.connect());
    EXPECT_EQ(dbx.sweep(kNoLow, kNoHigh, bins24, bins5), c.complete);
    // 999 strays would need 1001 reads, so the count caps at 1000 and the sweep fails.
    EXPECT_EQ(script->readsWith(500ms), std::min(c.strayReports + 2, 1000));
    if (c.strayReports == 2100) {
      // The drain takes what the analyzer still sends, up to its own limit
      // of 1000 reads.
      EXPECT_EQ(script->readsWith(50ms), 1000);
    }
  }
}

TEST_F(WispyAnalyzerTest, FailedSendsEndTheSweep) {
  struct Case {
    const char* name;
    std::vector<TransportStatus> sends;
    bool timeOutFirst;
    bool complete;
    std::vector<Bytes> sent;
  };
  constexpr TransportStatus ok = TransportStatus::Ok;
  constexpr TransportStatus failed = TransportStatus::Failed;
  // sendResults are used in order, one per send; sends beyond the list are expected to succeed.
  const std::vector<Case> cases = {
      {"configuration", {failed}, false, false, {kDbxConfiguration24}},
      {"start", {ok, failed}, false, false, {kDbxConfiguration24, dbxStart(0)}},
      {"configuration after a time-out", {ok, ok, failed}, true, false,
       {kDbxConfiguration24, dbxStart(0), kDbxConfiguration24, dbxStop(1)}},
      // The samples are in: a stop that fails does not spoil them.
      {"stop", {ok, ok, failed}, false, true, {kDbxConfiguration24, dbxStart(0), dbxStop(1)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHidBus scripted;
    WispyProgramState run;
    const auto script = scripted.attach(kDbxId.vendor, kDbxId.product);
    // assign copies the case's list, replacing any results queued before.
    script->sendResults.assign(c.sends.begin(), c.sends.end());
    if (c.timeOutFirst) script->inputStatus(TransportStatus::TimedOut);
    script->input(sweepReports(84));
    WispyAnalyzer dbx(scripted, run);
    ASSERT_TRUE(dbx.connect());
    EXPECT_EQ(dbx.sweep(kNoLow, kNoHigh, bins24, bins5), c.complete);
    EXPECT_EQ(dbx.lastError().empty(), c.complete) << dbx.lastError();
    EXPECT_EQ(script->sent(), c.sent);
    if (c.complete) {
      EXPECT_EQ(script->readsWith(50ms), 0) << "no drain after a failed stop";
    }
  }
}

TEST_F(WispyAnalyzerTest, ConfigurationFillsTheFeatureReportLength) {
  struct Case {
    std::size_t length;
    bool complete;
  };
  // The configuration holds 18 meaningful bytes: 17 cannot take it and fails without sending,
  // while 65 is zero-padded like the default 64.
  for (const Case c : std::vector<Case>{{17, false}, {18, true}, {65, true}}) {
    SCOPED_TRACE(c.length);
    ScriptedHidBus scripted;
    WispyProgramState run;
    const auto script = scripted.attach(kDbxId.vendor, kDbxId.product);
    script->featureReportLength = c.length;
    script->input(sweepReports(84));
    WispyAnalyzer dbx(scripted, run);
    ASSERT_TRUE(dbx.connect());
    EXPECT_EQ(dbx.sweep(kNoLow, kNoHigh, bins24, bins5), c.complete);
    const std::vector<Bytes> sent = script->sent();
    if (!c.complete) {
      // Too short to hold the configuration: nothing is sent.
      EXPECT_TRUE(sent.empty());
      continue;
    }
    ASSERT_EQ(sent.size(), 3u);
    Bytes expected = kDbxConfiguration24;
    expected.resize(c.length, 0);
    EXPECT_EQ(sent[0], expected);
    // The start report is padded to the same feature length as the configuration.
    EXPECT_EQ(sent[1].size(), c.length);
  }
}

TEST_F(WispyAnalyzerTest, TwoPointFourISweepsWithoutStartOrStop) {
  const auto script = attach(k24iId);
  script->input(sweepReports(84));
  ASSERT_TRUE(analyzer.connect());
  // The 2.4i reports the first generation family, as ModelIsTheFamilyOfTheAnalyzer also shows.
  EXPECT_EQ(analyzer.model(), WispyFamily::FirstGeneration);
  // A 5 GHz range asked of a 2.4 GHz analyzer is not swept.
  ASSERT_TRUE(sweep(36, 48)) << analyzer.lastError();
  EXPECT_TRUE(holdsSweep(bins24, 0, 84));
  EXPECT_TRUE(holdsSweep(bins5, 0, 0));
  EXPECT_EQ(script->sent(), std::vector<Bytes>{k24iConfiguration});
  // No start or stop means no drain reads follow the sweep, and the sequence counter is left
  // untouched.
  EXPECT_EQ(script->readsWith(50ms), 0);
  EXPECT_EQ(state.sequence, 0u);
}

TEST_F(WispyAnalyzerTest, TwoPointFourIIsConfiguredOncePerProgramRun) {
  const auto first = attach(k24iId);
  first->input(sweepReports(84));
  ASSERT_TRUE(analyzer.connect());
  ASSERT_TRUE(sweep());
  EXPECT_EQ(first->sent(), std::vector<Bytes>{k24iConfiguration});
  // The flag lives in the program state, not the analyzer, so it outlives this object.
  EXPECT_TRUE(state.configured24i);

  // Unplugged and plugged in again, measured by the next analyzer object of
  // the same run: not configured again.
  bus.detach(k24iId.vendor, k24iId.product);
  const auto replugged = attach(k24iId);
  replugged->input(sweepReports(84));
  // A second analyzer on the same bus and state, as after a replug.
  WispyAnalyzer next(bus, state);
  ASSERT_TRUE(next.connect());
  ASSERT_TRUE(next.sweep(kNoLow, kNoHigh, bins24, bins5)) << next.lastError();
  // The replugged device's script has sent nothing: the shared flag skipped the configuration.
  EXPECT_TRUE(replugged->sent().empty());
  EXPECT_TRUE(holdsSweep(bins24, 0, 84));

  // A new run configures it again.
  WispyProgramState newRun;
  // The same replugged script is reused, so its sent list now gains exactly one configuration from
  // the new state.
  replugged->input(sweepReports(84));
  WispyAnalyzer fresh(bus, newRun);
  ASSERT_TRUE(fresh.connect());
  ASSERT_TRUE(fresh.sweep(kNoLow, kNoHigh, bins24, bins5));
  EXPECT_EQ(replugged->sent(), std::vector<Bytes>{k24iConfiguration});
}

TEST_F(WispyAnalyzerTest, TwoPointFourIConfigurationThatFailedIsSentAgain) {
  const auto script = attach(k24iId);
  // Only the first send fails; the next analyzer's configuration succeeds.
  script->sendResults = {TransportStatus::Failed};
  script->input(sweepReports(84));
  ASSERT_TRUE(analyzer.connect());
  EXPECT_FALSE(sweep());
  EXPECT_FALSE(state.configured24i);
  // A failed configuration ends the sweep before any input is read, and the flag stays unset so
  // the next analyzer tries again.
  EXPECT_EQ(script->count(HidExchange::Kind::ReadInput), 0);

  WispyAnalyzer next(bus, state);
  ASSERT_TRUE(next.connect());
  EXPECT_TRUE(next.sweep(kNoLow, kNoHigh, bins24, bins5)) << next.lastError();
  EXPECT_EQ(script->sent(), (std::vector<Bytes>{k24iConfiguration, k24iConfiguration}));
  EXPECT_TRUE(state.configured24i);
}

// --- 2.4x ------------------------------------------------------------------------------------

// The raw value of sample k (three per bin) of a 2.4x sweep.
std::uint8_t raw24x(std::size_t sample) { return static_cast<std::uint8_t>((sample * 53 + 11) % 256); }

// A 2.4x input report: C2 9E 24 in bytes 1-3 when it opens a sweep, the
// sample count in byte 8, samples from byte 9 (as far as `length` allows).
Bytes report24x(bool opensSweep, std::size_t count, std::size_t firstSample, std::size_t length = 64) {
  // Byte 0 stays 0; a length of 9 or less leaves no room for samples.
  Bytes report(length, 0);
  if (opensSweep) {
    const Bytes mark = {0xC2, 0x9E, 0x24};
    for (std::size_t i = 0; i < mark.size() && 1 + i < length; ++i) report[1 + i] = mark[i];
  }
  // A length of 8 or less leaves no count byte, so such a report carries no samples.
  if (length > 8) report[8] = static_cast<std::uint8_t>(count);
  // Samples stop at the report's end even when count says more: a 64-byte report holds at most 55,
  // in bytes 9 to 63.
  for (std::size_t i = 0; 9 + i < length && i < count; ++i) report[9 + i] = raw24x(firstSample + i);
  return report;
}

// Reports that carry samples [first, 252), at most 55 per report.
std::vector<Bytes> reports24xFrom(std::size_t first) {
  std::vector<Bytes> reports;
  // From 40 this gives reports at 40, 95, 150 and 205, the last with 47 samples. From 0 it gives
  // five reports.
  for (std::size_t sample = first; sample < 252; sample += 55) {
    reports.push_back(report24x(false, std::min<std::size_t>(55, 252 - sample), sample));
  }
  return reports;
}

// Each bin holds the highest of its three samples.
::testing::AssertionResult holds24xSweep(std::span<const std::int8_t> bins) {
  for (std::size_t bin = 0; bin < bins.size(); ++bin) {
    // Bin 0, for example, is the highest dBm of samples 0, 1 and 2.
    const int expected = std::max({dbmOf(raw24x(3 * bin)), dbmOf(raw24x(3 * bin + 1)), dbmOf(raw24x(3 * bin + 2))});
    if (bins[bin] != expected) {
      return ::testing::AssertionFailure() << "bin " << bin << " is " << int{bins[bin]} << ", expected " << expected;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST_F(WispyAnalyzerTest, TwoPointFourXSweeps) {
  // A full report without the opening mark, so it is passed over while the opening report is
  // sought.
  const Bytes noise = report24x(false, 55, 100);
  struct Case {
    const char* name;
    std::function<void(HidScript&)> script;
    bool complete;
    bool started;  // the start report was sent
  };
  // The start report is sent only after the opening report is found, so started is false whenever
  // the search fails. After the start, 100 more reads are allowed: 95 empty reports plus the five
  // sample reports fit; 96 do not. A time-out or a short report after the start ends the sweep
  // without a restart.
  const std::vector<Case> cases = {
      {"clean sweep after stray reports",
       [&](HidScript& s) { s.input(noise).input(noise).input(report24x(true, 40, 0)).input(reports24xFrom(40)); },
       true, true},
      {"sample count beyond the report takes what the report holds",
       [&](HidScript& s) { s.input(report24x(true, 255, 0)).input(reports24xFrom(55)); }, true, true},
      {"opening report too short for a count carries no samples",
       [&](HidScript& s) { s.input(report24x(true, 0, 0, 4)).input(reports24xFrom(0)); }, true, true},
      {"opening report found at the last attempt restarts the count",
       [&](HidScript& s) {
         // Ninety-nine noise reports make the opening report the hundredth read, the last the
         // search allows.
         for (int i = 0; i < 99; ++i) s.input(noise);
         s.input(report24x(true, 0, 0)).input(reports24xFrom(0));
       },
       true, true},
      {"no opening report in 100 reads",
       [&](HidScript& s) {
         for (int i = 0; i < 100; ++i) s.input(noise);
         s.input(report24x(true, 0, 0)).input(reports24xFrom(0));
       },
       false, false},
      {"opening mark shorter than its three bytes",
       [&](HidScript& s) {
         // With length 3 only C2 9E fit in bytes 1 and 2, so the mark is incomplete and is never
         // matched.
         s.input(report24x(true, 0, 0, 3)).input(reports24xFrom(0));
       },
       false, false},
      {"silent analyzer", [&](HidScript&) {}, false, false},
      {"time-out after the start ends the sweep",
       [&](HidScript& s) {
         s.input(report24x(true, 40, 0)).inputStatus(TransportStatus::TimedOut).input(reports24xFrom(40));
       },
       false, true},
      {"short report after the start ends the sweep",
       [&](HidScript& s) {
         // The 40-byte report sits between the opening report and the rest, so its short length
         // ends the sweep after the start.
         s.input(report24x(true, 40, 0)).input(report24x(false, 30, 40, 40)).input(reports24xFrom(70));
       },
       false, true},
      {"analyzer unplugged",
       [&](HidScript& s) { s.input(report24x(true, 40, 0)).inputStatus(TransportStatus::Closed); }, false, true},
      {"100 reads after the start are the last",
       [&](HidScript& s) {
         s.input(report24x(true, 0, 0));
         for (int i = 0; i < 95; ++i) s.input(report24x(false, 0, 0));
         s.input(reports24xFrom(0));  // five more reports
       },
       true, true},
      {"101 reads after the start are too many",
       [&](HidScript& s) {
         s.input(report24x(true, 0, 0));
         for (int i = 0; i < 96; ++i) s.input(report24x(false, 0, 0));
         s.input(reports24xFrom(0));
       },
       false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHidBus scripted;
    const auto script = scripted.attach(k24xId.vendor, k24xId.product);
    c.script(*script);
    WispyAnalyzer x24(scripted, state);
    ASSERT_TRUE(x24.connect());
    EXPECT_EQ(x24.model(), WispyFamily::Wispy24x);
    bins24.fill(0);
    // Minus one on both sides would ask for the whole 5 GHz band; the 2.4x leaves bins5 at -127
    // instead.
    EXPECT_EQ(x24.sweep(-1, -1, bins24, bins5), c.complete) << x24.lastError();
    if (c.complete) {
      EXPECT_TRUE(holds24xSweep(bins24));
    }
    EXPECT_TRUE(holdsSweep(bins5, 0, 0));
    std::vector<Bytes> expected{k24xConfiguration};
    if (c.started) expected.push_back(k24xStart);
    EXPECT_EQ(script->sent(), expected);
    // The search's 100 reads plus the 100 allowed after the start bound the total reads.
    EXPECT_LE(script->readsWith(500ms), 200);
  }
}

TEST_F(WispyAnalyzerTest, TwoPointFourXFailedSendsEndTheSweep) {
  for (const std::size_t failing : {0u, 1u}) {
    SCOPED_TRACE(failing);
    ScriptedHidBus scripted;
    const auto script = scripted.attach(k24xId.vendor, k24xId.product);
    // failing counts the sends that succeed before the one that fails: 0 fails the configuration,
    // 1 fails the start.
    script->sendResults.assign(failing, TransportStatus::Ok);
    script->sendResults.push_back(TransportStatus::Failed);
    script->input(report24x(true, 40, 0)).input(reports24xFrom(40));
    WispyAnalyzer x24(scripted, state);
    ASSERT_TRUE(x24.connect());
    EXPECT_FALSE(x24.sweep(-1, -1, bins24, bins5));
    EXPECT_EQ(script->sent().size(), failing + 1);
    // A failed configuration reads nothing; a failed start reads no samples.
    EXPECT_EQ(script->count(HidExchange::Kind::ReadInput), static_cast<int>(failing));
  }
}

// --- First generation ----------------------------------------------------------------------

std::uint8_t rawFirst(std::size_t bin) { return static_cast<std::uint8_t>((bin * 29 + 5) % 256); }

// raw + (raw + 1) / 2 - 97, every step modulo 256, as a signed byte.
int firstDbmOf(std::uint8_t raw) {
  // raw + 1 is masked before halving, so raw 255 gives half 0 rather than 128.
  const unsigned half = ((raw + 1u) & 0xFFu) / 2u;
  const unsigned value = (raw + half - 97u) & 0xFFu;
  // Reads the low byte as signed: 158 becomes -98.
  return value >= 128 ? static_cast<int>(value) - 256 : static_cast<int>(value);
}

// Feature report 0: ID 0, the first bin, seven samples.
Bytes reportFirst(std::size_t bin, std::size_t length = 64) {
  Bytes report(length, 0);
  // The first bin fits one byte, enough for 84 bins.
  report[1] = static_cast<std::uint8_t>(bin);
  // A report shorter than nine bytes holds fewer than seven samples; length 8 holds six.
  for (std::size_t i = 0; i < 7 && 2 + i < length; ++i) report[2 + i] = rawFirst(bin + i);
  return report;
}

TEST_F(WispyAnalyzerTest, FirstGenerationSweeps) {
  struct Case {
    const char* name;
    UsbId id;
    int strayReports;  // ahead of the sweep
    bool complete;
  };
  // Twelve reports make a sweep and two more are passed over: with 86
  // stray ones that is the 100 asked for at most.
  const std::vector<Case> cases = {
      {"clean", kFirstId, 0, true},
      {"Cypress id", kFirstCypressId, 0, true},
      {"last report at the hundredth attempt", kFirstId, 86, true},
      {"one attempt too many", kFirstId, 87, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedHidBus scripted;
    const auto script = scripted.attach(c.id.vendor, c.id.product);
    // Reports for bin 14 come before bin 0 has been seen, so each is passed over.
    for (int i = 0; i < c.strayReports; ++i) script->feature(reportFirst(14));
    // Reports of another place, and a report too short for its samples,
    // are passed over.
    script->feature(reportFirst(7)).feature(reportFirst(0, 8));
    // Twelve reports of seven bins each, from 0 to 77, cover all 84 bins.
    for (std::size_t bin = 0; bin < 84; bin += 7) script->feature(reportFirst(bin));
    const int skipped = 2;
    WispyAnalyzer first(scripted, state);
    ASSERT_TRUE(first.connect());
    EXPECT_EQ(first.model(), WispyFamily::FirstGeneration);
    EXPECT_EQ(first.sweep(-1, -1, bins24, bins5), c.complete);
    // Each report is fetched with a get-feature request; the count caps at 100 when the sweep
    // gives up.
    EXPECT_EQ(script->count(HidExchange::Kind::GetFeature), std::min(c.strayReports + skipped + 12, 100));
    if (c.complete) {
      // Each first generation bin holds its own sample converted directly, with no
      // highest-of-three step as on the 2.4x.
      for (std::size_t bin = 0; bin < 84; ++bin) EXPECT_EQ(bins24[bin], firstDbmOf(rawFirst(bin))) << "bin " << bin;
    }
    // The first generation is only polled and is never sent a report.
    EXPECT_TRUE(script->sent().empty());
  }
}

TEST_F(WispyAnalyzerTest, FirstGenerationFailedGetEndsTheSweep) {
  const auto script = attach(kFirstId);
  script->feature(reportFirst(0)).feature(reportFirst(7));
  // A get-feature result with no data and a Closed status, queued after bins 0 and 7.
  script->featureReports.push_back({{}, TransportStatus::Closed});
  script->feature(reportFirst(14));
  ASSERT_TRUE(analyzer.connect());
  EXPECT_FALSE(sweep());
  // The Closed result ends the sweep at the third request, so the report for bin 14 is never
  // fetched.
  EXPECT_EQ(script->count(HidExchange::Kind::GetFeature), 3);
  EXPECT_FALSE(analyzer.lastError().empty());
}

}  // namespace
}  // namespace corvanta
