// Batches of a pass's work made by helper threads while the pass takes them
// in order: the topic texts, the lines of the index pages.
//
// Batch b is made into slot b % slots once the pass has given back the batch
// that held the slot before, so the helpers are at most as many batches ahead
// as there are slots, and the memory they hold is bounded. The helpers take
// the batches in order. Each wait has one waiter, on an atomic value of its
// own: the helper that took a batch waits for the batch's slot, the pass for
// the batch it takes next. (A mutex and one condition for all woke every
// helper for each batch, which cost more than the helpers saved.) Without
// helpers the pass makes each batch itself when it takes it.
//
// The helpers start with every signal blocked: a break goes to the pass's own
// thread, which notices it at its next console output.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace vecthelp {

template <typename Batch>
class OrderedBatches {
 public:
  // Makes batch b into batch (which holds what an earlier batch left in the
  // slot, for its room). Runs on the helpers, or on the pass's thread without
  // them; it must not throw, but keep a failure in the batch.
  using Make = std::function<void(int b, Batch& batch)>;

  // count batches, made on up to helpers threads with slots_per_helper slots
  // each (as many as the system gives; 0: the pass makes them).
  OrderedBatches(int count, int helpers, int slots_per_helper, Make make)
      : count_(count), make_(std::move(make)) {
    if (helpers > 0 && count > 0) {
      slot_count_ = helpers * (slots_per_helper > 0 ? slots_per_helper : 1);
      slots_.reset(new Slot[slot_count_]);
      for (int s = 0; s < slot_count_; ++s) slots_[s].free_for.store(s);
      sigset_t all, before;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, &before);
      threads_.reserve(helpers);  // starting one then throws nothing but a system error
      for (int i = 0; i < helpers; ++i) {
        try {
          threads_.emplace_back(&OrderedBatches::Work, this);
        } catch (const std::system_error&) {
          break;  // as many as the system gives
        }
      }
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    if (threads_.empty()) {
      slot_count_ = 1;
      slots_.reset(new Slot[1]);
    }
  }
  ~OrderedBatches() { Finish(); }
  OrderedBatches(const OrderedBatches&) = delete;
  OrderedBatches& operator=(const OrderedBatches&) = delete;

  // How many helpers make the batches.
  int Helpers() const { return static_cast<int>(threads_.size()); }

  // Batch b, made; the pass takes b = 0, 1, 2, ... in order and gives each
  // back before it takes the next. before_wait runs when the pass must wait.
  Batch& Take(int b, const std::function<void()>& before_wait = {}) {
    Slot& slot = slots_[b % slot_count_];
    if (threads_.empty()) {
      make_(b, slot.batch);
      return slot.batch;
    }
    int ready = slot.ready.load(std::memory_order_acquire);
    if (ready != b) {
      if (before_wait) before_wait();
      while (ready != b) {
        slot.ready.wait(ready, std::memory_order_acquire);
        ready = slot.ready.load(std::memory_order_acquire);
      }
    }
    return slot.batch;
  }

  // The pass is done with batch b: its slot may take the batch after.
  void Give(int b) {
    if (threads_.empty()) return;
    Slot& slot = slots_[b % slot_count_];
    slot.free_for.store(b + slot_count_, std::memory_order_release);
    slot.free_for.notify_one();
  }

  // Stops the helpers once they are done with the batches they hold; the
  // pass takes no batch after.
  void Finish() {
    if (threads_.empty()) return;
    stopping_.store(true);
    for (int s = 0; s < slot_count_; ++s) {  // a helper waiting for a slot looks again, and stops
      slots_[s].free_for.store(-1);
      slots_[s].free_for.notify_all();
    }
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }

 private:
  struct Slot {
    std::atomic<int> ready{-1};    // the batch the slot holds, once made
    std::atomic<int> free_for{0};  // the batch that may be made into the slot next
    Batch batch;
  };

  void Work() {
    while (!stopping_.load()) {
      const int b = next_.fetch_add(1);
      if (b >= count_) return;
      Slot& slot = slots_[b % slot_count_];
      for (int free_for = slot.free_for.load(std::memory_order_acquire); free_for != b;
           free_for = slot.free_for.load(std::memory_order_acquire)) {
        if (stopping_.load()) return;
        slot.free_for.wait(free_for, std::memory_order_acquire);
      }
      if (stopping_.load()) return;
      make_(b, slot.batch);
      slot.ready.store(b, std::memory_order_release);
      slot.ready.notify_one();
    }
  }

  const int count_;
  const Make make_;
  int slot_count_ = 1;
  std::unique_ptr<Slot[]> slots_;
  std::vector<std::thread> threads_;
  std::atomic<int> next_{0};  // the next batch a helper takes
  std::atomic<bool> stopping_{false};
};

}  // namespace vecthelp
