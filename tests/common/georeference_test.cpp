#include "common/georeference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/comma_locale.h"

namespace corvanta {
namespace {

GeoReference referenceAt(double latitude, double longitude, std::int32_t worldX = 0, std::int32_t worldY = 0) {
  return GeoReference{longitude, latitude, worldX, worldY};
}

TEST(GeoReference, ExistsOnlyWhenBothAnglesAreSet) {
  struct Case {
    double longitude;
    double latitude;
    bool exists;
  };
  for (const Case& c : std::vector<Case>{{kUnsetDegrees, kUnsetDegrees, false},
                                         {-111.9, kUnsetDegrees, false},
                                         {kUnsetDegrees, 33.5, false},
                                         {-111.9, 33.5, true},
                                         {0.0, 0.0, true}}) {
    GeoReference reference{c.longitude, c.latitude, kUnsetCoordinate, kUnsetCoordinate};
    EXPECT_EQ(reference.exists(), c.exists) << c.longitude << " " << c.latitude;
  }
  EXPECT_FALSE(GeoReference{}.exists());
}

TEST(GeoReference, TravelsThroughTheMapCalibration) {
  MapCalibration calibration;
  EXPECT_FALSE(geoReferenceOf(calibration).exists());
  GeoReference reference = referenceAt(33.5, -111.9, -1200, 3400);
  storeGeoReference(calibration, reference);
  EXPECT_EQ(calibration.gpsLongitude, -111.9);
  EXPECT_EQ(calibration.gpsLatitude, 33.5);
  EXPECT_EQ(calibration.gpsWorldX, -1200);
  EXPECT_EQ(calibration.gpsWorldY, 3400);
  EXPECT_EQ(geoReferenceOf(calibration), reference);
}

TEST(GeoReference, EarthRadiusShrinksTowardsTheNorthPole) {
  EXPECT_DOUBLE_EQ(earthRadiusKm(0.0), 6378.0);
  EXPECT_DOUBLE_EQ(earthRadiusKm(90.0), 6357.0);
  EXPECT_DOUBLE_EQ(earthRadiusKm(-90.0), 6399.0);
  EXPECT_NEAR(earthRadiusKm(30.0), 6367.5, 1e-9);
}

TEST(GeoReference, KnownDistances) {
  // One degree along the equator: 6378 km * pi / 180.
  EXPECT_NEAR(eastDistance(0.0, 0.0, 1.0), 111.317100, 1e-6);
  EXPECT_NEAR(eastDistance(0.0, 1.0, 0.0), -111.317100, 1e-6);
  // One degree of longitude at 60 degrees north is about half as long.
  EXPECT_NEAR(eastDistance(60.0, 10.0, 11.0), 55.499314, 1e-6);
  EXPECT_EQ(eastDistance(45.0, 7.0, 7.0), 0.0);
  // One degree of latitude from the equator, on the radius at half a degree.
  EXPECT_NEAR(northDistance(0.0, 1.0), 111.313901, 1e-6);
  EXPECT_NEAR(northDistance(1.0, 0.0), -111.313901, 1e-6);
  EXPECT_EQ(northDistance(-33.9, -33.9), 0.0);
  // One kilometre north of the equator.
  EXPECT_NEAR(latitudeAt(0.0, 1.0), 0.008983, 1e-6);
  EXPECT_NEAR(latitudeAt(0.0, -1.0), -0.008983, 1e-6);
  EXPECT_NEAR(longitudeAt(0.0, 0.0, 1.0), 0.008983, 1e-6);
  EXPECT_NEAR(longitudeAt(0.0, 0.0, -1.0), -0.008983, 1e-6);
}

TEST(GeoReference, StepsAcrossThe180thMeridianKeepTheirDirection) {
  // 0.02 degrees on the equator is about 2.226 km.
  EXPECT_NEAR(eastDistance(0.0, 179.99, -179.99), 2.226342, 1e-6);
  EXPECT_NEAR(eastDistance(0.0, -179.99, 179.99), -2.226342, 1e-6);
  double east = longitudeAt(179.99, 0.0, 2.226342);
  EXPECT_NEAR(east, -179.99, 1e-6);
  EXPECT_NEAR(longitudeAt(-179.99, 0.0, -2.226342), 179.99, 1e-6);
}

TEST(GeoReference, WorldToGeoAtTheReferenceIsTheReferenceExactly) {
  for (GeoReference reference :
       {referenceAt(33.514856, -111.961883, 0, 0), referenceAt(-33.9, 151.2, -5000000, 7000300),
        referenceAt(89.9, 12.3, 100, -100), referenceAt(-89.9, -0.5, 42, 42), referenceAt(0.0, 180.0, 7, 9),
        referenceAt(51.477928, -0.001545, -2147483600, 2147483600)}) {
    std::optional<GeoPoint> geo = worldToGeo(reference, {reference.gpsWorldX, reference.gpsWorldY});
    ASSERT_TRUE(geo);
    EXPECT_EQ(geo->latitude, reference.gpsLatitude);
    EXPECT_EQ(geo->longitude, reference.gpsLongitude);
  }
}

TEST(GeoReference, OneKilometreNorthOfTheEquator) {
  GeoReference reference = referenceAt(0.0, 25.0, 300, -400);
  std::optional<GeoPoint> geo = worldToGeo(reference, {300, 1000000 - 400});
  ASSERT_TRUE(geo);
  EXPECT_NEAR(geo->latitude, 0.008983, 1e-6);
  EXPECT_EQ(geo->longitude, 25.0);
  // And one kilometre east of it.
  geo = worldToGeo(reference, {1000300, -400});
  ASSERT_TRUE(geo);
  EXPECT_EQ(geo->latitude, 0.0);
  EXPECT_NEAR(geo->longitude, 25.008983, 1e-6);
}

TEST(GeoReference, ConversionsNeedAReference) {
  GeoReference unset;
  EXPECT_FALSE(worldToGeo(unset, {0, 0}));
  EXPECT_FALSE(geoToWorld(unset, {33.5, -111.9}));
  GeoReference latitudeOnly{kUnsetDegrees, 33.5, 0, 0};
  EXPECT_FALSE(worldToGeo(latitudeOnly, {0, 0}));
  EXPECT_FALSE(geoToWorld(latitudeOnly, {33.5, -111.9}));
}

TEST(GeoReference, GeoToWorldSnapsToTheNearestHundredUnits) {
  // A fix at the reference point snaps the reference's own world position,
  // which isolates the rounding from the earth model.
  struct Case {
    std::int32_t worldPosition;
    std::int32_t snapped;
  };
  for (const Case& c : std::vector<Case>{{0, 0},
                                         {49, 0},
                                         {50, 100},
                                         {149, 100},
                                         {150, 200},
                                         {-49, 0},
                                         {-50, 0},
                                         {-51, -100},
                                         {-100, -100},
                                         {-149, -100},
                                         {-150, -100},
                                         {-151, -200},
                                         {-200, -200},
                                         {-12345678, -12345700},
                                         {2147483599, 2147483600},
                                         {kUnsetCoordinate, -2147483600}}) {
    GeoReference reference = referenceAt(33.5, -111.9, c.worldPosition, c.worldPosition);
    std::optional<WorldPoint> world = geoToWorld(reference, {33.5, -111.9});
    ASSERT_TRUE(world) << c.worldPosition;
    EXPECT_EQ(world->x, c.snapped) << c.worldPosition;
    EXPECT_EQ(world->y, c.snapped) << c.worldPosition;
  }
  // A fix about 1.1 km east of a reference near the largest coordinate has no
  // position to give.
  EXPECT_FALSE(geoToWorld(referenceAt(0.0, 0.0, 2147000000, 0), {0.0, 0.01}));
  EXPECT_TRUE(geoToWorld(referenceAt(0.0, 0.0, 2147000000, 0), {0.0, 0.001}));
}

TEST(GeoReference, SnappedPositionsSurviveARoundTrip) {
  for (GeoReference reference :
       {referenceAt(0.0, 0.0), referenceAt(33.514856, -111.961883, -5000000, 3000000),
        referenceAt(-33.9, 151.2, 123400, -98700), referenceAt(64.1, -21.9, 0, -2500000),
        referenceAt(-12.0, 179.99, 0, 0)}) {
    for (std::int32_t dx = -3000000; dx <= 3000000; dx += 700100) {
      for (std::int32_t dy = -3000000; dy <= 3000000; dy += 600300) {
        WorldPoint start{reference.gpsWorldX + dx, reference.gpsWorldY + dy};
        std::optional<GeoPoint> geo = worldToGeo(reference, start);
        ASSERT_TRUE(geo);
        std::optional<WorldPoint> back = geoToWorld(reference, *geo);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, start) << reference.gpsLatitude << " " << reference.gpsLongitude << " " << dx << " "
                                << dy;
      }
    }
  }
}

TEST(GeoReference, UnsnappedPositionsComeBackWithinAboutHalfAStep) {
  GeoReference reference = referenceAt(47.6, -122.3, 1000, -1000);
  for (std::int32_t dx : {-1234567, -151, -149, -51, -1, 1, 49, 51, 149, 151, 2345678}) {
    WorldPoint start{reference.gpsWorldX + dx, reference.gpsWorldY - dx};
    std::optional<WorldPoint> back = geoToWorld(reference, *worldToGeo(reference, start));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->x % 100, 0);
    EXPECT_EQ(back->y % 100, 0);
    // Half a step, and the offset's truncation to whole units may lose one more.
    EXPECT_LE(std::abs(back->x - start.x), 51) << dx;
    EXPECT_LE(std::abs(back->y - start.y), 51) << dx;
  }
}

TEST(GeoReference, FixesBeyondTheWorldRangeGiveNoPosition) {
  GeoReference reference = referenceAt(0.0, 0.0);
  // A quarter of the way round the earth is about 10^10 units.
  EXPECT_FALSE(geoToWorld(reference, {0.0, 90.0}));
  EXPECT_FALSE(geoToWorld(reference, {-60.0, 0.0}));
  EXPECT_FALSE(geoToWorld(reference, {std::nan(""), 0.0}));
  EXPECT_FALSE(geoToWorld(reference, {0.0, std::numeric_limits<double>::infinity()}));
  // About 1000 km still fits.
  std::optional<WorldPoint> far = geoToWorld(reference, {9.0, -9.0});
  ASSERT_TRUE(far);
  EXPECT_NEAR(far->y, 1001595100, 100);
  EXPECT_NEAR(far->x, -1001853900, 100);
}

TEST(GeoReference, AReferenceNearThePoleStaysFinite) {
  for (double latitude : {89.9, -89.9, 90.0, -90.0}) {
    GeoReference reference = referenceAt(latitude, 10.0, 0, 0);
    for (std::int32_t d = -20000000; d <= 20000000; d += 2500000) {
      for (WorldPoint world : {WorldPoint{d, 0}, WorldPoint{0, d}, WorldPoint{d, -d}}) {
        std::optional<GeoPoint> geo = worldToGeo(reference, world);
        ASSERT_TRUE(geo);
        EXPECT_TRUE(std::isfinite(geo->latitude)) << latitude << " " << world.x << " " << world.y;
        EXPECT_TRUE(std::isfinite(geo->longitude)) << latitude << " " << world.x << " " << world.y;
        EXPECT_LE(std::fabs(geo->latitude), 90.0);
        EXPECT_GT(geo->longitude, -180.0);
        EXPECT_LE(geo->longitude, 180.0);
        EXPECT_TRUE(geoToWorld(reference, *geo)) << latitude << " " << world.x << " " << world.y;
      }
    }
  }
  // Close to the 89.9 reference the conversions still agree.
  GeoReference reference = referenceAt(89.9, 10.0, 0, 0);
  for (WorldPoint start : {WorldPoint{500, 0}, WorldPoint{0, 500}, WorldPoint{-300, 200}}) {
    std::optional<WorldPoint> back = geoToWorld(reference, *worldToGeo(reference, start));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, start);
  }
}

TEST(GeoReference, FirstFixSetsOnlyAMissingReference) {
  std::optional<GeoReference> set = referenceFromFirstFix(GeoReference{}, {33.5, -111.9}, {-2000, 500});
  ASSERT_TRUE(set);
  EXPECT_EQ(*set, (GeoReference{-111.9, 33.5, -2000, 500}));
  EXPECT_FALSE(referenceFromFirstFix(*set, {34.0, -112.0}, {0, 0}));
}

TEST(GeoEntry, MessagesHaveTheirExactTexts) {
  EXPECT_EQ(kInvalidDegreesMessage,
            "The Latitude/Longitude you entered is not valid.  The\nvalue should be either a positive or "
            "negative decimal number.\n\nFor example:\n\n\tDegrees: \"-111.961883\"");
  EXPECT_EQ(kInvalidDmsMessage,
            "The Latitude/Longitude you entered is not valid.  Degrees\n and minutes should be enter as "
            "non-negative, whole numbers.\n Seconds should be non-negative, decimal numbers.  For example:"
            "\n\n\tDegrees: \"33\"  Mins: \"30\"  Secs: \"53.48\"");
}

TEST(GeoEntry, DegreesEntries) {
  struct Good {
    DegreesEntry entry;
    GeoPoint expected;
  };
  for (const Good& c : std::vector<Good>{{{"33.514856", "-111.961883"}, {33.514856, -111.961883}},
                                         {{"", "5"}, {0.0, 5.0}},
                                         {{"  -12.5 ", "\t7 "}, {-12.5, 7.0}},
                                         {{"90", "-180"}, {90.0, -180.0}},
                                         {{"-90", "180"}, {-90.0, 180.0}},
                                         {{"5.", ".5"}, {5.0, 0.5}},
                                         {{"007", "-0"}, {7.0, 0.0}}}) {
    Result<GeoPoint, std::string> parsed = parseDegreesEntry(c.entry);
    ASSERT_TRUE(parsed) << c.entry.latitude << " | " << c.entry.longitude;
    EXPECT_EQ(parsed.value(), c.expected) << c.entry.latitude << " | " << c.entry.longitude;
  }
  for (const DegreesEntry& entry : std::vector<DegreesEntry>{{"1", ""},
                                                           {"1", "   "},
                                                           {"", ""},
                                                           {"1-2", "3"},
                                                           {"--1", "3"},
                                                           {"-", "3"},
                                                           {"3", "."},
                                                           {"1.2.3", "3"},
                                                           {"1e5", "3"},
                                                           {"+1", "3"},
                                                           {"1,5", "3"},
                                                           {"1 2", "3"},
                                                           {"N33", "3"},
                                                           {"90.000001", "0"},
                                                           {"0", "180.5"},
                                                           {"0", "-181"}}) {
    Result<GeoPoint, std::string> parsed = parseDegreesEntry(entry);
    ASSERT_FALSE(parsed) << entry.latitude << " | " << entry.longitude;
    EXPECT_EQ(parsed.error(), kInvalidDegreesMessage);
  }
}

TEST(GeoEntry, DegreesMinutesSecondsEntries) {
  struct Good {
    DmsEntry entry;
    GeoPoint expected;
  };
  for (const Good& c : std::vector<Good>{
           {{{"33", "30", "53.48", false}, {"111", "57", "42.7788", true}}, {33.514856, -111.961883}},
           {{{"33", "30", "53.48", true}, {"111", "57", "42.7788", false}}, {-33.514856, 111.961883}},
           {{{" 12 ", "", "", false}, {"", "", "", false}}, {12.0, 0.0}},
           {{{"0", "0", "36", false}, {"0", "59", "59.999", false}}, {0.01, 0.99999972}},
           {{{"90", "0", "0", true}, {"180", "0", "0", true}}, {-90.0, -180.0}}}) {
    Result<GeoPoint, std::string> parsed = parseDmsEntry(c.entry);
    ASSERT_TRUE(parsed) << c.entry.latitude.degrees;
    EXPECT_NEAR(parsed.value().latitude, c.expected.latitude, 5e-7);
    EXPECT_NEAR(parsed.value().longitude, c.expected.longitude, 5e-7);
  }
  DmsEntry valid{{"33", "30", "53.48", false}, {"111", "57", "42.7788", true}};
  struct Bad {
    std::string what;
    DmsEntry entry;
  };
  auto with = [&valid](auto change) {
    DmsEntry entry = valid;
    change(entry);
    return entry;
  };
  for (const Bad& c : std::vector<Bad>{
           {"latitude degrees empty", with([](DmsEntry& e) { e.latitude.degrees = "  "; })},
           {"minus sign", with([](DmsEntry& e) { e.latitude.degrees = "-33"; })},
           {"minus in seconds", with([](DmsEntry& e) { e.longitude.seconds = "-1"; })},
           {"decimal degrees", with([](DmsEntry& e) { e.latitude.degrees = "33.5"; })},
           {"decimal minutes", with([](DmsEntry& e) { e.longitude.minutes = "30.5"; })},
           {"two points", with([](DmsEntry& e) { e.latitude.seconds = "1.2.3"; })},
           {"lone point", with([](DmsEntry& e) { e.latitude.seconds = "."; })},
           {"exponent", with([](DmsEntry& e) { e.longitude.degrees = "1e2"; })},
           {"letters", with([](DmsEntry& e) { e.latitude.minutes = "3O"; })},
           {"sixty minutes", with([](DmsEntry& e) { e.latitude.minutes = "60"; })},
           {"sixty seconds", with([](DmsEntry& e) { e.longitude.seconds = "60"; })},
           {"latitude beyond the pole", with([](DmsEntry& e) { e.latitude.degrees = "90"; })},
           {"longitude beyond 180", with([](DmsEntry& e) { e.longitude.degrees = "180"; })}}) {
    Result<GeoPoint, std::string> parsed = parseDmsEntry(c.entry);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error(), kInvalidDmsMessage) << c.what;
  }
}

TEST(GeoEntry, AnyFieldFilledIgnoresBlanks) {
  EXPECT_FALSE(anyFieldFilled(DegreesEntry{}));
  EXPECT_FALSE(anyFieldFilled(DegreesEntry{" ", "\t"}));
  EXPECT_TRUE(anyFieldFilled(DegreesEntry{"", "1"}));
  EXPECT_TRUE(anyFieldFilled(DegreesEntry{"x", ""}));
  EXPECT_FALSE(anyFieldFilled(DmsEntry{}));
  DmsEntry blanks{{" ", " ", " ", true}, {" ", "", " ", true}};
  EXPECT_FALSE(anyFieldFilled(blanks));
  blanks.longitude.seconds = "5";
  EXPECT_TRUE(anyFieldFilled(blanks));
  blanks.longitude.seconds.clear();
  blanks.latitude.minutes = "0";
  EXPECT_TRUE(anyFieldFilled(blanks));
}

TEST(GeoEntry, DisplayFormats) {
  std::optional<DegreesEntry> degrees = formatDegreesEntry({33.5148555, -111.961883});
  ASSERT_TRUE(degrees);
  EXPECT_EQ(*degrees, (DegreesEntry{"33.514856", "-111.961883"}));

  struct Case {
    GeoPoint point;
    DmsEntry expected;
  };
  for (const Case& c : std::vector<Case>{
           {{33.514856, -111.961883}, {{"33", "30", "53.48", false}, {"111", "57", "42.7788", true}}},
           {{-0.5, 0.25}, {{"0", "30", "0.00", true}, {"0", "15", "0.0000", false}}},
           // Seconds that would round up to 60 carry into the minutes and degrees.
           {{10.999999, -20.99999999}, {{"11", "0", "0.00", false}, {"21", "0", "0.0000", true}}},
           {{-89.9, 179.999999}, {{"89", "54", "0.00", true}, {"179", "59", "59.9964", false}}}}) {
    std::optional<DmsEntry> dms = formatDmsEntry(c.point);
    ASSERT_TRUE(dms) << c.point.latitude;
    EXPECT_EQ(*dms, c.expected) << c.point.latitude << " " << dms->latitude.seconds << " "
                                << dms->longitude.seconds;
  }

  // A zero (or missing) latitude or longitude writes nothing into the fields.
  for (GeoPoint point : {GeoPoint{0.0, 5.0}, GeoPoint{5.0, 0.0}, GeoPoint{0.0, 0.0}, GeoPoint{std::nan(""), 5.0}}) {
    EXPECT_FALSE(formatDegreesEntry(point)) << point.latitude << " " << point.longitude;
    EXPECT_FALSE(formatDmsEntry(point)) << point.latitude << " " << point.longitude;
  }
}

TEST(GeoEntry, DisplayedTextsReadBackToTheSamePoint) {
  for (GeoPoint point : {GeoPoint{33.514856, -111.961883}, GeoPoint{-45.123456, 170.654321},
                         GeoPoint{89.9, -179.5}}) {
    Result<GeoPoint, std::string> fromDegrees = parseDegreesEntry(*formatDegreesEntry(point));
    ASSERT_TRUE(fromDegrees);
    EXPECT_NEAR(fromDegrees.value().latitude, point.latitude, 5e-7);
    EXPECT_NEAR(fromDegrees.value().longitude, point.longitude, 5e-7);
    Result<GeoPoint, std::string> fromDms = parseDmsEntry(*formatDmsEntry(point));
    ASSERT_TRUE(fromDms);
    // Seconds to 1/100 and 1/10000 of a second.
    EXPECT_NEAR(fromDms.value().latitude, point.latitude, 0.005 / 3600 + 1e-12);
    EXPECT_NEAR(fromDms.value().longitude, point.longitude, 0.00005 / 3600 + 1e-12);
  }
}

// A program under a comma locale shows the entries with a point, as in the
// C locale, and reads back what it showed.
TEST(GeoEntry, EntriesRoundTripUnderACommaLocale) {
  const auto name = testing::findCommaLocale();
  if (!name) GTEST_SKIP() << testing::kNoCommaLocale;
  const std::vector<GeoPoint> points = {{33.514856, -111.961883}, {-45.123456, 170.654321}, {-0.5, 0.25}};
  std::vector<DegreesEntry> degreesInC;
  std::vector<DmsEntry> dmsInC;
  for (const GeoPoint point : points) {
    degreesInC.push_back(*formatDegreesEntry(point));
    dmsInC.push_back(*formatDmsEntry(point));
  }
  const testing::ProcessLocale locale(*name);
  ASSERT_TRUE(locale.active()) << *name;
  for (std::size_t i = 0; i < points.size(); ++i) {
    const std::optional<DegreesEntry> degrees = formatDegreesEntry(points[i]);
    ASSERT_TRUE(degrees);
    EXPECT_EQ(degrees->latitude, degreesInC[i].latitude);
    EXPECT_EQ(degrees->longitude, degreesInC[i].longitude);
    const std::optional<DmsEntry> dms = formatDmsEntry(points[i]);
    ASSERT_TRUE(dms);
    EXPECT_EQ(*dms, dmsInC[i]) << dms->latitude.seconds << " " << dms->longitude.seconds;

    const Result<GeoPoint, std::string> fromDegrees = parseDegreesEntry(*degrees);
    ASSERT_TRUE(fromDegrees) << degrees->latitude << " " << degrees->longitude;
    EXPECT_NEAR(fromDegrees.value().latitude, points[i].latitude, 5e-7);
    EXPECT_NEAR(fromDegrees.value().longitude, points[i].longitude, 5e-7);
    const Result<GeoPoint, std::string> fromDms = parseDmsEntry(*dms);
    ASSERT_TRUE(fromDms) << dms->latitude.seconds << " " << dms->longitude.seconds;
    EXPECT_NEAR(fromDms.value().latitude, points[i].latitude, 0.005 / 3600 + 1e-12);
    EXPECT_NEAR(fromDms.value().longitude, points[i].longitude, 0.00005 / 3600 + 1e-12);
  }
  // Typed text follows the same rule: a point, never the locale's comma.
  const Result<GeoPoint, std::string> typed = parseDegreesEntry({"53.48", "-2.25"});
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed.value().latitude, 53.48);
  EXPECT_FALSE(parseDegreesEntry({"53,48", "-2,25"}));
}

// One angle typed as text: decimal degrees, or degrees, minutes and seconds
// closed by the hemisphere letter.
TEST(GeoText, AnglesThatRead) {
  struct Case {
    std::string text;
    GeoAxis axis;
    double expected;
  };
  for (const Case& c : std::vector<Case>{
           {"-111.961883", GeoAxis::Longitude, -111.961883},
           {" 33.514856 ", GeoAxis::Latitude, 33.514856},
           {"33:30:53.48N", GeoAxis::Latitude, 33.514856},
           {"33:30:53.48s", GeoAxis::Latitude, -33.514856},
           {"33 30 53.48 N", GeoAxis::Latitude, 33.514856},
           {"111\u00b057'42.7788\"W", GeoAxis::Longitude, -111.961883},
           {"111\u00b0 57' 42.7788\" E", GeoAxis::Longitude, 111.961883},
           {"12N", GeoAxis::Latitude, 12.0},
           {"12:30W", GeoAxis::Longitude, -12.5},
           {"90:0:0S", GeoAxis::Latitude, -90.0},
           {"-90", GeoAxis::Latitude, -90.0},
           {"180", GeoAxis::Longitude, 180.0},
           {"0", GeoAxis::Longitude, 0.0}}) {
    const Result<double, std::string> parsed = parseAngleText(c.text, c.axis);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_NEAR(parsed.value(), c.expected, 5e-7) << c.text;
  }
}

TEST(GeoText, AnglesThatAreRefusedSayWhy) {
  struct Case {
    std::string text;
    GeoAxis axis;
    std::string messagePart;
  };
  for (const Case& c : std::vector<Case>{
           {"", GeoAxis::Latitude, "latitude \"\" is neither decimal degrees"},
           {"abc", GeoAxis::Longitude, "longitude \"abc\" is neither decimal degrees"},
           {"1e2", GeoAxis::Longitude, "is neither decimal degrees"},
           {"--5", GeoAxis::Latitude, "is neither decimal degrees"},
           {"53,48", GeoAxis::Latitude, "is neither decimal degrees"},
           {"33:30:53.48E", GeoAxis::Latitude, "latitude \"33:30:53.48E\" takes N or S, not E"},
           {"111N", GeoAxis::Longitude, "takes E or W, not N"},
           {"-33:30:53.48N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"33.5:30N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"33:60N", GeoAxis::Latitude, "minutes and seconds below 60"},
           {"33:30:60N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"33::30N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"1:2:3:4N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"N", GeoAxis::Latitude, "is not degrees, minutes and seconds"},
           {"90.000001", GeoAxis::Latitude, "latitude \"90.000001\" lies outside -90 to 90 degrees"},
           {"90:0:1N", GeoAxis::Latitude, "lies outside -90 to 90 degrees"},
           {"-180.5", GeoAxis::Longitude, "longitude \"-180.5\" lies outside -180 to 180 degrees"}}) {
    const Result<double, std::string> parsed = parseAngleText(c.text, c.axis);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.messagePart), std::string::npos) << c.text << ": " << parsed.error();
  }
}

TEST(GeoText, ReferenceTextsTieTheWorldPositionInTheUnit) {
  struct Case {
    std::string text;
    LengthUnit unit;
    GeoReference expected;
  };
  for (const Case& c : std::vector<Case>{
           {"10,-5,33.514856,-111.961883", LengthUnit::Feet, {-111.961883, 33.514856, 3048, -1524}},
           {"1.5, 0 ,33:30:53.48N, 111:57:42.7788W", LengthUnit::Metres, {-111.961883, 33.514856, 1500, 0}},
           // Rounded to whole millimetres: 0.1 ft is 30.48 mm.
           {"0.1,-0.1,1,2", LengthUnit::Feet, {2.0, 1.0, 30, -30}},
           {"2147483.647,-2147483.647,0,0", LengthUnit::Metres, {0.0, 0.0, 2147483647, -2147483647}}}) {
    const Result<GeoReference, std::string> parsed = parseGeoReferenceText(c.text, c.unit);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(parsed.value().gpsWorldX, c.expected.gpsWorldX) << c.text;
    EXPECT_EQ(parsed.value().gpsWorldY, c.expected.gpsWorldY) << c.text;
    EXPECT_NEAR(parsed.value().gpsLatitude, c.expected.gpsLatitude, 5e-7) << c.text;
    EXPECT_NEAR(parsed.value().gpsLongitude, c.expected.gpsLongitude, 5e-7) << c.text;
    EXPECT_TRUE(parsed.value().exists());
  }
}

TEST(GeoText, ReferenceTextsThatAreRefusedNameThePart) {
  struct Case {
    std::string text;
    std::string messagePart;
  };
  for (const Case& c : std::vector<Case>{
           {"10,-5,33.5", "\"10,-5,33.5\" is not X,Y,LAT,LON"},
           {"10,-5,33.5,-111,7", "is not X,Y,LAT,LON"},
           {"", "is not X,Y,LAT,LON"},
           {"ten,-5,33.5,-111", "X \"ten\" is not a number"},
           {"10,,33.5,-111", "Y \"\" is not a number"},
           // The lowest 32-bit value marks an unset position.
           {"10,-2147483.648,33.5,-111", "Y \"-2147483.648\" lies beyond the world positions"},
           {"99999999999999999999,0,33.5,-111", "X \"99999999999999999999\" lies beyond"},
           {"10,-5,95,-111", "latitude \"95\" lies outside -90 to 90"},
           {"10,-5,33.5,111N", "longitude \"111N\" takes E or W"}}) {
    const Result<GeoReference, std::string> parsed = parseGeoReferenceText(c.text, LengthUnit::Metres);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.error().find(c.messagePart), std::string::npos) << c.text << ": " << parsed.error();
  }
}

}  // namespace
}  // namespace corvanta
