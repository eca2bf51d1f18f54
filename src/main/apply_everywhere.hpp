// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "gridlark/device/app_state.hpp"

namespace gridlark {

// `layout apply FILE --all`: fits `raw` to every phone attached by USB and writes it to each
// trusted one, all at once, each with its own backups and read-back; a phone that does not trust
// this computer is named and skipped. Prints one line per phone as each finishes. Answers 0 only
// when every attached phone took the layout (a dry run writes nothing and answers whether every
// phone could take it).
boost::asio::awaitable<int> apply_to_every_phone(AppState& state, const nlohmann::json& raw, bool dry_run);

}  // namespace gridlark
