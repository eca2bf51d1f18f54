#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace gridlark {

// Ends connections whose I/O runs over its deadline, and makes room by ending idle ones.
//
// A session moves its deadline with one atomic store, so serving a request arms no timer;
// a single sweep per server, every `period`, shuts down the sockets that are late, so a
// deadline fires between its time and one period later. The sweep only shuts a socket down,
// which changes the kernel's side of it and nothing of asio's, so it is safe from any thread:
// the session that owns the socket sees its pending read or write fail and ends. A socket
// stays registered until its session is done with it, and the sweep works under the same
// mutex, so it never touches a descriptor that was closed and handed out again.
class ConnectionDeadlines : public std::enable_shared_from_this<ConnectionDeadlines> {
public:
    using clock = std::chrono::steady_clock;

    // One watched socket; unregisters on destruction, which must come before the socket closes.
    class Watch {
    public:
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;
        ~Watch();

        void expires_after(clock::duration timeout);
        void expires_never();
        // Whether the connection waits for a request that has not begun: such a connection may
        // be closed to make room for another.
        void set_idle(bool idle);

    private:
        friend class ConnectionDeadlines;
        struct Entry {
            explicit Entry(int descriptor) : descriptor(descriptor) {}
            const int descriptor;
            std::atomic<clock::rep> deadline;
            std::atomic<clock::rep> idle_since;
        };
        Watch(std::shared_ptr<ConnectionDeadlines> owner, std::list<Entry>::iterator entry);

        std::shared_ptr<ConnectionDeadlines> owner_;
        std::list<Entry>::iterator entry_;
    };

    // Starts watching, with no deadline yet.
    Watch watch(boost::asio::ip::tcp::socket& socket);

    // Connections being watched.
    std::size_t size();

    // Shuts down the connection that has been idle longest; false when none is idle.
    bool close_longest_idle();

    // Sweeps every `period` for as long as someone holds the deadlines.
    static boost::asio::awaitable<void> sweep(std::weak_ptr<ConnectionDeadlines> deadlines, clock::duration period);

private:
    std::mutex mutex_;
    std::list<Watch::Entry> entries_;
};

}  // namespace gridlark
