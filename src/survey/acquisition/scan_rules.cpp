#include "survey/acquisition/scan_rules.h"

#include <algorithm>
#include <cmath>

namespace corvanta {

namespace {

constexpr std::uint8_t kElementSsid = 0;
constexpr std::uint8_t kElementSupportedRates = 1;
constexpr std::uint8_t kElementHtCapabilities = 45;
constexpr std::uint8_t kElementRsn = 48;
constexpr std::uint8_t kElementExtendedRates = 50;
constexpr std::uint8_t kElementHtOperation = 61;
constexpr std::uint8_t kElementVhtCapabilities = 191;
constexpr std::uint8_t kElementVhtOperation = 192;
constexpr std::uint8_t kElementVendor = 221;
constexpr std::uint8_t kElementExtension = 255;
constexpr std::uint8_t kExtensionHeCapabilities = 35;

// Calls visit(id, body) for every element that lies wholly inside the list;
// visit returns false to stop. An element whose length runs past the end
// ends the walk: what follows it cannot be told apart from garbage.
template <typename Visit>
void forEachElement(std::span<const std::uint8_t> ies, Visit visit) {
  std::size_t offset = 0;
  while (offset + 1 < ies.size()) {
    const std::uint8_t id = ies[offset];
    const std::size_t length = ies[offset + 1];
    if (offset + 2 + length > ies.size()) return;
    if (!visit(id, ies.subspan(offset + 2, length))) return;
    offset += 2 + length;
  }
}

bool isSuite(std::span<const std::uint8_t> body, std::size_t at, std::uint8_t type) {
  return at + 4 <= body.size() && body[at] == 0x00 && body[at + 1] == 0x0F && body[at + 2] == 0xAC &&
         body[at + 3] == type;
}

std::uint16_t le16(std::span<const std::uint8_t> body, std::size_t at) {
  return static_cast<std::uint16_t>(body[at] | (body[at + 1] << 8));
}

// The code an RSN element gives. Layout of the body: version (2), group
// cipher suite (4), pairwise count (2), pairwise suites (4 each), AKM count
// (2), AKM suites (4 each), capabilities ...
int rsnCode(std::span<const std::uint8_t> body) {
  if (body.size() < 2 || body[0] != 1 || body[1] != 0) return -1;
  if (body.size() < 12) return 3;
  int code = -1;
  const std::size_t pairwiseCount = le16(body, 6);
  std::size_t at = 8;
  for (std::size_t i = 0; i < pairwiseCount && at + 4 <= body.size(); ++i, at += 4) {
    if (isSuite(body, at, 0x04) || isSuite(body, at, 0x08) || isSuite(body, at, 0x09) ||
        isSuite(body, at, 0x0A)) {
      code = 3;
    } else if (isSuite(body, at, 0x02)) {
      code = std::max(code, 2);
    }
  }
  if (code < 3 && at + 2 <= body.size() && at == 8 + 4 * pairwiseCount) {
    const std::size_t akmCount = le16(body, at);
    at += 2;
    for (std::size_t i = 0; i < akmCount && at + 4 <= body.size(); ++i, at += 4) {
      // SAE, FT-SAE, SAE with group-dependent hash, its FT form; OWE.
      if (isSuite(body, at, 0x08) || isSuite(body, at, 0x09) || isSuite(body, at, 0x18) ||
          isSuite(body, at, 0x19) || isSuite(body, at, 0x12)) {
        code = 3;
      }
    }
  }
  return code;
}

// Data subcarriers of an OFDM symbol per channel width, HT/VHT and HE.
double htSubcarriers(int widthMhz) {
  switch (widthMhz) {
    case 40: return 108;
    case 80: return 234;
    case 160: return 468;
    default: return 52;
  }
}

double heSubcarriers(int widthMhz) {
  switch (widthMhz) {
    case 40: return 468;
    case 80: return 980;
    case 160: return 1960;
    default: return 234;
  }
}

// What the elements say about rates and widths, gathered in one walk.
struct RateElements {
  int legacyHalfMbps = 0;
  std::span<const std::uint8_t> htCapabilities;
  std::span<const std::uint8_t> htOperation;
  std::span<const std::uint8_t> vhtCapabilities;
  std::span<const std::uint8_t> vhtOperation;
  std::span<const std::uint8_t> heCapabilities;  // after the extension id
  bool hasHt = false, hasHtOperation = false, hasVht = false, hasVhtOperation = false, hasHe = false;
};

RateElements gatherRateElements(std::span<const std::uint8_t> ies) {
  RateElements found;
  forEachElement(ies, [&](std::uint8_t id, std::span<const std::uint8_t> body) {
    switch (id) {
      case kElementSupportedRates:
      case kElementExtendedRates:
        for (const std::uint8_t byte : body) {
          const int value = byte & 0x7F;
          // 121..127 with the basic bit are BSS membership selectors (HT,
          // VHT, HE, SAE hash-to-element ...), not rates.
          if ((byte & 0x80) != 0 && value >= 121) continue;
          found.legacyHalfMbps = std::max(found.legacyHalfMbps, value);
        }
        break;
      case kElementHtCapabilities:
        if (body.size() >= 7) {
          found.htCapabilities = body;
          found.hasHt = true;
        }
        break;
      case kElementHtOperation:
        if (body.size() >= 2) {
          found.htOperation = body;
          found.hasHtOperation = true;
        }
        break;
      case kElementVhtCapabilities:
        if (body.size() >= 12) {
          found.vhtCapabilities = body;
          found.hasVht = true;
        }
        break;
      case kElementVhtOperation:
        if (body.size() >= 3) {
          found.vhtOperation = body;
          found.hasVhtOperation = true;
        }
        break;
      case kElementExtension:
        // Extension id, MAC capabilities (6), PHY capabilities (11), then
        // the HE-MCS maps: receive and transmit up to 80 MHz (2 + 2), and
        // the same for 160 MHz when the PHY capabilities announce it.
        if (body.size() >= 22 && body[0] == kExtensionHeCapabilities) {
          found.heCapabilities = body.subspan(1);
          found.hasHe = true;
        }
        break;
      default:
        break;
    }
    return true;
  });
  return found;
}

// The width the BSS operates at, from its HT and VHT operation elements;
// 0 when it announces none (then each generation's capability decides).
int operatingWidthMhz(const RateElements& found) {
  if (!found.hasHtOperation && !found.hasVhtOperation) return 0;
  int width = 20;
  if (found.hasHtOperation) {
    const std::uint8_t info = found.htOperation[1];
    const int secondaryOffset = info & 0x03;
    if (secondaryOffset != 0 && (info & 0x04) != 0) width = 40;
  }
  if (found.hasVhtOperation) {
    const std::uint8_t vhtWidth = found.vhtOperation[0];
    const std::uint8_t segment1 = found.vhtOperation[2];
    if (vhtWidth == 1) {
      width = segment1 != 0 ? 160 : 80;
    } else if (vhtWidth == 2 || vhtWidth == 3) {
      width = 160;
    }
  }
  return width;
}

int limitWidth(int capableMhz, int operatingMhz) {
  return operatingMhz == 0 ? capableMhz : std::min(capableMhz, operatingMhz);
}

double htRate(const RateElements& found, int operatingMhz) {
  if (!found.hasHt) return 0;
  const std::uint16_t info = le16(found.htCapabilities, 0);
  const int width = limitWidth((info & 0x0002) != 0 ? 40 : 20, operatingMhz);
  const bool shortGi = width == 40 ? (info & 0x0040) != 0 : (info & 0x0020) != 0;
  // Receive MCS bitmask from body byte 3: byte k holds MCS 8k..8k+7, the
  // MCS of k + 1 spatial streams.
  int streams = 0;
  for (int k = 0; k < 4; ++k) {
    if (found.htCapabilities[3 + static_cast<std::size_t>(k)] != 0) streams = k + 1;
  }
  // MCS 7 of each stream: 64-QAM at coding rate 5/6, 5 data bits per subcarrier.
  return streams * htSubcarriers(width) * 5.0 / (shortGi ? 3.6 : 4.0);
}

double vhtRate(const RateElements& found, int operatingMhz) {
  if (!found.hasVht) return 0;
  const std::span<const std::uint8_t> body = found.vhtCapabilities;
  const std::uint32_t info = static_cast<std::uint32_t>(body[0]) | (static_cast<std::uint32_t>(body[1]) << 8) |
                             (static_cast<std::uint32_t>(body[2]) << 16) |
                             (static_cast<std::uint32_t>(body[3]) << 24);
  const int capable = ((info >> 2) & 0x3) != 0 ? 160 : 80;
  const int width = limitWidth(capable, operatingMhz);
  bool shortGi = false;
  if (width == 160) {
    shortGi = (info & 0x40) != 0;
  } else if (width == 80) {
    shortGi = (info & 0x20) != 0;
  } else if (found.hasHt) {
    const std::uint16_t htInfo = le16(found.htCapabilities, 0);
    shortGi = width == 40 ? (htInfo & 0x0040) != 0 : (htInfo & 0x0020) != 0;
  }
  const std::uint16_t receiveMap = le16(body, 4);
  double best = 0;
  for (int streams = 1; streams <= 8; ++streams) {
    const int support = (receiveMap >> (2 * (streams - 1))) & 0x3;
    if (support == 3) continue;
    int mcs = 7 + support;
    // MCS 9 does not exist at 20 MHz except for 3 and 6 streams.
    if (width == 20 && mcs == 9 && streams != 3 && streams != 6) mcs = 8;
    // Data bits per subcarrier: MCS 7 64-QAM 5/6, MCS 8 256-QAM 3/4, MCS 9 256-QAM 5/6.
    const double bits = mcs == 7 ? 5.0 : mcs == 8 ? 6.0 : 20.0 / 3.0;
    best = std::max(best, streams * htSubcarriers(width) * bits / (shortGi ? 3.6 : 4.0));
  }
  return best;
}

double heRate(const RateElements& found, int operatingMhz) {
  if (!found.hasHe) return 0;
  const std::span<const std::uint8_t> body = found.heCapabilities;  // starts at the MAC capabilities
  const std::uint8_t widthSet = body[6];                              // first PHY capability byte
  int capable = 20;
  if ((widthSet & 0x08) != 0) {
    capable = 160;
  } else if ((widthSet & 0x04) != 0) {
    capable = 80;
  } else if ((widthSet & 0x02) != 0) {
    capable = 40;
  }
  int width = limitWidth(capable, operatingMhz);
  std::uint16_t receiveMap = le16(body, 17);
  if (width == 160) {
    if (body.size() >= 25) {
      receiveMap = le16(body, 21);
    } else {
      width = 80;
    }
  }
  double best = 0;
  for (int streams = 1; streams <= 8; ++streams) {
    const int support = (receiveMap >> (2 * (streams - 1))) & 0x3;
    if (support == 3) continue;
    // MCS 7 64-QAM 5/6, MCS 9 256-QAM 5/6, MCS 11 1024-QAM 5/6.
    const double bits = support == 0 ? 5.0 : support == 1 ? 20.0 / 3.0 : 25.0 / 3.0;
    // 12.8 us symbol plus the shortest guard interval, 0.8 us.
    best = std::max(best, streams * heSubcarriers(width) * bits / 13.6);
  }
  return best;
}

}  // namespace

std::optional<int> channelFromFrequency(int frequencyMhz) {
  if (isUnrecordableFrequency(frequencyMhz)) return std::nullopt;
  if (frequencyMhz == 2484) return 14;
  if (frequencyMhz >= 2412 && frequencyMhz < 2484) return (frequencyMhz - 2412) / 5 + 1;
  if (frequencyMhz >= 5000 && frequencyMhz < 5925) return (frequencyMhz - 5000) / 5;
  return frequencyMhz;
}

bool isUnrecordableFrequency(int frequencyMhz) {
  return (frequencyMhz >= 5925 && frequencyMhz <= 7125) || (frequencyMhz >= 57000 && frequencyMhz <= 71000);
}

SecurityCode securityFromIes(bool privacy, std::span<const std::uint8_t> ies) {
  if (!privacy) return SecurityCode::Clear;
  int code = 1;
  if (ies.size() < 13) return SecurityCode::Wep;
  forEachElement(ies, [&](std::uint8_t id, std::span<const std::uint8_t> body) {
    if (id == kElementRsn) {
      code = std::max(code, rsnCode(body));
    } else if (id == kElementVendor && body.size() > 3 && body[0] == 0x00 && body[1] == 0x50 &&
               body[2] == 0xF2 && body[3] == 0x01) {
      code = std::max(code, 2);
    }
    return code < 3;
  });
  return static_cast<SecurityCode>(code);
}

// The highest rate is the largest of:
//   legacy: the largest Supported Rates / Extended Supported Rates value r
//     (500 kbit/s units, basic bit masked, membership selectors skipped),
//     as (r + 1) / 2 Mbit/s;
//   HT:  streams x subcarriers(width) x 5 / symbol, where streams is the
//     highest spatial stream with an MCS bit in the receive MCS set (MCS 7,
//     64-QAM 5/6 = 5 bits per subcarrier), subcarriers 52 at 20 MHz and 108
//     at 40 MHz, symbol 4.0 us or 3.6 us with the short guard interval of
//     that width;
//   VHT: over every stream count n of the receive MCS map, n x
//     subcarriers(width) x bits(MCS 7, 8 or 9 = 5, 6, 20/3) / symbol, with
//     subcarriers 234 at 80 MHz and 468 at 160 MHz;
//   HE:  over every stream count n of the receive HE-MCS map of the width,
//     n x subcarriers(width) x bits(MCS 7, 9 or 11 = 5, 20/3, 25/3) / 13.6 us,
//     with subcarriers 234, 468, 980 and 1960 at 20, 40, 80 and 160 MHz.
// The width of each generation is what its capabilities allow, limited to
// what the HT and VHT operation elements say the BSS runs at (an AP on a
// 20 MHz channel that could do 40 MHz offers the 20 MHz rates).
// Examples: 11g 54; HT20 two streams 130 (144 short GI); VHT80 two
// streams MCS 9 short GI 867; HE80 two streams MCS 11 1201.
int highestRateMbps(std::span<const std::uint8_t> ies) {
  const RateElements found = gatherRateElements(ies);
  const int operating = operatingWidthMhz(found);
  double best = (found.legacyHalfMbps + 1) / 2;  // whole Mbit/s: 11 (5.5) gives 6
  best = std::max({best, htRate(found, operating), vhtRate(found, operating), heRate(found, operating)});
  return static_cast<int>(std::lround(best));
}

std::string ssidFromIes(std::span<const std::uint8_t> ies) {
  std::string ssid;
  forEachElement(ies, [&](std::uint8_t id, std::span<const std::uint8_t> body) {
    if (id != kElementSsid) return true;
    const std::span<const std::uint8_t> bytes = body.first(std::min<std::size_t>(body.size(), 32));
    // A hidden network sends an empty SSID or one of zero bytes.
    if (std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; })) {
      ssid.assign(bytes.begin(), bytes.end());
    }
    return false;
  });
  return ssid;
}

bool addToScanList(ScanList& list, const ScanEntry& entry, const MacAddress& excludeBssid, int excludeChannel) {
  if (entry.signalDbm >= 0) return false;
  if (entry.bssid == excludeBssid && entry.channel == excludeChannel) return false;
  for (const ScanEntry& listed : list.entries) {
    if (listed.bssid == entry.bssid && listed.channel == entry.channel) return false;
  }
  list.entries.push_back(entry);
  return true;
}

}  // namespace corvanta
