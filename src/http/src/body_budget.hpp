#pragma once

#include <atomic>
#include <cstddef>

namespace gridlark {

// The request bodies the server holds at once, all connections and both protocols together: a
// connection asks for room before it reads a body and gives it back when the request is done.
// Thread-safe.
class BodyBudget {
public:
    explicit BodyBudget(std::size_t capacity) : capacity_(capacity) {}

    // Takes room for `bytes` more; false, taking nothing, when that would go over the capacity.
    bool take(std::size_t bytes) {
        std::size_t held = held_.load();
        do {
            if (bytes > capacity_ - held) return false;
        } while (!held_.compare_exchange_weak(held, held + bytes));
        return true;
    }
    void give_back(std::size_t bytes) { held_.fetch_sub(bytes); }
    std::size_t held() const { return held_.load(); }

    // Room taken for one request, given back when it goes.
    class Share {
    public:
        explicit Share(BodyBudget& budget) : budget_(budget) {}
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;
        ~Share() { budget_.give_back(bytes_); }
        bool take(std::size_t bytes) {
            if (!budget_.take(bytes)) return false;
            bytes_ += bytes;
            return true;
        }

    private:
        BodyBudget& budget_;
        std::size_t bytes_ = 0;
    };

private:
    const std::size_t capacity_;
    std::atomic<std::size_t> held_{0};
};

}  // namespace gridlark
