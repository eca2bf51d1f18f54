// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_failure.hpp"

#include <iostream>

#include "exit_status.hpp"
#include "terminal_text.hpp"

namespace gridlark {

// Every message may carry a name from the phone or a file, which must not drive the terminal.
int fail(int status, const std::string& text) {
    std::cerr << "gridlark: " << terminal_text(text) << "\n";
    return status;
}

// The first matching code decides, and codes without a case of their own reach the general message
// at the end. `what` appears only where a file or backup is to blame, not where the phone is.
int fail_with(const ApiError& error, const std::string& what) {
    const std::string& code = error.body.code;
    const std::string& detail = error.body.detail;
    if (code == "no_device") return fail(exit_no_phone, no_phone_text);
    if (code == "device_comm")
        return fail(exit_failure, "Could not reach the iPhone (" + detail + "): unlock it, check the cable and try again");
    if (code == "backup_not_found")
        return fail(exit_failure, "Cannot read the backup " + what + " (" + detail + "): see gridlark backups list");
    if (code == "backup_corrupt")
        return fail(exit_invalid_layout, "The backup " + what + " is not a layout (" + detail + "): choose another one");
    // Only a bad-request status blames the layout's content. Any other layout_push error falls
    // through to the last message and counts as a plain failure.
    if (code == "layout_push" && error.status == http::status::bad_request)
        return fail(exit_invalid_layout, what + ": " + detail + ": remove that text from the file and try again");
    // Here layout_push reads "did not take the layout" and every other code reads "did not send
    // the layout".
    return fail(exit_failure, "The iPhone did not " + std::string(code == "layout_push" ? "take" : "send") + " the layout (" +
                                  detail + "): unlock it and try again");
}

}  // namespace gridlark
