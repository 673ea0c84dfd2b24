#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "survey/acquisition/worker_messages.h"

namespace corvanta {

// A thread-safe queue between the acquisition worker and the thread that
// receives its messages. The worker posts and sends; the receiver drains the
// queue on its own thread (a Qt window from a queued invocation that the
// notify function triggers, the command line and the tests directly) and
// answers each send with the int its handler returns. A send waits until the
// receiver has handled it, until cancelSends(), or until close(); the last
// two give no answer, and a send the receiver has not reached yet is taken
// out of the queue so the receiver never acts on a message nobody waits for.
class WorkerMessageQueue final : public WorkerMessageSink {
 public:
  // `notify` (may be empty) is called on the sender's thread after each
  // message is queued, without the queue's lock held.
  explicit WorkerMessageQueue(std::function<void()> notify = {});
  ~WorkerMessageQueue() override;

  WorkerMessageQueue(const WorkerMessageQueue&) = delete;
  WorkerMessageQueue& operator=(const WorkerMessageQueue&) = delete;

  // --- the worker's side ---
  void post(WorkerMessage message) override;
  std::optional<int> send(WorkerMessage message) override;
  void cancelSends() override;
  void resumeSends() override;

  // --- the receiver's side ---
  // Answers a message: the result of a send, ignored for a post.
  using Handler = std::function<int(WorkerMessage& message)>;

  // Handles the messages queued now, in order, on the calling thread.
  // Returns how many were handled.
  std::size_t drain(const Handler& handler);

  // Waits up to `timeout` until a message is queued; true when one is.
  bool waitForMessage(std::chrono::milliseconds timeout);

  // The receiver is gone: waiting and later sends give no answer, later
  // posts are dropped, queued messages are freed. Final.
  void close();

  std::size_t pending() const;

 private:
  struct Reply;
  struct Entry {
    WorkerMessage message;
    std::shared_ptr<Reply> reply;   // none for a post
  };

  std::function<void()> notify_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Entry> entries_;
  bool sendsCancelled_ = false;
  bool closed_ = false;
};

}  // namespace corvanta
