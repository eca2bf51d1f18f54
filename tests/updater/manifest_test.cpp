/*
 * Checks how the text of an update manifest becomes an offer, no offer or an error. The helpers
 * build manifests as JSON values, the tests alter or leave out fields, and offer() reads the
 * dumped text as version 0.7.0 on linux-x86_64 would. The result has two layers: the outer Result
 * fails for a manifest that cannot be used, and the optional inside it is empty when nothing newer
 * is published.
 */
#include "gridlark/updater/manifest.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace gridlark::updater {
namespace {

using nlohmann::json;

// A well-formed .minisig text; these tests only read manifests, nothing is verified.
const std::string signature_text =
    "untrusted comment: signature from minisign secret key\n"
    "RUQx3IjRjaHuWRGg7Z0iGes9Ml4Skx3xd3EyjfugBthOjU8h6d2uyNHFbkFv7Z4Bgywbu1FXFa1zdxYr+p2akrCt0pRlX/gg4QE=\n"
    "trusted comment: my comment\n"
    "p37kafMKlXxv1jD4VyCHVHGU7yAo7aA37eDLtzzFH3cUaMb/lR342JHKpVVTYxxfHt5SvriRGKYxrF7B6ZUgCQ==\n";

json release(const std::string& url = "https://updates.example/gridlark-0.8.0") {
    return {{"url", url}, {"signature", signature_text}};
}

// Defaults to one release for the platform that offer() asks for; a test passes its own table to
// make that release absent or malformed.
json manifest(const std::string& version, json platforms = {{"linux-x86_64", release()}}) {
    return {{"version", version}, {"pub_date", "2026-05-01T12:00:00Z"}, {"platforms", std::move(platforms)}};
}

// 0.7.0 plays the running version: 0.8.0 gives an offer, 0.7.0 and 0.6.9 do not.
Result<std::optional<UpdateOffer>> offer(const std::string& text) {
    return offer_from_manifest(text, *SemVer::parse("0.7.0"), "linux-x86_64");
}

TEST(Manifest, OffersANewerRelease) {
    auto with_notes = manifest("0.8.0");
    with_notes["notes"] = "Faster icons";
    auto result = offer(with_notes.dump());
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(result->has_value());
    // The first star opens the Result and the second the optional, so both assertions above must
    // hold before this line.
    const UpdateOffer& update = **result;
    EXPECT_EQ(update.version, "0.8.0");
    EXPECT_EQ(update.notes, "Faster icons");
    EXPECT_EQ(update.url, "https://updates.example/gridlark-0.8.0");
    // The offer carries the signature already parsed, so the comment is read here without its
    // "trusted comment: " label.
    EXPECT_EQ(update.signature.trusted_comment, "my comment");
}

TEST(Manifest, NotesAreOptional) {
    // An explicit null must count as no notes, just like a missing key; a number is an error, as
    // RejectsBadManifests shows.
    auto null_notes = manifest("v0.8.0");
    null_notes["notes"] = nullptr;
    for (const auto& text : {manifest("v0.8.0").dump(), null_notes.dump()}) {
        auto result = offer(text);
        ASSERT_TRUE(result && result->has_value()) << text;
        EXPECT_EQ((*result)->version, "v0.8.0");  // as the manifest spells it
        EXPECT_EQ((*result)->notes, std::nullopt);
    }
}

// 0.7.0-rc.1 is no offer either, because a pre-release is lower than its release. The last text
// holds a version alone. With 0.8.0 the same shape fails for want of "platforms", so the version
// has to be compared before the table is looked at.
TEST(Manifest, NothingNewerIsNoOffer) {
    // The platform table is not needed when there is nothing to install.
    for (const auto& text : {manifest("0.7.0").dump(), manifest("0.6.9").dump(), manifest("0.7.0-rc.1").dump(),
                             json{{"version", "0.7.0"}}.dump()}) {
        auto result = offer(text);
        ASSERT_TRUE(result) << text << ": " << result.error().message;
        EXPECT_FALSE(result->has_value()) << text;
    }
}

TEST(Manifest, RejectsBadManifests) {
    auto notes_not_text = manifest("0.8.0");
    notes_not_text["notes"] = 5;
    auto unsigned_release = manifest("0.8.0", {{"linux-x86_64", {{"url", "https://updates.example/g"}}}});
    auto empty_signature = manifest("0.8.0", {{"linux-x86_64", {{"url", "https://a.example/g"}, {"signature", ""}}}});
    auto bad_signature = manifest("0.8.0", {{"linux-x86_64", {{"url", "https://a.example/g"}, {"signature", "x"}}}});

    const std::pair<std::string, std::string> cases[] = {
        {"{\"version\": ", "Invalid update manifest: not JSON"},
        {"<html>", "Invalid update manifest: not JSON"},
        {"[]", "Invalid update manifest: not a JSON object"},
        {"{}", "Invalid update manifest: \"version\" is missing"},
        {json{{"version", 8}}.dump(), "Invalid update manifest: \"version\" is missing"},
        {manifest("latest").dump(), "Invalid update manifest: \"version\" is not a semantic version"},
        {json{{"version", "0.8.0"}}.dump(), "Invalid update manifest: \"platforms\" is missing"},
        {manifest("0.8.0", {{"darwin-aarch64", release()}}).dump(),
         "The update manifest has no release for linux-x86_64"},
        {manifest("0.8.0", {{"linux-x86_64", "https://a.example/g"}}).dump(),
         "Invalid update manifest: the release for linux-x86_64 is not an object"},
        {manifest("0.8.0", {{"linux-x86_64", {{"signature", signature_text}}}}).dump(),
         "Invalid update manifest: the release has no \"url\""},
        {manifest("0.8.0", {{"linux-x86_64", release("http://updates.example/g")}}).dump(),
         "The update manifest names a non-HTTPS address: http://updates.example/g"},
        {manifest("0.8.0", {{"linux-x86_64", release("file:///usr/bin/gridlark")}}).dump(),
         "The update manifest names a non-HTTPS address: file:///usr/bin/gridlark"},
        {manifest("0.8.0", {{"linux-x86_64", release("https:///gridlark")}}).dump(),
         "The update manifest names a non-HTTPS address: https:///gridlark"},
        {manifest("0.8.0", {{"linux-x86_64", release("/gridlark")}}).dump(),
         "The update manifest names a non-HTTPS address: /gridlark"},
        {notes_not_text.dump(), "Invalid update manifest: \"notes\" is not text"},
        {unsigned_release.dump(), "The update is not signed"},
        {empty_signature.dump(), "The update is not signed"},
        {bad_signature.dump(), "Invalid update signature: not a minisign signature"},
    };
    for (const auto& [text, message] : cases) {
        auto result = offer(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error().message, message) << text;
    }
}

}  // namespace
}  // namespace gridlark::updater
