// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include <boost/system/result.hpp>
#include <nlohmann/json.hpp>

namespace gridlark {

// The `raw` array of the layout file at `path`, or the exit status after a one-line error naming
// the file. Only a regular file of at most 16 MiB is read; a FIFO is refused without waiting on it.
boost::system::result<nlohmann::json, int> read_layout_file(const std::string& path);

}  // namespace gridlark
