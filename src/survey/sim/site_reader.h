#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "survey/sim/site.h"

namespace corvanta::sim {

// Reads a simulated site from its JSON description (examples/office/site.json
// is a complete one). The reader is strict, because a site that is only
// nearly right gives a survey that is quietly wrong:
// - every key must be a known field, and no key may appear twice in an
//   object, so a misspelt optional field is refused rather than ignored;
// - fields without a documented default are required;
// - values are checked against the map (positions inside it), the material
//   list, the channel table and each other (BSSIDs unique, the client's SSID
//   broadcast by some access point, an access point's standard, width and
//   streams ones its band and channel have).
//
// Either the whole site or one message comes back; nothing throws. The
// message starts with the path of the offending field, written as in
// JavaScript ("accessPoints[2].channel: 14 is not a channel of the channel
// table"), or, for text that is not JSON at all, with the line and column
// (both from 1) of the character at which the JSON parser gave up: the last
// character of the offending token, or one past the end of the text when it
// ends too early ("line 12, column 5: syntax error ..."). Fields without a
// value in the file keep the defaults of site.h; materials come out sorted
// by name, and walls refer to them by index. map.image is kept as written
// (a path relative to the site file).
Result<Site, std::string> parseSite(std::string_view jsonText);

// parseSite on the contents of the file at `path`. Besides parseSite's
// messages: "cannot open PATH: REASON", "cannot read PATH: REASON", and a
// refusal of files over 64 MiB (no site is that large; it also stops a
// device file from being read forever).
Result<Site, std::string> readSiteFile(const std::string& path);

// "00:1a:2b:3c:4d:5e": six bytes as two lower-case hex digits each,
// separated by colons.
std::string formatBssid(const std::array<std::uint8_t, 6>& bssid);

// The bytes of a BSSID written as formatBssid writes it, hex digits of
// either case; none for anything else (other separators, missing digits,
// surrounding spaces).
std::optional<std::array<std::uint8_t, 6>> parseBssid(std::string_view text);

}  // namespace corvanta::sim
