#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "gridlark/async_rw_lock.hpp"

namespace gridlark {

// One operation at a time per phone, for the work that reads the phone's state, compares it and
// writes (an apply with its base check and its backups): two callers can never both pass the same
// check. Phones are told apart by UDID and proceed in parallel; waiters on one phone are served
// in arrival order.
//
//     const auto held = co_await state.phone_locks.lock(udid);  // until `held` goes
class PhoneLocks {
    struct Nothing {};
    using Lock = AsyncRwLock<Nothing>;

public:
    class Held {
    public:
        Held(std::shared_ptr<Lock> lock, Lock::WriteGuard guard) : lock_(std::move(lock)), guard_(std::move(guard)) {}

    private:
        std::shared_ptr<Lock> lock_;  // outlives the guard, declared first
        Lock::WriteGuard guard_;
    };

    boost::asio::awaitable<Held> lock(const std::string& udid);

private:
    std::mutex mutex_;
    // A phone's lock lives while someone holds or awaits it.
    std::map<std::string, std::weak_ptr<Lock>> locks_;
};

}  // namespace gridlark
