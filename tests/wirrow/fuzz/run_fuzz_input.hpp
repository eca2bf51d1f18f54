#pragma once

#include <exception>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

// Runs a coroutine over one fuzz input to completion; an escaping exception is a finding.
template <class Operation>
void run_fuzz_input(Operation operation) {
    boost::asio::io_context context;
    boost::asio::co_spawn(context, operation(context.get_executor()), [](std::exception_ptr error) {
        if (error) std::rethrow_exception(error);
    });
    context.run();
}
