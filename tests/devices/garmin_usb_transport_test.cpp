/*
 * Tests GarminUsbPipeTransport, which turns scripted USB pipe transfers into Garmin packets.
 * readPacket joins interrupt chunks into packets. After a Data Available packet (type 0, id 2) it
 * reads the bulk pipe until an empty transfer or kBulkQuietTime, then goes back to the interrupt
 * pipe. Partial transfers and the bulk state survive a read that times out. Malformed transfers
 * are dropped and counted while reading goes on. writePacket sends each packet as one write and
 * follows a write that fills its last USB packet with an empty one.
 */
#include "devices/gps/garmin_usb_transport.h"

#include <gtest/gtest.h>

#include "support/garmin_packets.h"
#include "support/scripted_usb_pipes.h"

namespace corvanta {
namespace {

using namespace std::chrono_literals;
using testing::bulkTransfer;
using testing::garminPacketBytes;
using testing::interruptTransfer;
using testing::pvtPacket;
using testing::ScriptedUsbPipes;
using Pipe = ScriptedUsbPipes::Pipe;

// The packet layer over scripted pipes, on the pipes' clock.
struct ScriptedLayer {
  ScriptedLayer() {
    auto owned = std::make_unique<ScriptedUsbPipes>();
    pipes = owned.get();
    // The transport keeps its deadlines on the scripted clock, which moves only as scripted items
    // are consumed.
    transport = std::make_unique<GarminUsbPipeTransport>(std::move(owned), [this] { return pipes->now; });
  }
  ScriptedUsbPipes* pipes;
  std::unique_ptr<GarminUsbPipeTransport> transport;

  // The packets read until a read times out (or fails).
  std::vector<GarminPacket> readAll(TransportStatus* end = nullptr) {
    std::vector<GarminPacket> packets;
    for (;;) {
      GarminPacketRead read = transport->readPacket(500ms);
      if (read.status != TransportStatus::Ok) {
        if (end != nullptr) *end = read.status;
        return packets;
      }
      packets.push_back(std::move(read.packet));
    }
  }
};

GarminPacket packet(std::uint8_t type, std::uint16_t id, std::vector<std::uint8_t> data = {}) {
  return {type, id, std::move(data)};
}

GarminPacket decoded(const std::vector<std::uint8_t>& bytes) { return decodeGarminPacket(bytes).packet; }

TEST(GarminUsbTransportTest, InterruptTransfersOfOneOrMoreChunks) {
  ScriptedLayer layer;
  // 76 bytes arrive as a full 64-byte chunk followed by a 12-byte one, which ends the transfer.
  const std::vector<std::uint8_t> pvt = pvtPacket(3, 4.0F, 0.8, 0.2);   // 76 bytes: 64 + 12
  // A 12-byte header plus 116 data bytes is 128 bytes, exactly two full chunks. The transfer
  // therefore needs an empty chunk to end.
  const std::vector<std::uint8_t> exact = garminPacketBytes(20, 99, std::vector<std::uint8_t>(116, 5));  // 128
  // Session Started, with its four data bytes, is handed out as is.
  interruptTransfer(*layer.pipes, garminPacketBytes(0, 6, {1, 2, 3, 4}));
  interruptTransfer(*layer.pipes, pvt, 100ms);
  interruptTransfer(*layer.pipes, exact, 100ms);
  interruptTransfer(*layer.pipes, garminPacketBytes(20, 1), 100ms);
  TransportStatus end = TransportStatus::Ok;
  const std::vector<GarminPacket> packets = layer.readAll(&end);
  // After the last packet, the read ends by timing out.
  EXPECT_EQ(end, TransportStatus::TimedOut);
  ASSERT_EQ(packets.size(), 4U);
  EXPECT_EQ(packets[0], packet(0, 6, {1, 2, 3, 4}));
  EXPECT_EQ(packets[1], decoded(pvt));
  EXPECT_EQ(packets[2], decoded(exact)) << "a transfer that fills its chunks ends at the empty one";
  EXPECT_EQ(packets[3], packet(20, 1));
  EXPECT_EQ(layer.transport->malformedCount(), 0U);
  // No Data Available arrived, so the bulk pipe is never read.
  EXPECT_EQ(layer.pipes->bulkReads, 0);
}

TEST(GarminUsbTransportTest, DataAvailableReadsTheBulkPipeUntilAnEmptyTransfer) {
  ScriptedLayer layer;
  const std::vector<std::uint8_t> pvt = pvtPacket(3, 4.0F, 0.8, 0.2);
  std::vector<std::uint8_t> two = garminPacketBytes(20, 14, {1, 2});
  const std::vector<std::uint8_t> second = garminPacketBytes(20, 38, {7});
  two.insert(two.end(), second.begin(), second.end());
  bulkTransfer(*layer.pipes, pvt);
  interruptTransfer(*layer.pipes, garminPacketBytes(0, 2));             // data available
  layer.pipes->transfer(Pipe::Bulk, two, 10ms);                           // two packets in one transfer
  layer.pipes->transfer(Pipe::Bulk, garminPacketBytes(20, 12), 10ms);
  layer.pipes->transfer(Pipe::Bulk, {});
  interruptTransfer(*layer.pipes, garminPacketBytes(20, 1), 10ms);       // back on the interrupt pipe
  const std::vector<GarminPacket> packets = layer.readAll();
  ASSERT_EQ(packets.size(), 5U);
  // A single bulk transfer may hold several packets, and each is handed out in order. The empty
  // bulk transfer ends the bulk phase, and the last packet comes from the interrupt pipe again.
  EXPECT_EQ(packets[0], decoded(pvt)) << "Data Available itself is not handed out";
  EXPECT_EQ(packets[1], packet(20, 14, {1, 2}));
  EXPECT_EQ(packets[2], packet(20, 38, {7}));
  EXPECT_EQ(packets[3], packet(20, 12));
  EXPECT_EQ(packets[4], packet(20, 1));
  // Every scripted item must be consumed.
  EXPECT_TRUE(layer.pipes->exhausted());
}

TEST(GarminUsbTransportTest, BulkPipeWithoutAnEndGoesBackToTheInterruptPipeAfterAQuietTime) {
  ScriptedLayer layer;
  interruptTransfer(*layer.pipes, garminPacketBytes(0, 2));
  // Without an empty transfer the bulk phase can only end by kBulkQuietTime passing with no data.
  layer.pipes->transfer(Pipe::Bulk, garminPacketBytes(20, 12));          // no empty transfer after it
  interruptTransfer(*layer.pipes, garminPacketBytes(20, 1), 100ms);
  GarminPacketRead read = layer.transport->readPacket(2000ms);
  ASSERT_EQ(read.status, TransportStatus::Ok);
  EXPECT_EQ(read.packet, packet(20, 12));
  read = layer.transport->readPacket(2000ms);
  ASSERT_EQ(read.status, TransportStatus::Ok);
  EXPECT_EQ(read.packet, packet(20, 1));
  // The clock ends at exactly one quiet time, which shows the transport waited once on the bulk
  // pipe before switching.
  EXPECT_EQ(layer.pipes->now, GarminUsbPipeTransport::kBulkQuietTime) << "one quiet time on the bulk pipe";
}

TEST(GarminUsbTransportTest, ADeadlineCutsABulkWaitWithoutLosingTheBulkData) {
  ScriptedLayer layer;
  interruptTransfer(*layer.pipes, garminPacketBytes(0, 2));
  layer.pipes->transfer(Pipe::Bulk, garminPacketBytes(20, 12), 300ms);
  layer.pipes->transfer(Pipe::Bulk, {});
  // The bulk data is 300 ms away, so a 200 ms read times out. The next read must still be on the
  // bulk pipe and get the packet.
  EXPECT_EQ(layer.transport->readPacket(200ms).status, TransportStatus::TimedOut);
  const GarminPacketRead read = layer.transport->readPacket(200ms);
  ASSERT_EQ(read.status, TransportStatus::Ok);
  EXPECT_EQ(read.packet, packet(20, 12));
}

TEST(GarminUsbTransportTest, ATransferCutByATimeOutIsCompletedByTheNextRead) {
  ScriptedLayer layer;
  const std::vector<std::uint8_t> pvt = pvtPacket(3, 4.0F, 0.8, 0.2);
  layer.pipes->transfer(Pipe::Interrupt, std::vector<std::uint8_t>(pvt.begin(), pvt.begin() + 64));
  layer.pipes->transfer(Pipe::Interrupt, std::vector<std::uint8_t>(pvt.begin() + 64, pvt.end()), 400ms);
  // Only the first 64-byte chunk arrives before the 300 ms deadline. It is kept, and the next read
  // joins it with the 12-byte rest.
  EXPECT_EQ(layer.transport->readPacket(300ms).status, TransportStatus::TimedOut);
  const GarminPacketRead read = layer.transport->readPacket(300ms);
  ASSERT_EQ(read.status, TransportStatus::Ok);
  EXPECT_EQ(read.packet, decoded(pvt));
}

TEST(GarminUsbTransportTest, MalformedTransfersAreDroppedAndReadingGoesOn) {
  const std::vector<std::uint8_t> good = garminPacketBytes(20, 1, {42});
  std::vector<std::uint8_t> goodThenCut = good;
  goodThenCut.insert(goodThenCut.end(), {20, 0, 0});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool onBulk;
    std::size_t packetsBefore;  // whole packets ahead of the bad bytes
  };
  // Each case is counted once in malformedCount, and the packet after it still arrives. In the
  // last case the good packet is handed out first, then the three trailing bytes, too few for a
  // header, are dropped.
  const std::vector<Case> cases = {
      {"shorter than a header", {20, 0, 0, 0, 51}, false, 0},
      {"data cut short", garminPacketBytes(20, 51, {1, 2, 3}, 10), false, 0},
      {"size larger than the bytes", garminPacketBytes(20, 51, std::vector<std::uint8_t>(40, 1), 60), false, 0},
      {"absurd size", garminPacketBytes(20, 51, {1, 2, 3}, 0xFFFFFFF0), false, 0},
      {"absurd size on the bulk pipe", garminPacketBytes(20, 51, {1, 2, 3}, 0x7FFFFFFF), true, 0},
      {"a packet and a cut one", goodThenCut, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedLayer layer;
    if (c.onBulk) {
      bulkTransfer(*layer.pipes, c.bytes);
    } else {
      interruptTransfer(*layer.pipes, c.bytes);
    }
    interruptTransfer(*layer.pipes, garminPacketBytes(20, 2, {7}), 10ms);
    const std::vector<GarminPacket> packets = layer.readAll();
    ASSERT_EQ(packets.size(), c.packetsBefore + 1);
    EXPECT_EQ(packets.back(), packet(20, 2, {7})) << "the packet after the bad one still arrives";
    EXPECT_EQ(layer.transport->malformedCount(), 1U);
  }
}

TEST(GarminUsbTransportTest, AnEndlessInterruptTransferIsDroppedWithoutGrowing) {
  ScriptedLayer layer;
  // 100 full chunks: beyond the largest packet long before the transfer
  // ends with its short chunk.
  std::vector<std::uint8_t> endless = garminPacketBytes(20, 51, std::vector<std::uint8_t>(64 * 100 - 12 + 5, 1), 100);
  layer.pipes->transfer(Pipe::Interrupt, endless);
  interruptTransfer(*layer.pipes, garminPacketBytes(20, 2, {7}), 10ms);
  const std::vector<GarminPacket> packets = layer.readAll();
  ASSERT_EQ(packets.size(), 1U);
  EXPECT_EQ(packets[0], packet(20, 2, {7}));
  EXPECT_EQ(layer.transport->malformedCount(), 1U);
}

TEST(GarminUsbTransportTest, DeviceGoneMidTransfer) {
  for (const bool onBulk : {false, true}) {
    SCOPED_TRACE(onBulk ? "bulk" : "interrupt");
    ScriptedLayer layer;
    const std::vector<std::uint8_t> pvt = pvtPacket(3, 4.0F, 0.8, 0.2);
    if (onBulk) {
      interruptTransfer(*layer.pipes, garminPacketBytes(0, 2));
      layer.pipes->status(Pipe::Bulk, TransportStatus::Closed, 5ms);
    } else {
      layer.pipes->transfer(Pipe::Interrupt, std::vector<std::uint8_t>(pvt.begin(), pvt.begin() + 64));
      layer.pipes->status(Pipe::Interrupt, TransportStatus::Closed, 5ms);
    }
    // Whether the pipe closes mid-transfer or during a bulk phase, the read reports Closed and
    // lastError describes it.
    EXPECT_EQ(layer.transport->readPacket(500ms).status, TransportStatus::Closed);
    EXPECT_FALSE(layer.transport->lastError().empty());
  }
}

TEST(GarminUsbTransportTest, WritesEndAFullLastUsbPacketWithAnEmptyOne) {
  ScriptedLayer layer;
  // With 64-byte USB packets: 12 bytes go as one write; 12 + 52 = 64 fills a USB packet, so an
  // empty write follows; 12 + 116 = 128 fills two USB packets, is written as one 128-byte write,
  // and is also followed by an empty one. That makes five writes in all.
  layer.pipes->packetSize = 64;
  ASSERT_EQ(layer.transport->writePacket({0, 5, {}}, 500ms), TransportStatus::Ok);
  ASSERT_EQ(layer.transport->writePacket({20, 10, std::vector<std::uint8_t>(52, 1)}, 500ms), TransportStatus::Ok);
  ASSERT_EQ(layer.transport->writePacket({20, 10, std::vector<std::uint8_t>(116, 1)}, 500ms), TransportStatus::Ok);
  ASSERT_EQ(layer.pipes->written.size(), 5U);
  EXPECT_EQ(layer.pipes->written[0], garminPacketBytes(0, 5));
  EXPECT_EQ(layer.pipes->written[1].size(), 64U);
  EXPECT_TRUE(layer.pipes->written[2].empty());
  EXPECT_EQ(layer.pipes->written[3].size(), 128U);
  EXPECT_TRUE(layer.pipes->written[4].empty());

  // A write result of Closed is passed back to the caller of writePacket.
  layer.pipes->writeResults = {TransportStatus::Closed};
  EXPECT_EQ(layer.transport->writePacket({0, 5, {}}, 500ms), TransportStatus::Closed);
}

}  // namespace
}  // namespace corvanta
