#include "survey/acquisition/worker_message_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace corvanta {
namespace {

using namespace std::chrono_literals;

WorkerMessage problem(int stringId) {
  WorkerMessage message;
  message.kind = WorkerMessageKind::Problem;
  message.first = stringId;
  return message;
}

WorkerMessage measurementMessage(std::int16_t signalDbm) {
  WorkerMessage message;
  message.kind = WorkerMessageKind::Measurement;
  message.measurement = std::make_unique<Measurement>();
  message.measurement->signalDbm = signalDbm;
  return message;
}

TEST(WorkerMessageQueueTest, PostsAndSendsArriveInOrderAndSendsGetTheAnswer) {
  std::atomic<int> notified{0};
  WorkerMessageQueue queue([&] { ++notified; });
  queue.post(measurementMessage(-61));
  auto answer = std::async(std::launch::async, [&] { return queue.send(problem(174)); });
  ASSERT_TRUE(queue.waitForMessage(5s));
  while (queue.pending() < 2) std::this_thread::yield();

  std::vector<WorkerMessageKind> kinds;
  std::unique_ptr<Measurement> received;
  const std::size_t handled = queue.drain([&](WorkerMessage& message) {
    kinds.push_back(message.kind);
    if (message.measurement) received = std::move(message.measurement);
    return message.kind == WorkerMessageKind::Problem ? 1 : 0;
  });
  EXPECT_EQ(handled, 2u);
  EXPECT_EQ(kinds, (std::vector<WorkerMessageKind>{WorkerMessageKind::Measurement, WorkerMessageKind::Problem}));
  ASSERT_NE(received, nullptr) << "the measurement's ownership passed to the receiver";
  EXPECT_EQ(received->signalDbm, -61);
  EXPECT_EQ(answer.get(), 1);
  EXPECT_EQ(notified.load(), 2);
  EXPECT_EQ(queue.pending(), 0u);
}

// The receiver is gone or the worker is being stopped: a send that nobody
// answers returns no answer instead of waiting for ever.
TEST(WorkerMessageQueueTest, CancelAndCloseReleaseAWaitingSend) {
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "cancel");
    WorkerMessageQueue queue;
    auto answer = std::async(std::launch::async, [&] { return queue.send(problem(229)); });
    ASSERT_TRUE(queue.waitForMessage(5s));
    if (close) {
      queue.close();
    } else {
      queue.cancelSends();
    }
    EXPECT_EQ(answer.get(), std::nullopt);
    EXPECT_EQ(queue.pending(), 0u) << "the question nobody waits for is taken back";
    EXPECT_EQ(queue.send(problem(229)), std::nullopt) << "and later sends do not wait";
    int handled = 0;
    queue.drain([&](WorkerMessage&) { return ++handled; });
    EXPECT_EQ(handled, 0);
  }
}

TEST(WorkerMessageQueueTest, ResumedSendsWaitAgainButAClosedQueueStaysClosed) {
  WorkerMessageQueue queue;
  queue.cancelSends();
  queue.resumeSends();
  auto answer = std::async(std::launch::async, [&] { return queue.send(problem(0)); });
  ASSERT_TRUE(queue.waitForMessage(5s));
  queue.drain([](WorkerMessage&) { return 5; });
  EXPECT_EQ(answer.get(), 5);

  queue.close();
  queue.resumeSends();
  EXPECT_EQ(queue.send(problem(0)), std::nullopt);
  queue.post(measurementMessage(-50));
  EXPECT_EQ(queue.pending(), 0u) << "posts to a receiver that is gone are dropped";
}

TEST(WorkerMessageQueueTest, DrainHandlesOnlyWhatWasQueuedWhenItBegan) {
  WorkerMessageQueue queue;
  queue.post(measurementMessage(-50));
  int handled = 0;
  queue.drain([&](WorkerMessage&) {
    queue.post(measurementMessage(-51));   // a worker posting as fast as the receiver handles
    return ++handled;
  });
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(queue.pending(), 1u);
}

TEST(WorkerMessageQueueTest, WaitForMessageTimesOutOnAnEmptyQueue) {
  WorkerMessageQueue queue;
  EXPECT_FALSE(queue.waitForMessage(1ms));
}

}  // namespace
}  // namespace corvanta
