#pragma once
// A reader/writer lock around a value, with a poisoned flag.
//
// Writers take precedence: once a writer waits, readers that arrive after it wait behind it.
// A write guard that is destroyed while an exception unwinds poisons the lock for good; a failure
// under a read guard does not. A poisoned lock can still be taken; its guards report the flag.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <utility>

namespace mv::sync {

template <class T>
class RwLock {
 public:
  RwLock() = default;
  explicit RwLock(T value) : value_(std::move(value)) {}
  RwLock(const RwLock&) = delete;
  RwLock& operator=(const RwLock&) = delete;

  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)), poisoned_(other.poisoned_) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ~ReadGuard() {
      if (lock_) lock_->unlock_shared();
    }
    bool poisoned() const { return poisoned_; }
    const T& operator*() const { return lock_->value_; }
    const T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    ReadGuard(const RwLock* lock, bool poisoned) : lock_(lock), poisoned_(poisoned) {}
    const RwLock* lock_;
    bool poisoned_;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept
        : lock_(std::exchange(other.lock_, nullptr)), poisoned_(other.poisoned_), exceptions_(other.exceptions_) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    ~WriteGuard() {
      if (!lock_) return;
      if (std::uncaught_exceptions() > exceptions_) lock_->poison();
      lock_->unlock();
    }
    bool poisoned() const { return poisoned_; }
    T& operator*() const { return lock_->value_; }
    T* operator->() const { return &lock_->value_; }

   private:
    friend class RwLock;
    WriteGuard(RwLock* lock, bool poisoned)
        : lock_(lock), poisoned_(poisoned), exceptions_(std::uncaught_exceptions()) {}
    RwLock* lock_;
    bool poisoned_;
    int exceptions_;
  };

  ReadGuard read() const {
    std::unique_lock<std::mutex> l(mutex_);
    readable_.wait(l, [&] { return !writer_active_ && writers_waiting_ == 0; });
    ++readers_;
    return ReadGuard(this, poisoned_);
  }

  WriteGuard write() {
    std::unique_lock<std::mutex> l(mutex_);
    ++writers_waiting_;
    writable_.wait(l, [&] { return !writer_active_ && readers_ == 0; });
    --writers_waiting_;
    writer_active_ = true;
    return WriteGuard(this, poisoned_);
  }

  bool is_poisoned() const {
    std::lock_guard<std::mutex> l(mutex_);
    return poisoned_;
  }

  // Test hooks: how many readers hold the lock and how many writers wait for it.
  std::size_t readers_for_test() const {
    std::lock_guard<std::mutex> l(mutex_);
    return readers_;
  }
  std::size_t writers_waiting_for_test() const {
    std::lock_guard<std::mutex> l(mutex_);
    return writers_waiting_;
  }

 private:
  void unlock_shared() const {
    std::lock_guard<std::mutex> l(mutex_);
    if (--readers_ == 0) writable_.notify_one();
  }
  void unlock() {
    std::lock_guard<std::mutex> l(mutex_);
    writer_active_ = false;
    if (writers_waiting_ > 0) writable_.notify_one();
    readable_.notify_all();
  }
  void poison() {
    std::lock_guard<std::mutex> l(mutex_);
    poisoned_ = true;
  }

  T value_{};
  mutable std::mutex mutex_;
  mutable std::condition_variable readable_;
  mutable std::condition_variable writable_;
  mutable std::size_t readers_ = 0;
  std::size_t writers_waiting_ = 0;
  bool writer_active_ = false;
  bool poisoned_ = false;
};

}  // namespace mv::sync
