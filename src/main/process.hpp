#pragma once

#include <filesystem>

#include <boost/system/error_code.hpp>

namespace gridlark {

// The file this process was started from; empty if the system cannot tell.
std::filesystem::path running_executable();

// Marks every descriptor but standard input, output and error close-on-exec, so that no program
// started later inherits one. Ours are opened that way; the web engine opens some of its own
// (/dev/urandom) without it.
void close_on_exec_beyond_stdio();

// Replaces this process with `executable`, started without arguments and with the same
// environment. Only standard input, output and error are passed on: a listening socket or a
// display connection left open would outlive us in the new process. This process's children
// (the web engine's processes among them) are ended and reaped first, as the new image would
// not know them. Returns only on failure, and then before anything was ended.
boost::system::error_code replace_process(const std::filesystem::path& executable);

}  // namespace gridlark
