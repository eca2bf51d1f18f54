#pragma once

#include <filesystem>
#include <string>

namespace gridlark::test {

// A key pair made by Debian's `minisign` command, as a release manager would make one.
class MinisignKey {
public:
    // Makes a new password-less pair in `folder` under the file names `<name>.pub` / `<name>.sec`.
    MinisignKey(const std::filesystem::path& folder, const std::string& name);

    // The public key in the form the application's settings carry: base64 of the .pub file.
    std::string public_key_setting() const;

    enum class Form { prehashed, legacy };
    // Signs `file` and answers the text of the .minisig file.
    std::string sign(const std::filesystem::path& file, Form form = Form::prehashed,
                     const std::string& trusted_comment = "") const;

private:
    std::filesystem::path public_file_;
    std::filesystem::path secret_file_;
};

}  // namespace gridlark::test
