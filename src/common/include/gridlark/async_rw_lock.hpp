#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace gridlark {

// A reader-writer lock for coroutines, usable from any executor and any number of threads.
//
// Fair in arrival order: waiters are served first come, first served, so a waiting writer
// holds back every reader that arrives after it, and a run of readers at the head of the
// queue is admitted together. A waiter resumes on its own executor, never on the thread
// that released the lock. The lock must outlive its guards and its waiters; waiting is
// not cancellable.
//
//     AsyncRwLock<std::string> name;
//     { auto guard = co_await name.write(); *guard = "iPhone"; }
//     std::string copy = *co_await name.read();
template <class T>
class AsyncRwLock {
public:
    class ReadGuard {
    public:
        ReadGuard(ReadGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        ReadGuard& operator=(ReadGuard&&) = delete;
        ~ReadGuard() {
            if (lock_) lock_->release(Mode::read);
        }
        const T& operator*() const { return lock_->value_; }
        const T* operator->() const { return &lock_->value_; }

    private:
        friend class AsyncRwLock;
        explicit ReadGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    class WriteGuard {
    public:
        WriteGuard(WriteGuard&& other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
        WriteGuard& operator=(WriteGuard&&) = delete;
        ~WriteGuard() {
            if (lock_) lock_->release(Mode::write);
        }
        T& operator*() const { return lock_->value_; }
        T* operator->() const { return &lock_->value_; }

    private:
        friend class AsyncRwLock;
        explicit WriteGuard(AsyncRwLock* lock) : lock_(lock) {}
        AsyncRwLock* lock_;
    };

    explicit AsyncRwLock(T value = T{}) : value_(std::move(value)) {}
    AsyncRwLock(const AsyncRwLock&) = delete;
    AsyncRwLock& operator=(const AsyncRwLock&) = delete;

    boost::asio::awaitable<ReadGuard> read() {
        if (!try_acquire(Mode::read)) co_await wait_for_turn(Mode::read);
        co_return ReadGuard{this};
    }

    boost::asio::awaitable<WriteGuard> write() {
        if (!try_acquire(Mode::write)) co_await wait_for_turn(Mode::write);
        co_return WriteGuard{this};
    }

private:
    enum class Mode { read, write };

    // A queued coroutine. Ownership is granted before it is resumed, so nobody can slip in
    // between the release that admits it and its resumption.
    struct Waiter {
        explicit Waiter(Mode m) : mode(m) {}
        virtual ~Waiter() = default;
        virtual void resume() = 0;
        const Mode mode;
    };

    template <class Handler>
    struct WaiterFor final : Waiter {
        WaiterFor(Mode m, Handler h)
            : Waiter(m),
              // Keeps the waiter's io_context from running out of work while it waits for a
              // release that may come from another io_context.
              work(boost::asio::prefer(boost::asio::get_associated_executor(h),
                                       boost::asio::execution::outstanding_work.tracked)),
              handler(std::move(h)) {}
        void resume() override { boost::asio::post(work, std::move(handler)); }
        decltype(boost::asio::prefer(boost::asio::get_associated_executor(std::declval<Handler&>()),
                                     boost::asio::execution::outstanding_work.tracked)) work;
        Handler handler;
    };

    // Requires mutex_. Taking the lock is allowed only when nobody waits ahead.
    bool grantable(Mode mode) const {
        return mode == Mode::read ? !writer_ : !writer_ && readers_ == 0;
    }

    void grant(Mode mode) {
        if (mode == Mode::read) ++readers_;
        else writer_ = true;
    }

    bool try_acquire(Mode mode) {
        std::lock_guard lock{mutex_};
        if (!waiters_.empty() || !grantable(mode)) return false;
        grant(mode);
        return true;
    }

    boost::asio::awaitable<void> wait_for_turn(Mode mode) {
        return boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void()>(
            [this, mode](auto handler) {
                std::unique_ptr<Waiter> waiter =
                    std::make_unique<WaiterFor<decltype(handler)>>(mode, std::move(handler));
                {
                    std::lock_guard lock{mutex_};
                    // The holder may have released between try_acquire and here.
                    if (!waiters_.empty() || !grantable(mode)) {
                        waiters_.push_back(std::move(waiter));
                        return;
                    }
                    grant(mode);
                }
                waiter->resume();
            },
            boost::asio::use_awaitable);
    }

    void release(Mode mode) {
        std::vector<std::unique_ptr<Waiter>> admitted;
        {
            std::lock_guard lock{mutex_};
            if (mode == Mode::read) --readers_;
            else writer_ = false;
            while (!waiters_.empty() && grantable(waiters_.front()->mode)) {
                grant(waiters_.front()->mode);
                admitted.push_back(std::move(waiters_.front()));
                waiters_.pop_front();
            }
        }
        for (auto& waiter : admitted) waiter->resume();
    }

    std::mutex mutex_;
    std::size_t readers_ = 0;
    bool writer_ = false;
    std::deque<std::unique_ptr<Waiter>> waiters_;
    T value_;
};

}  // namespace gridlark
