/*
 * Hands out one write lock per UDID from a map of weak pointers, so the map itself never keeps a
 * lock alive.
 */
#include "gridlark/device/phone_locks.hpp"


namespace gridlark {

boost::asio::awaitable<PhoneLocks::Held> PhoneLocks::lock(const std::string& udid) {
    std::shared_ptr<Lock> lock;
    {
        const std::lock_guard guard{mutex_};
        std::erase_if(locks_, [](const auto& entry) { return entry.second.expired(); });
        std::weak_ptr<Lock>& slot = locks_[udid];
        lock = slot.lock();
        if (!lock) {
            lock = std::make_shared<Lock>();
            slot = lock;
        }
    }
    // The mutex is already released here, since this wait can last as long as another caller's
    // whole operation.
    auto guard = co_await lock->write();
    co_return Held{std::move(lock), std::move(guard)};
}

}  // namespace gridlark
