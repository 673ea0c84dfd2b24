#include "survey/acquisition/worker_message_queue.h"

#include <algorithm>
#include <utility>

namespace corvanta {

// The answer slot of one send, shared by the waiting worker and the queue.
struct WorkerMessageQueue::Reply {
  bool answered = false;
  int value = 0;
};

WorkerMessageQueue::WorkerMessageQueue(std::function<void()> notify) : notify_(std::move(notify)) {}

WorkerMessageQueue::~WorkerMessageQueue() { close(); }

void WorkerMessageQueue::post(WorkerMessage message) {
  {
    const std::lock_guard lock(mutex_);
    if (closed_) return;   // the receiver is gone; the message (and its measurement) is freed here
    entries_.push_back(Entry{std::move(message), nullptr});
  }
  changed_.notify_all();
  if (notify_) notify_();
}

std::optional<int> WorkerMessageQueue::send(WorkerMessage message) {
  auto reply = std::make_shared<Reply>();
  {
    const std::lock_guard lock(mutex_);
    if (closed_ || sendsCancelled_) return std::nullopt;
    entries_.push_back(Entry{std::move(message), reply});
  }
  changed_.notify_all();
  if (notify_) notify_();

  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return reply->answered || closed_ || sendsCancelled_; });
  if (reply->answered) return reply->value;
  // Nobody will answer: a message the receiver has not taken yet goes.
  std::erase_if(entries_, [&](const Entry& entry) { return entry.reply == reply; });
  return std::nullopt;
}

void WorkerMessageQueue::cancelSends() {
  {
    const std::lock_guard lock(mutex_);
    sendsCancelled_ = true;
  }
  changed_.notify_all();
}

void WorkerMessageQueue::resumeSends() {
  const std::lock_guard lock(mutex_);
  sendsCancelled_ = false;
}

std::size_t WorkerMessageQueue::drain(const Handler& handler) {
  std::size_t queued = 0;
  {
    const std::lock_guard lock(mutex_);
    queued = entries_.size();
  }
  std::size_t handled = 0;
  // Only what was queued when the drain began, so that a worker posting
  // faster than the handler keeps up cannot hold the receiver here.
  for (; handled < queued; ++handled) {
    Entry entry;
    {
      const std::lock_guard lock(mutex_);
      if (entries_.empty()) break;   // a cancelled send took its message back
      entry = std::move(entries_.front());
      entries_.pop_front();
    }
    const int answer = handler(entry.message);
    if (entry.reply) {
      {
        const std::lock_guard lock(mutex_);
        entry.reply->answered = true;
        entry.reply->value = answer;
      }
      changed_.notify_all();
    }
  }
  return handled;
}

bool WorkerMessageQueue::waitForMessage(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, timeout, [&] { return !entries_.empty() || closed_; }) && !entries_.empty();
}

void WorkerMessageQueue::close() {
  std::deque<Entry> dropped;
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(entries_);
  }
  changed_.notify_all();
  // `dropped` frees the queued measurements here, outside the lock.
}

std::size_t WorkerMessageQueue::pending() const {
  const std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace corvanta
