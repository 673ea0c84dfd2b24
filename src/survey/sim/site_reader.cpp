/*
 * Turns the JSON text of a site file into a Site, or into one message that says where the text is
 * wrong. parseDocument builds the nlohmann document through DocumentBuilder, which stops at a
 * syntax error or at a key given twice. readSite then walks that document part by part, and each
 * reader checks types, ranges and known field names through Fields and the read helpers. A failed
 * check throws a Refusal carrying the path of the offending value, such as walls[3].material, and
 * parseSite turns it into the error of its Result. readSiteFile reads the file around parseSite,
 * and formatBssid and parseBssid convert BSSIDs to and from text.
 */
#include "survey/sim/site_reader.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>
#include <vector>

#include "common/byte_stream.h"
#include "common/number_text.h"
#include "spectrum/channel_table.h"
#include "survey/sim/radio_environment.h"

namespace corvanta::sim {
namespace {

using Json = nlohmann::json;

// Walls and continuous walks shorter than this are taken for mistakes (two
// clicks on the same spot); the geometry that uses them divides by their
// length.
constexpr double kMinLengthM = 0.001;

// 64 MiB, 64 × 2^20 = 67108864 bytes; readSiteFile refuses a file once its text grows past this.
constexpr std::size_t kMaxSiteFileBytes = 64u << 20;
// A site is a floor or a campus: sides up to 20 km keep world millimetres
// far inside 32 bits.
constexpr double kSmallestSizeM = 0.1;
constexpr double kLargestSizeM = 20000.0;
// Ceiling on readWalk's estimate of the samples a walk gives; it is a double because the estimate
// divides lengths by speed × interval.
constexpr double kMaxWalkSamples = 10'000'000.0;

// How the reader gives up. Thrown only inside this file; parseSite turns it
// into the error of its result.
struct Refusal {
  // The whole message parseSite returns, already prefixed by the path of the value it concerns
  // when there is one.
  std::string message;
};

// At the document root the path is empty and the message stands alone; otherwise it reads like
// "map.widthM: must be between ...".
[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw Refusal{path.empty() ? what : path + ": " + what};
}

// Dotted path of a member: the root's member "map" is "map", and its member "widthM" is
// "map.widthM".
std::string memberPath(const std::string& parent, std::string_view key) {
  return parent.empty() ? std::string(key) : parent + "." + std::string(key);
}

std::string elementPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

// Shortest text that reads back as the same double ("60", "0.3", "-1e-05").
std::string formatNumber(double value) { return formatShortest(value); }

// Shows a point as the file writes it, e.g. [1.5, 2] for xM 1.5 and yM 2, in messages about points
// off the map.
std::string formatPoint(SitePoint point) { return "[" + formatNumber(point.xM) + ", " + formatNumber(point.yM) + "]"; }

// ---------------------------------------------------------------------------
// Parsing the text

// Builds the document as nlohmann's own parser does, with two differences:
// it keeps the position of a syntax error (a number too large for a double
// is reported without one otherwise), and it stops at a key that appears
// twice in one object, which the library would settle silently in favour of
// the last value.
class DocumentBuilder final : public nlohmann::json_sax<Json> {
 public:
  // Each scalar is placed at once into the innermost open container, or becomes the whole document
  // when none is open; returning true lets the parse go on.
  bool null() override { return add(nullptr); }
  bool boolean(bool value) override { return add(value); }
  bool number_integer(number_integer_t value) override { return add(value); }
  bool number_unsigned(number_unsigned_t value) override { return add(value); }
  bool number_float(number_float_t value, const string_t& /*text*/) override { return add(value); }
  bool string(string_t& value) override { return add(std::move(value)); }
  // Returning false ends sax_parse with failure, and parseDocument then falls through to its
  // generic message.
  bool binary(binary_t& /*value*/) override { return false; }  // JSON text has no binary values

  // A container is placed in its parent before its contents arrive, and it stays on open_ with its
  // path so that its members and elements can be placed into it.
  bool start_object(std::size_t /*count*/) override { return open(Json::object()); }
  bool start_array(std::size_t /*count*/) override { return open(Json::array()); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  // The duplicate test has to run before the member is placed, because a placed key would always
  // be found. With {"a": 1, "a": 2} the second key stops the parse with duplicatePath_ "a".
  bool key(string_t& name) override {
    const Container& object = open_.back();
    if (object.value->contains(name)) {
      duplicatePath_ = memberPath(object.path, name);
      return false;
    }
    key_ = std::move(name);
    return true;
  }

  // Keeps the byte position and the library's message; returning false ends the parse, so only the
  // first error is kept.
  bool parse_error(std::size_t position, const std::string& /*lastToken*/,
                   const nlohmann::json::exception& error) override {
    errorPosition_ = position;
    errorText_ = error.what();
    return false;
  }

  Json& document() { return document_; }
  const std::string& duplicatePath() const { return duplicatePath_; }
  std::size_t errorPosition() const { return errorPosition_; }
  const std::string& errorText() const { return errorText_; }

 private:
  // An object or array still being filled, with the path that names it.
  struct Container {
    Json* value;
    std::string path;
  };

  bool add(Json value) {
    place(std::move(value));
    return true;
  }

  bool open(Json container) {
    std::string path = pathOfNext();
    Json* placed = place(std::move(container));
    open_.push_back({placed, std::move(path)});
    return true;
  }

  // The closed container stays where place put it; only its entry on the stack of open containers
  // is removed.
  bool close() {
    open_.pop_back();
    return true;
  }

  // Path of the value about to be placed: in an array the next index is the current size, in an
  // object it is the last key seen. Inside accessPoints, the first element's bssid gets
  // "accessPoints[0].bssid".
  std::string pathOfNext() const {
    if (open_.empty()) return {};
    const Container& parent = open_.back();
    if (parent.value->is_array()) return elementPath(parent.path, parent.value->size());
    return memberPath(parent.path, key_);
  }

  // Pointers to containers on open_ stay valid: only the innermost open
  // container grows, and it is never an element of a container that grows.
  Json* place(Json value) {
    if (open_.empty()) {
      document_ = std::move(value);
      return &document_;
    }
    Json& parent = *open_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // Object members are placed under key_, which the key() callback sets just before each
    // member's value arrives.
    Json& slot = parent[key_];
    slot = std::move(value);
    return &slot;
  }

  Json document_;
  std::vector<Container> open_;
  // The key of the member being read; it is valid from key() until that member's value is placed.
  std::string key_;
  std::string duplicatePath_;
  // The library's count of characters read at the error; syntaxMessage turns it into a line and a
  // column.
  std::size_t errorPosition_ = 0;
  std::string errorText_;
};

// nlohmann's message without its "[json.exception.parse_error.101] parse
// error at line 2, column 8: " preamble; the position is counted here from
// the byte offset, the same way for every kind of error.
std::string syntaxMessage(std::string_view text, std::size_t bytePosition, std::string_view what) {
  // Strips a leading bracketed tag, up to and including its "] ".
  if (what.starts_with("[")) {
    const std::size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  // Then strips "parse error ...: " so that the library's own position text does not appear beside
  // the one computed below.
  if (what.starts_with("parse error")) {
    const std::size_t colon = what.find(": ");
    if (colon != std::string_view::npos) what.remove_prefix(colon + 2);
  }
  // nlohmann counts the characters read, the one it stopped at included
  // (1 for the first byte); an early end of input counts as one more.
  const std::size_t offset = std::min(bytePosition > 0 ? bytePosition - 1 : 0, text.size());
  const std::string_view before = text.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t lineStart = before.rfind('\n');
  // On the first line no newline precedes the offset, so the column is the offset counted from 1.
  const std::size_t column = lineStart == std::string_view::npos ? offset + 1 : offset - lineStart;
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + std::string(what);
}

// Failures are checked in order: a duplicate key, then a syntax error, then any other stop by the
// builder, such as a binary value.
Json parseDocument(std::string_view text) {
  DocumentBuilder builder;
  if (Json::sax_parse(text, &builder)) return std::move(builder.document());
  if (!builder.duplicatePath().empty()) refuse(builder.duplicatePath(), "appears twice");
  if (!builder.errorText().empty()) throw Refusal{syntaxMessage(text, builder.errorPosition(), builder.errorText())};
  throw Refusal{"the text is not a JSON document"};
}

// ---------------------------------------------------------------------------
// Reading values

// A value of the document with the path that names it in messages.
struct Node {
  // Refers into the parsed document, which parseSite keeps alive while readSite runs.
  const Json& value;
  std::string path;
};

const char* describeType(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    default:
      return "something else";
  }
}

// Gives messages such as "walls[0].from: expected a point [x, y], found a string".
[[noreturn]] void refuseType(const Node& node, const std::string& expected) {
  refuse(node.path, "expected " + expected + ", found " + describeType(node.value));
}

// The members of an object, all of whose keys must be among `known`.
class Fields {
 public:
  // A non-object is refused first, then the first unknown key. Keys come in sorted order, so the
  // unknown key reported is the alphabetically first one, and the message lists every known name.
  Fields(const Node& node, std::initializer_list<std::string_view> known) : node_(node) {
    if (!node.value.is_object()) refuseType(node, "an object");
    for (const auto& [key, value] : node.value.items()) {
      if (std::find(known.begin(), known.end(), key) != known.end()) continue;
      std::string list;
      for (const std::string_view name : known) list += (list.empty() ? "" : ", ") + std::string(name);
      refuse(memberPath(node.path, key), "unknown field (known fields: " + list + ")");
    }
  }

  // A present member comes back with its path; an absent one gives nullopt, which lets optional
  // fields keep the defaults of the site structs.
  std::optional<Node> optional(std::string_view key) const {
    const auto found = node_.value.find(key);
    if (found == node_.value.end()) return std::nullopt;
    return Node{*found, memberPath(node_.path, key)};
  }

  // An absent member is refused with the path it would have had, e.g. "map.image: required field
  // missing".
  Node required(std::string_view key) const {
    std::optional<Node> member = optional(key);
    if (!member) refuse(memberPath(node_.path, key), "required field missing");
    return std::move(*member);
  }

 private:
  Node node_;
};

// Finite by construction: the parser refuses numbers beyond a double.
double readNumber(const Node& node) {
  if (!node.value.is_number()) refuseType(node, "a number");
  return node.value.get<double>();
}

double readPositive(const Node& node) {
  const double value = readNumber(node);
  if (!(value > 0.0)) refuse(node.path, "must be greater than 0, found " + formatNumber(value));
  return value;
}

double readNonNegative(const Node& node) {
  const double value = readNumber(node);
  if (value < 0.0) refuse(node.path, "must not be negative, found " + formatNumber(value));
  return value;
}

double readBetween(const Node& node, double low, double high) {
  const double value = readNumber(node);
  if (value < low || value > high) {
    refuse(node.path,
           "must be between " + formatNumber(low) + " and " + formatNumber(high) + ", found " + formatNumber(value));
  }
  return value;
}

std::int64_t readInteger(const Node& node) {
  if (!node.value.is_number_integer()) refuseType(node, "an integer");
  if (node.value.is_number_unsigned() &&
      node.value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    refuse(node.path, std::to_string(node.value.get<std::uint64_t>()) + " is out of range");
  }
  return node.value.get<std::int64_t>();
}

std::string readString(const Node& node) {
  if (!node.value.is_string()) refuseType(node, "a string");
  return node.value.get<std::string>();
}

bool readBoolean(const Node& node) {
  if (!node.value.is_boolean()) refuseType(node, "a boolean");
  return node.value.get<bool>();
}

const Json& readArray(const Node& node) {
  if (!node.value.is_array()) refuseType(node, "an array");
  return node.value;
}

// Only an array of exactly two numbers is a point; [1, 2, 3] is refused by its count before any
// element is read.
SitePoint readPoint(const Node& node) {
  if (!node.value.is_array()) refuseType(node, "a point [x, y]");
  if (node.value.size() != 2) {
    refuse(node.path, "expected a point [x, y], found an array of " + std::to_string(node.value.size()) + " values");
  }
  return {readNumber({node.value[0], elementPath(node.path, 0)}),
          readNumber({node.value[1], elementPath(node.path, 1)})};
}

// A point on the map, its edges included (outer walls lie on them).
SitePoint readPointOnMap(const Node& node, const SiteMap& map) {
  // The comparisons are inclusive, so on a 10 × 8 map [10, 0] passes and [10.001, 0] is refused.
  const SitePoint point = readPoint(node);
  if (point.xM < 0.0 || point.xM > map.widthM || point.yM < 0.0 || point.yM > map.heightM) {
    refuse(node.path, formatPoint(point) + " lies outside the " + formatNumber(map.widthM) + " x " +
                          formatNumber(map.heightM) + " m map");
  }
  return point;
}

double distanceM(SitePoint a, SitePoint b) { return std::hypot(b.xM - a.xM, b.yM - a.yM); }

// ---------------------------------------------------------------------------
// Reading the parts of a site

SiteMap readMap(const Node& node) {
  const Fields fields(node, {"image", "widthM", "heightM", "mmPerPixel"});
  SiteMap map;
  const Node image = fields.required("image");
  map.image = readString(image);
  if (map.image.empty()) refuse(image.path, "must not be empty");
  // With sides up to 20000 m, toWorld's results stay within ±10 000 000 mm, far inside int32.
  map.widthM = readBetween(fields.required("widthM"), kSmallestSizeM, kLargestSizeM);
  map.heightM = readBetween(fields.required("heightM"), kSmallestSizeM, kLargestSizeM);
  map.mmPerPixel = readBetween(fields.required("mmPerPixel"), 0.01, 10000.0);
  return map;
}

GeoReference readGeoReference(const Node& node) {
  const Fields fields(node, {"latitude", "longitude"});
  return {readBetween(fields.required("latitude"), -90.0, 90.0),
          readBetween(fields.required("longitude"), -180.0, 180.0)};
}

// Sorted by name: the document's objects keep their keys sorted.
std::vector<Material> readMaterials(const Node& node) {
  // Material names come from the object's keys, so they are unique by construction; walls refer to
  // materials by their index into this sorted list.
  if (!node.value.is_object()) refuseType(node, "an object");
  std::vector<Material> materials;
  for (const auto& [name, value] : node.value.items()) {
    const Fields fields({value, memberPath(node.path, name)}, {"attenuationDb", "attenuation5GHzDb", "thicknessMm"});
    Material material;
    material.name = name;
    material.attenuationDb = readNonNegative(fields.required("attenuationDb"));
    if (const auto field = fields.optional("attenuation5GHzDb")) material.attenuation5GHzDb = readNonNegative(*field);
    material.thicknessMm = readPositive(fields.required("thicknessMm"));
    materials.push_back(std::move(material));
  }
  return materials;
}

// Needs the map to check bounds and the materials to resolve names; a wall's material name becomes
// its index into materials.
std::vector<Wall> readWalls(const Node& node, const SiteMap& map, const std::vector<Material>& materials) {
  const Json& array = readArray(node);
  std::vector<Wall> walls;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const std::string path = elementPath(node.path, i);
    const Fields fields({array[i], path}, {"from", "to", "material"});
    Wall wall;
    wall.from = readPointOnMap(fields.required("from"), map);
    wall.to = readPointOnMap(fields.required("to"), map);
    // Ends at [1, 1] and [1, 1.0005] are 0.5 mm apart, so such a wall is refused.
    if (distanceM(wall.from, wall.to) < kMinLengthM) refuse(path, "zero length (its ends are less than 1 mm apart)");
    const std::string name = readString(fields.required("material"));
    const auto found = std::find_if(materials.begin(), materials.end(),
                                    [&](const Material& material) { return material.name == name; });
    if (found == materials.end()) refuse(path, "unknown material \"" + name + "\"");
    wall.material = static_cast<std::size_t>(found - materials.begin());
    walls.push_back(wall);
  }
  return walls;
}

// Like readBetween, but for integers: with bounds 1 to 4, both 1 and 4 pass.
std::int64_t readIntegerBetween(const Node& node, std::int64_t low, std::int64_t high) {
  const std::int64_t value = readInteger(node);
  if (value < low || value > high) {
    refuse(node.path, "must be between " + std::to_string(low) + " and " + std::to_string(high) + ", found " +
                          std::to_string(value));
  }
  return value;
}

// The access point's radio: the generation, width and streams must be ones
// the generation has on the access point's band and channel.
RadioCapabilities readRadio(const Fields& fields, int channel) {
  RadioCapabilities radio;
  // readAccessPoints has already checked the channel against the table before it calls this, so
  // the row is found there; a null row counts as not 5 GHz.
  const ChannelRow* row = lookupChannel(channel);
  const bool band5 = row != nullptr && isBand5Row(*row);
  // The standard is read before the width, the streams and the guard interval because their checks
  // depend on it. When it is absent it stays Ht, so an 80 MHz width without a standard is refused
  // as 802.11n.
  if (const auto field = fields.optional("standard")) {
    const std::string name = readString(*field);
    if (name == "a/g") {
      radio.standard = PhyStandard::Legacy;
    } else if (name == "n") {
      radio.standard = PhyStandard::Ht;
    } else if (name == "ac") {
      if (!band5) refuse(field->path, "802.11ac is a 5 GHz standard, channel " + std::to_string(channel) + " is not");
      radio.standard = PhyStandard::Vht;
    } else {
      refuse(field->path, "\"" + name + "\" is not one of \"a/g\", \"n\", \"ac\"");
    }
  }
  if (const auto field = fields.optional("widthMhz")) {
    const std::int64_t width = readInteger(*field);
    // The width is checked in steps: first a valid value, then one the standard has, then one the
    // channel's block allows.
    if (width != 20 && width != 40 && width != 80) refuse(field->path, std::to_string(width) + " is not one of 20, 40, 80");
    radio.widthMhz = static_cast<int>(width);
    if (radio.standard == PhyStandard::Legacy && width != 20) refuse(field->path, "802.11a/g channels are 20 MHz wide");
    if (radio.standard == PhyStandard::Ht && width == 80) refuse(field->path, "802.11n channels are 20 or 40 MHz wide");
    if (!widthFitsChannel(radio.widthMhz, channel)) {
      refuse(field->path, "channel " + std::to_string(channel) + " has no " + std::to_string(width) + " MHz block");
    }
  }
  if (const auto field = fields.optional("streams")) {
    radio.streams = static_cast<int>(readIntegerBetween(*field, 1, 4));
    if (radio.standard == PhyStandard::Legacy && radio.streams != 1) refuse(field->path, "802.11a/g has one stream");
  }
  if (const auto field = fields.optional("shortGuardInterval")) {
    radio.shortGuardInterval = readBoolean(*field);
    if (radio.standard == PhyStandard::Legacy && radio.shortGuardInterval) {
      refuse(field->path, "802.11a/g has no short guard interval");
    }
  }
  return radio;
}

std::vector<SiteAccessPoint> readAccessPoints(const Node& node, const SiteMap& map) {
  const Json& array = readArray(node);
  std::vector<SiteAccessPoint> accessPoints;
  // Maps each BSSID to the index of the first access point that had it, so that a repeat names the
  // earlier one, e.g. "... is already the BSSID of accessPoints[1]".
  std::map<std::array<std::uint8_t, 6>, std::size_t> indexOfBssid;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const std::string path = elementPath(node.path, i);
    const Fields fields({array[i], path},
                        {"bssid", "ssid", "channel", "txPowerDbm", "security", "infrastructure", "position", "standard",
                         "widthMhz", "streams", "shortGuardInterval", "utilisation", "extraLossDb"});
    SiteAccessPoint ap;

    const Node bssidNode = fields.required("bssid");
    const std::string bssidText = readString(bssidNode);
    const auto bssid = parseBssid(bssidText);
    if (!bssid) refuse(bssidNode.path, "\"" + bssidText + "\" is not six hex bytes like \"00:1a:2b:3c:4d:5e\"");
    // BSSIDs compare as bytes, so one address written once in upper and once in lower case counts
    // as a repeat.
    const auto [first, inserted] = indexOfBssid.emplace(*bssid, i);
    if (!inserted) {
      refuse(bssidNode.path,
             formatBssid(*bssid) + " is already the BSSID of " + elementPath(node.path, first->second));
    }
    ap.bssid = *bssid;

    ap.ssid = readString(fields.required("ssid"));

    const Node channelNode = fields.required("channel");
    const std::int64_t channel = readInteger(channelNode);
    // The range test comes first, so a value beyond int is refused rather than narrowed to some
    // other number before the table lookup.
    if (channel < std::numeric_limits<int>::min() || channel > std::numeric_limits<int>::max() ||
        lookupChannel(static_cast<int>(channel)) == nullptr) {
      refuse(channelNode.path, std::to_string(channel) + " is not a channel of the channel table");
    }
    ap.channel = static_cast<int>(channel);

    if (const auto power = fields.optional("txPowerDbm")) ap.txPowerDbm = readNumber(*power);

    const Node securityNode = fields.required("security");
    const std::int64_t security = readInteger(securityNode);
    if (security != 0 && security != 1 && security != 2 && security != 3 && security != 99) {
      refuse(securityNode.path, std::to_string(security) + " is not one of 0, 1, 2, 3, 99");
    }
    ap.security = static_cast<std::int32_t>(security);

    if (const auto infrastructure = fields.optional("infrastructure")) ap.infrastructure = readBoolean(*infrastructure);
    ap.position = readPointOnMap(fields.required("position"), map);
    // readRadio gets the same Fields and reads standard, widthMhz, streams and shortGuardInterval
    // from this access point's object; it needs the channel read above.
    ap.radio = readRadio(fields, ap.channel);
    if (const auto field = fields.optional("utilisation")) ap.utilisation = readBetween(*field, 0.0, 1.0);
    if (const auto field = fields.optional("extraLossDb")) ap.extraLossDb = readNonNegative(*field);
    accessPoints.push_back(std::move(ap));
  }
  return accessPoints;
}

std::vector<Interferer> readInterferers(const Node& node, const SiteMap& map) {
  const Json& array = readArray(node);
  std::vector<Interferer> interferers;
  for (std::size_t i = 0; i < array.size(); ++i) {
    const Fields fields({array[i], elementPath(node.path, i)},
                        {"name", "centreMhz", "widthMhz", "powerDbm", "position", "dutyCycle"});
    Interferer interferer;
    // Every interferer field is required; the centre and the width must be above 0 and the duty
    // cycle within 0 to 1, while the power may be any number.
    interferer.name = readString(fields.required("name"));
    interferer.centreMhz = readPositive(fields.required("centreMhz"));
    interferer.widthMhz = readPositive(fields.required("widthMhz"));
    interferer.powerDbm = readNumber(fields.required("powerDbm"));
    interferer.position = readPointOnMap(fields.required("position"), map);
    interferer.dutyCycle = readBetween(fields.required("dutyCycle"), 0.0, 1.0);
    interferers.push_back(std::move(interferer));
  }
  return interferers;
}

SiteEnvironment readEnvironment(const Node& node) {
  const Fields fields(node, {"pathLossExponent", "lossAt1mDb", "shadowingDb", "correlationM", "fadingDb",
                             "noiseFloorDbm"});
  SiteEnvironment environment;
  if (const auto field = fields.optional("pathLossExponent")) environment.pathLossExponent = readPositive(*field);
  if (const auto field = fields.optional("lossAt1mDb")) environment.lossAt1mDb = readNonNegative(*field);
  // Zero deviations are allowed: they make the simulation deterministic.
  if (const auto field = fields.optional("shadowingDb")) environment.shadowingDb = readNonNegative(*field);
  if (const auto field = fields.optional("correlationM")) environment.correlationM = readPositive(*field);
  if (const auto field = fields.optional("fadingDb")) environment.fadingDb = readNonNegative(*field);
  if (const auto field = fields.optional("noiseFloorDbm")) environment.noiseFloorDbm = readNumber(*field);
  return environment;
}

// Needs the access points already read, because the client's SSID must match one of theirs
// exactly.
Client readClient(const Node& node, const std::vector<SiteAccessPoint>& accessPoints) {
  const Fields fields(node, {"ssid", "roamingHysteresisDb", "antennaGainDbi", "streams"});
  Client client;
  const Node ssid = fields.required("ssid");
  client.ssid = readString(ssid);
  const bool broadcast = std::any_of(accessPoints.begin(), accessPoints.end(),
                                     [&](const SiteAccessPoint& ap) { return ap.ssid == client.ssid; });
  if (!broadcast) refuse(ssid.path, "\"" + client.ssid + "\" is not the SSID of any access point");
  if (const auto field = fields.optional("roamingHysteresisDb")) client.roamingHysteresisDb = readNonNegative(*field);
  if (const auto field = fields.optional("antennaGainDbi")) client.antennaGainDbi = readBetween(*field, -20.0, 20.0);
  if (const auto field = fields.optional("streams")) client.streams = static_cast<int>(readIntegerBetween(*field, 1, 4));
  return client;
}

WalkSegment readSegment(const Node& node, const SiteMap& map) {
  const Fields fields(node, {"mode", "clicks"});
  WalkSegment segment;
  const Node mode = fields.required("mode");
  const std::string modeName = readString(mode);
  if (modeName == "continuous") {
    segment.mode = WalkMode::Continuous;
  } else if (modeName == "pointByPoint") {
    segment.mode = WalkMode::PointByPoint;
  } else {
    refuse(mode.path, "unknown walk mode \"" + modeName + "\" (known modes: continuous, pointByPoint)");
  }

  const Node clicks = fields.required("clicks");
  const Json& array = readArray(clicks);
  // Every mode needs at least one click, and for point by point one is enough.
  if (array.empty()) refuse(clicks.path, "a segment needs at least one click");
  for (std::size_t i = 0; i < array.size(); ++i) {
    segment.clicks.push_back(readPointOnMap({array[i], elementPath(clicks.path, i)}, map));
  }
  // A continuous segment needs two clicks and 1 mm of total length, so the clicks [2, 2], [2, 2]
  // pass the count but are refused as zero length.
  if (segment.mode == WalkMode::Continuous) {
    if (segment.clicks.size() < 2) refuse(clicks.path, "a continuous segment needs at least 2 clicks");
    double lengthM = 0.0;
    for (std::size_t i = 1; i < segment.clicks.size(); ++i) {
      lengthM += distanceM(segment.clicks[i - 1], segment.clicks[i]);
    }
    if (lengthM < kMinLengthM) refuse(node.path, "a continuous segment of zero length");
  }
  return segment;
}

Walk readWalk(const Node& node, const SiteMap& map) {
  const Fields fields(node, {"speedMps", "sampleIntervalS", "segments"});
  Walk walk;
  // The speed and interval bounds keep the metres per sample at 0.05 × 0.05 = 0.0025 or more, so
  // the estimate below never divides by 0.
  if (const auto field = fields.optional("speedMps")) walk.speedMps = readBetween(*field, 0.05, 20.0);
  if (const auto field = fields.optional("sampleIntervalS")) walk.sampleIntervalS = readBetween(*field, 0.05, 60.0);
  const Node segments = fields.required("segments");
  const Json& array = readArray(segments);
  if (array.empty()) refuse(segments.path, "a walk needs at least one segment");
  for (std::size_t i = 0; i < array.size(); ++i) {
    walk.segments.push_back(readSegment({array[i], elementPath(segments.path, i)}, map));
  }
  // A walk that would give more samples than any survey holds is a mistake
  // (and would keep the simulator busy for hours).
  double samples = 0.0;
  // For the estimate, point by point counts 2 samples per click, and continuous counts length ÷
  // (speed × interval). A 100 m segment at 1 m/s every 0.5 s gives 100 ÷ 0.5 = 200 samples.
  for (const WalkSegment& segment : walk.segments) {
    double lengthM = 0.0;
    for (std::size_t i = 1; i < segment.clicks.size(); ++i) {
      lengthM += std::hypot(segment.clicks[i].xM - segment.clicks[i - 1].xM, segment.clicks[i].yM - segment.clicks[i - 1].yM);
    }
    samples += segment.mode == WalkMode::PointByPoint ? 2.0 * static_cast<double>(segment.clicks.size())
                                                      : lengthM / (walk.speedMps * walk.sampleIntervalS);
  }
  // For example, 30 km of continuous walk at the minimum of 0.0025 m per sample gives 12 million
  // samples, which is refused.
  if (samples > kMaxWalkSamples) {
    refuse(node.path, "gives about " + formatNumber(std::round(samples)) + " samples, more than " +
                          formatNumber(kMaxWalkSamples) + "; walk faster or sample less often");
  }
  return walk;
}

// The parts are read in an order in which each one's references are known:
// the map before anything placed on it, materials before walls, access
// points before the client.
Site readSite(const Node& root) {
  // Only name, map, materials, walls, accessPoints, client and walk are required; geoReference,
  // interferers and environment keep their defaults when absent.
  const Fields fields(root, {"name", "map", "geoReference", "materials", "walls", "accessPoints", "interferers",
                             "environment", "client", "walk"});
  Site site;
  site.name = readString(fields.required("name"));
  site.map = readMap(fields.required("map"));
  if (const auto field = fields.optional("geoReference")) site.geoReference = readGeoReference(*field);
  site.materials = readMaterials(fields.required("materials"));
  site.walls = readWalls(fields.required("walls"), site.map, site.materials);
  site.accessPoints = readAccessPoints(fields.required("accessPoints"), site.map);
  if (const auto field = fields.optional("interferers")) site.interferers = readInterferers(*field, site.map);
  if (const auto field = fields.optional("environment")) site.environment = readEnvironment(*field);
  site.client = readClient(fields.required("client"), site.accessPoints);
  site.walk = readWalk(fields.required("walk"), site.map);
  return site;
}

// Value of one hex digit, in upper or lower case, or −1 for any other character.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Refusals from both parsing and reading become the error text; the library's own exceptions are
// caught as well and reported with an "unreadable site" prefix.
Result<Site, std::string> parseSite(std::string_view jsonText) {
  try {
    // The document lives in this scope, so every Node that readSite makes still refers to it when
    // the Site is built.
    const Json document = parseDocument(jsonText);
    return readSite(Node{document, ""});
  } catch (const Refusal& refusal) {
    return refusal.message;
  } catch (const nlohmann::json::exception& error) {
    // Not expected: every value's type is checked before it is read.
    return std::string("unreadable site: ") + error.what();
  }
}

Result<Site, std::string> readSiteFile(const std::string& path) {
  std::string reason;
  const auto source = FileByteSource::open(path, reason);
  if (!source) return "cannot open " + path + ": " + reason;
  std::string text;
  std::array<char, 65536> buffer{};
  for (;;) {
    // Reads 64 KiB at a time. A count of 0 ends the loop both at the end of the file and on
    // failure, and failed() tells the two apart afterwards.
    const std::size_t count = source->read(buffer);
    if (count == 0) break;
    text.append(buffer.data(), count);
    // The test runs after each append, so a file of exactly 64 MiB passes, and no more than one
    // buffer beyond the limit is ever held.
    if (text.size() > kMaxSiteFileBytes) return path + " is larger than 64 MiB, too large for a site file";
  }
  // errno still holds the failed read's reason: nothing ran since.
  if (source->failed()) return "cannot read " + path + ": " + std::strerror(errno);
  return parseSite(text);
}

// Writes lower-case hex with colons, each byte as two digits: 0xAB becomes "ab" and 0x05 becomes
// "05", 17 characters in all.
std::string formatBssid(const std::array<std::uint8_t, 6>& bssid) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bssid.size(); ++i) {
    if (i > 0) text += ':';
    text += kDigits[bssid[i] >> 4];
    text += kDigits[bssid[i] & 0x0f];
  }
  return text;
}

// Accepts the shape formatBssid writes, with hex digits in either case: 17 characters, two hex
// digits per byte, and colons at indexes 2, 5, 8, 11 and 14.
std::optional<std::array<std::uint8_t, 6>> parseBssid(std::string_view text) {
  if (text.size() != 17) return std::nullopt;
  std::array<std::uint8_t, 6> bssid{};
  for (std::size_t i = 0; i < bssid.size(); ++i) {
    // Byte i starts at index 3i, so for i > 0 its separating colon sits just before it, at 3i − 1.
    if (i > 0 && text[3 * i - 1] != ':') return std::nullopt;
    const int high = hexDigit(text[3 * i]);
    const int low = hexDigit(text[3 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bssid[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return bssid;
}

}  // namespace corvanta::sim
