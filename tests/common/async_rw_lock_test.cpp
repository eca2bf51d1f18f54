/*
 * Checks a reader-writer lock for coroutines: who may hold it together, in which order waiters are
 * let in, where they resume and whether exclusion holds across threads. The queue tests run on one
 * thread and use Holder coroutines that write their names to a shared log once they have the lock.
 * Polling the io_context after each step runs everything that can run, so the log then shows
 * exactly who has been admitted. The last two tests use real threads and several io_contexts.
 */
#include "gridlark/async_rw_lock.hpp"

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include "run_coroutine.hpp"

namespace gridlark {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A coroutine that takes the lock, notes its name, and holds the lock until `release()`.
class Holder {
public:
    // The coroutine keeps `this` and references to the lock and the log, so a Holder must stay at
    // its address and outlive its coroutine. The timer is set to the furthest time point, so in
    // practice only release() ends its wait. The constructor just starts the coroutine; it reaches
    // the lock when the io_context is next polled.
    Holder(asio::io_context& io, AsyncRwLock<int>& lock, std::string name, bool writer, std::vector<std::string>& log)
        : gate_(io, asio::steady_timer::time_point::max()) {
        asio::co_spawn(
            io,
            [this, &lock, name, writer, &log]() -> asio::awaitable<void> {
                // The guard lives until hold() returns and the branch ends, and its destruction
                // gives the lock back.
                if (writer) {
                    auto guard = co_await lock.write();
                    co_await hold(name, log);
                } else {
                    auto guard = co_await lock.read();
                    co_await hold(name, log);
                }
            },
            asio::detached);
    }
    // Cancelling ends only a wait that has already begun. Called before the lock was granted it
    // has no effect and is not remembered; called after the coroutine has finished it does
    // nothing.
    void release() { gate_.cancel(); }

private:
    asio::awaitable<void> hold(const std::string& name, std::vector<std::string>& log) {
        log.push_back(name);
        // The cancelled wait ends with an error. As a tuple it is returned and not thrown, so the
        // coroutine simply goes on and drops its guard.
        co_await gate_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
    asio::steady_timer gate_;
};

TEST(AsyncRwLock, ReadersShareTheLock) {
    AsyncRwLock<int> lock{7};
    // The lambda is called on the spot, and its closure lives until the end of this statement. The
    // coroutine uses the captures through that closure, so it must finish within run().
    const int seen = test::run([&]() -> asio::awaitable<int> {
        auto first = co_await lock.read();
        auto second = co_await lock.read();  // would never complete if readers excluded each other
        co_return *first + *second;
    }(), 5s);
    EXPECT_EQ(seen, 14);
}

TEST(AsyncRwLock, WriterChangesWhatLaterReadersSee) {
    AsyncRwLock<std::string> lock;
    const std::string seen = test::run([&]() -> asio::awaitable<std::string> {
        {
            // The inner block ends the write guard before the read below; otherwise the coroutine
            // would wait for itself.
            auto guard = co_await lock.write();
            *guard = "iPhone";
            guard->append(" 15");
        }
        co_return *co_await lock.read();
    }(), 5s);
    EXPECT_EQ(seen, "iPhone 15");
}

// The holder takes the lock first; the waiters queue in the order given. After each release
// of everything granted so far, exactly the next batch must be admitted.
struct QueueCase {
    // Also becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    std::string holder;                 // "r" or "w"
    std::vector<std::string> waiters;   // "r1", "w1", ...: the first letter is the mode
    // Who enters after each round of releases, in order. Readers next to each other in the queue
    // form one batch, a writer is a batch of its own.
    std::vector<std::vector<std::string>> batches;
};

// GoogleTest finds this by its name and prints the case through it.
void PrintTo(const QueueCase& c, std::ostream* os) { *os << c.name; }

class AsyncRwLockQueue : public testing::TestWithParam<QueueCase> {};

TEST_P(AsyncRwLockQueue, AdmitsWaitersInArrivalOrder) {
    const QueueCase& c = GetParam();
    asio::io_context io;
    AsyncRwLock<int> lock;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<Holder>> holders;

    holders.push_back(std::make_unique<Holder>(io, lock, "holder", c.holder == "w", log));
    // Runs all that is ready and returns without waiting, so afterwards every coroutine has either
    // finished or is suspended at the lock or at its gate.
    io.poll();
    ASSERT_EQ(log, std::vector<std::string>{"holder"});
    for (const std::string& waiter : c.waiters) {
        holders.push_back(std::make_unique<Holder>(io, lock, waiter, waiter[0] == 'w', log));
        io.poll();  // the waiter reaches the lock before the next one is started
    }
    EXPECT_EQ(log.size(), 1u) << "a waiter got past the holder or a queued writer";

    // Counts those admitted so far. Admission follows the order of creation, so they are the first
    // `granted` holders. In the mixed case the count goes 1, 2, 4, 5, 6.
    std::size_t granted = 1;
    for (const auto& batch : c.batches) {
        // Only holders known to have the lock are released, since a release that comes too early
        // would be lost. Those that already finished are released again, without effect.
        for (std::size_t i = 0; i < granted; ++i) holders[i]->release();
        io.poll();
        std::vector<std::string> admitted(log.begin() + static_cast<std::ptrdiff_t>(granted), log.end());
        EXPECT_EQ(admitted, batch);
        granted = log.size();
    }
    // The last batch still holds the lock here. Letting it go ends the coroutines before the
    // objects they refer to are destroyed.
    for (auto& holder : holders) holder->release();
    io.poll();
    EXPECT_EQ(log.size(), c.waiters.size() + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsyncRwLockQueue,
    testing::Values(
        QueueCase{"WaitingWriterHoldsBackLaterReaders", "r", {"w1", "r1"}, {{"w1"}, {"r1"}}},
        QueueCase{"ReadersBehindWriterEnterTogether", "w", {"r1", "r2", "r3"}, {{"r1", "r2", "r3"}}},
        QueueCase{"WritersOneAtATime", "w", {"w1", "w2"}, {{"w1"}, {"w2"}}},
        QueueCase{"MixedQueueKeepsArrivalOrder", "w", {"w1", "r1", "r2", "w2", "r3"},
                  {{"w1"}, {"r1", "r2"}, {"w2"}, {"r3"}}}),
    [](const auto& info) { return std::string{info.param.name}; });

// Holder "r", then r1 joins at once (nothing queued ahead), w1 waits, r2 waits behind w1.
TEST(AsyncRwLock, ReaderJoinsOnlyWhileNobodyWaits) {
    asio::io_context io;
    AsyncRwLock<int> lock;
    std::vector<std::string> log;
    Holder holder{io, lock, "holder", false, log};
    io.poll();
    Holder r1{io, lock, "r1", false, log};
    io.poll();
    Holder w1{io, lock, "w1", true, log};
    io.poll();
    Holder r2{io, lock, "r2", false, log};
    io.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "r1"}));
    // Queued w1 still has to wait, because r1 is reading. Only when the last reader leaves can the
    // writer enter.
    holder.release();
    io.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "r1"}));
    r1.release();
    io.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "r1", "w1"}));
    w1.release();
    io.poll();
    EXPECT_EQ(log, (std::vector<std::string>{"holder", "r1", "w1", "r2"}));
    r2.release();
    io.poll();
}

// A waiter on one io_context is released by a holder on another and resumes on its own.
TEST(AsyncRwLock, WaiterResumesOnItsOwnExecutor) {
    asio::io_context holder_io;
    asio::io_context waiter_io;
    AsyncRwLock<int> lock;
    // Set on the holder's thread and watched from the main one, hence atomic.
    std::atomic<bool> holding{false};
    // Empty until the waiter resumes. It needs no atomic: while the holder has the lock nobody
    // writes it, and the final read comes after the join.
    std::optional<bool> resumed_on_own_thread;

    asio::steady_timer gate{holder_io, asio::steady_timer::time_point::max()};
    asio::co_spawn(
        holder_io,
        [&]() -> asio::awaitable<void> {
            auto guard = co_await lock.write();
            holding = true;
            co_await gate.async_wait(asio::as_tuple(asio::use_awaitable));
        },
        asio::detached);
    // The main thread then spins until the lock is really held. Without that the waiter could take
    // the lock first and would not queue at all.
    std::thread holder_thread{[&] { holder_io.run(); }};
    while (!holding) std::this_thread::yield();

    asio::co_spawn(
        waiter_io,
        [&]() -> asio::awaitable<void> {
            auto guard = co_await lock.write();
            // True only on a thread that is running waiter_io. A lock that resumed the waiter
            // directly from the holder's release would give false here.
            resumed_on_own_thread = waiter_io.get_executor().running_in_this_thread();
        },
        asio::detached);
    // The waiter's io_context has nothing else to do; it must keep running while the waiter waits.
    std::thread waiter_thread{[&] { waiter_io.run(); }};
    // Gives the waiter time to reach the lock and, if it were wrongly admitted, to show it.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(resumed_on_own_thread.has_value());
    // A timer may not be used from two threads at once, so the cancel is posted to the context
    // whose thread waits on it.
    asio::post(holder_io, [&] { gate.cancel(); });

    waiter_thread.join();
    holder_thread.join();
    ASSERT_TRUE(resumed_on_own_thread.has_value());
    EXPECT_TRUE(*resumed_on_own_thread);
}

// Many coroutines on two multi-threaded io_contexts: writers must be alone, readers must
// never see a writer inside, and no increment may be lost.
TEST(AsyncRwLock, ExcludesAcrossMultiThreadedExecutors) {
    constexpr int coroutines_per_context = 8;
    constexpr int rounds = 300;
    asio::io_context first{2};
    asio::io_context second{2};
    AsyncRwLock<long> lock{0};
    std::atomic<int> writers_inside{0};
    std::atomic<int> readers_inside{0};
    std::atomic<int> violations{0};

    // The index is a parameter and so is kept in each coroutine, whereas the captures are reached
    // through `worker`, which has to outlive them all.
    auto worker = [&](int index) -> asio::awaitable<void> {
        for (int round = 0; round < rounds; ++round) {
            // Each third turn writes, shifted by the index so that workers started together do not
            // all write in the same round.
            if ((round + index) % 3 == 0) {
                auto guard = co_await lock.write();
                // The count before adding must be 0, which means no other writer is inside. The
                // increment below is a plain read and write, so two writers at once could also
                // lose one and spoil the total.
                if (writers_inside.fetch_add(1) != 0 || readers_inside != 0) ++violations;
                *guard = *guard + 1;
                writers_inside.fetch_sub(1);
            } else {
                auto guard = co_await lock.read();
                readers_inside.fetch_add(1);
                // Reader and writer both announce themselves before they look for the other, so if
                // they overlap at least one of them notices.
                if (writers_inside != 0) ++violations;
                readers_inside.fetch_sub(1);
            }
        }
    };
    int expected = 0;
    for (int i = 0; i < coroutines_per_context * 2; ++i) {
        // Any 300 rounds in a row hold 100 multiples of 3, so 16 workers make 1600 increments.
        for (int round = 0; round < rounds; ++round) expected += (round + i) % 3 == 0;
        // All coroutines are started before any thread runs, since run() returns at once on a
        // context without work.
        asio::co_spawn(i % 2 ? first : second, worker(i), asio::detached);
    }
    std::vector<std::thread> threads;
    for (auto* io : {&first, &second})
        for (int t = 0; t < 2; ++t) threads.emplace_back([io] { io->run(); });
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(violations, 0);
    long total = -1;
    // The other contexts have stopped after running out of work, so the final value is read on a
    // new one. If that read never finished, total would stay -1.
    asio::io_context check;
    asio::co_spawn(check, [&]() -> asio::awaitable<void> { total = *co_await lock.read(); }, asio::detached);
    check.run();
    EXPECT_EQ(total, expected);
}

}  // namespace
}  // namespace gridlark
