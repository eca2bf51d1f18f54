#pragma once

#include <filesystem>

#include <boost/system/error_code.hpp>

namespace gridlark {

// The file this process was started from; empty if the system cannot tell.
std::filesystem::path running_executable();

// Replaces this process with `executable`, started without arguments and with the same
// environment. Only standard input, output and error are passed on: a listening socket or a
// display connection left open would outlive us in the new process. Returns only on failure.
boost::system::error_code replace_process(const std::filesystem::path& executable);

}  // namespace gridlark
