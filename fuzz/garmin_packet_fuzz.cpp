// Feeds arbitrary bytes to the Garmin packet decoder, the position record
// decoder and, as a script of USB transfers, through the USB packet layer
// into GarminLink: no crash, whole packets only within the sizes, every fix
// a finite position on the globe, and no read outliving its deadline.
//
// The script: a step byte (bit 0: bulk pipe; bits 1-2 == 3: a status,
// bit 3 picks Closed or Failed; bits 4-7: delay in 50 ms), then for a
// transfer a length byte and that many bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "devices/gps/garmin_link.h"
#include "devices/gps/garmin_protocol.h"
#include "support/scripted_usb_pipes.h"

namespace {

using namespace corvanta;
using namespace std::chrono_literals;

void check(bool condition) {
  if (!condition) std::abort();
}

void checkFix(const GpsFix& fix) {
  check(std::isfinite(fix.latitude) && std::isfinite(fix.longitude));
  check(std::abs(fix.latitude) <= 90.0 && std::abs(fix.longitude) <= 180.0);
  check(fix.accuracy >= 0);
}

void decodeAll(std::span<const std::uint8_t> bytes) {
  std::span<const std::uint8_t> rest = bytes;
  while (!rest.empty()) {
    const GarminDecodeResult decoded = decodeGarminPacket(rest);
    if (decoded.status != GarminDecodeStatus::Ok) {
      check(decoded.consumed == 0 && decoded.packet.data.empty());
      break;
    }
    check(decoded.packet.data.size() <= kGarminMaxDataSize);
    check(decoded.consumed == kGarminHeaderSize + decoded.packet.data.size() && decoded.consumed <= rest.size());
    // What was read writes back as the same packet (reserved bytes aside).
    const std::vector<std::uint8_t> again = encodeGarminPacket(decoded.packet);
    check(decodeGarminPacket(again).packet == decoded.packet);
    rest = rest.subspan(decoded.consumed);
  }
  if (const std::optional<GarminPvt> pvt = decodeGarminPvt(bytes); pvt && hasGarminPosition(*pvt)) {
    checkFix(garminFix(*pvt));
  }
}

void runLink(std::span<const std::uint8_t> bytes) {
  auto owned = std::make_unique<testing::ScriptedUsbPipes>();
  testing::ScriptedUsbPipes& pipes = *owned;
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::uint8_t step = bytes[at++];
    const auto pipe = (step & 1) != 0 ? testing::ScriptedUsbPipes::Pipe::Bulk : testing::ScriptedUsbPipes::Pipe::Interrupt;
    const auto delay = std::chrono::milliseconds(50 * (step >> 4));
    if ((step & 0x06) == 0x06) {
      pipes.status(pipe, (step & 0x08) != 0 ? TransportStatus::Closed : TransportStatus::Failed, delay);
      continue;
    }
    const std::size_t length = at < bytes.size() ? bytes[at++] : 0;
    const std::size_t take = std::min(length, bytes.size() - at);
    pipes.transfer(pipe, std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                                   bytes.begin() + static_cast<std::ptrdiff_t>(at + take)),
                   delay);
    at += take;
  }
  auto now = [&pipes] { return pipes.now; };
  GarminLink link(std::make_unique<GarminUsbPipeTransport>(std::move(owned), now), nullptr,
                  GpsLinkClock{now, [&pipes](std::chrono::milliseconds pause) { pipes.now += pause; }});

  auto start = pipes.now;
  const bool connected = link.connect();
  check(pipes.now - start <= GarminLink::kSessionStartLimit +
                                 GarminLink::kConnectAttempts * (GarminLink::kReadLimit + GarminLink::kConnectRetryPause));
  if (!connected) return;
  for (int read = 0; read < 4; ++read) {
    start = pipes.now;
    GpsFix fix;
    const int result = link.readFix(read == 0, fix);
    check(pipes.now - start <= GarminLink::kReadLimit);
    check(result >= -1 && result <= 1);
    if (result == 1) checkFix(fix);
    if (result < 0) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  decodeAll(bytes);
  runLink(bytes);
  return 0;
}
