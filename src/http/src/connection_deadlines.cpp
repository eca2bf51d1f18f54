/*
 * Keeps a list entry for each watched socket and shuts sockets down by descriptor, either because
 * they are late or because room is needed. A session writes the two atomics of its entry through
 * its Watch without taking the mutex, while sweep and close_longest_idle walk the list under it
 * and read them. Adding and removing entries takes the same mutex, so the list does not change
 * during a walk.
 */
#include "connection_deadlines.hpp"

#include <limits>

#include <sys/socket.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace gridlark {
namespace {

// The largest count lies after any real time, so the sweep's comparison passes over such an entry
// without a special case. In idle_since it means "not idle".
constexpr auto never = std::numeric_limits<ConnectionDeadlines::clock::rep>::max();

}  // namespace

ConnectionDeadlines::Watch::Watch(std::shared_ptr<ConnectionDeadlines> owner, std::list<Entry>::iterator entry)
    : owner_(std::move(owner)), entry_(entry) {}

ConnectionDeadlines::Watch::~Watch() {
    std::lock_guard lock{owner_->mutex_};
    owner_->entries_.erase(entry_);
}

void ConnectionDeadlines::Watch::expires_after(clock::duration timeout) {
    entry_->deadline.store((clock::now() + timeout).time_since_epoch().count(), std::memory_order_relaxed);
}

void ConnectionDeadlines::Watch::expires_never() { entry_->deadline.store(never, std::memory_order_relaxed); }

void ConnectionDeadlines::Watch::set_idle(bool idle) {
    entry_->idle_since.store(idle ? clock::now().time_since_epoch().count() : never, std::memory_order_relaxed);
}

ConnectionDeadlines::Watch ConnectionDeadlines::watch(boost::asio::ip::tcp::socket& socket) {
    std::lock_guard lock{mutex_};
    auto entry = entries_.emplace(entries_.end(), socket.native_handle());
    // Both fields are set before the mutex is released, so a sweep cannot meet an entry with a
    // deadline of zero and take it for late.
    entry->deadline.store(never, std::memory_order_relaxed);
    entry->idle_since.store(never, std::memory_order_relaxed);
    return Watch{shared_from_this(), entry};
}

std::size_t ConnectionDeadlines::size() {
    std::lock_guard lock{mutex_};
    return entries_.size();
}

bool ConnectionDeadlines::close_longest_idle() {
    std::lock_guard lock{mutex_};
    Watch::Entry* longest = nullptr;
    for (Watch::Entry& entry : entries_) {
        const auto since = entry.idle_since.load(std::memory_order_relaxed);
        if (since != never && (!longest || since < longest->idle_since.load(std::memory_order_relaxed))) longest = &entry;
    }
    if (!longest) return false;
    ::shutdown(longest->descriptor, SHUT_RDWR);
    // The entry stays listed until its session ends. Clearing idle_since makes the next call
    // choose another connection instead of this one again.
    longest->idle_since.store(never, std::memory_order_relaxed);
    longest->deadline.store(never, std::memory_order_relaxed);
    return true;
}

boost::asio::awaitable<void> ConnectionDeadlines::sweep(std::weak_ptr<ConnectionDeadlines> deadlines,
                                                        clock::duration period) {
    boost::asio::steady_timer timer{co_await boost::asio::this_coro::executor};
    for (;;) {
        timer.expires_after(period);
        auto [error] = co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
        // Locked only after the wait, so a sleeping sweep does not keep the deadlines alive. Both
        // this reference and the mutex are given up at the end of each round, before the next
        // suspension.
        const auto self = deadlines.lock();
        if (error || !self) co_return;
        const auto now = clock::now().time_since_epoch().count();
        std::lock_guard lock{self->mutex_};
        for (Watch::Entry& entry : self->entries_) {
            if (entry.deadline.load(std::memory_order_relaxed) > now) continue;
            ::shutdown(entry.descriptor, SHUT_RDWR);
            entry.deadline.store(never, std::memory_order_relaxed);
        }
    }
}

}  // namespace gridlark
