// SPDX-License-Identifier: GPL-3.0-or-later
// `layout get`, `layout check FILE` and `layout apply FILE`: the home-screen layout read from the
// phone, checked in a file, written to one phone or to every one.
#include <iostream>
#include <memory>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "apply_everywhere.hpp"
#include "apply_to_chosen_phone.hpp"
#include "command_failure.hpp"
#include "commands.hpp"
#include "exit_status.hpp"
#include "gridlark/api/layout_operations.hpp"
#include "gridlark/atomic_file.hpp"
#include "layout_file.hpp"
#include "layout_problems_report.hpp"
#include "phone_selection.hpp"
#include "progress_line.hpp"

namespace gridlark {

namespace {

using json = nlohmann::json;
using boost::asio::awaitable;

// The parser writes into these fields through references taken in add_layout_commands, so the
// object has to stay alive from option registration until the command has run.
struct ApplyOptions {
    std::string file;
    bool dry_run = false;
    bool all = false;  // every attached phone
};

// Two-space indentation and a closing newline, so that standard output and a written file carry
// the same bytes.
std::string layout_text(const json& raw) { return layout_response_body(raw).dump(2) + "\n"; }

// Into `output`, or to standard output when it is empty.
awaitable<int> run_layout_get(AppState& state, const CommonOptions& common, const std::string& output) {
    // The test relies on exit_ok being zero: any other status means that select_phone has already
    // printed its error, so it is passed on without a second message.
    if (const int status = co_await select_phone(state, common.udid)) co_return status;
    ProgressLine progress;
    progress.show("Reading the layout from the iPhone…");
    const auto raw = co_await read_layout(state, LayoutRead::load);
    // Cleared before anything else is printed, as an error or the JSON would otherwise start on
    // the terminal line that the progress text still occupies.
    progress.done();
    if (!raw) co_return fail_with(raw.error(), "layout");
    if (output.empty()) {
        std::cout << layout_text(*raw) << std::flush;
        co_return exit_ok;
    }
    if (const auto error = write_file_atomically(output, layout_text(*raw)))
        co_return fail(exit_failure, output + ": " + error.message() + ": choose a file in a folder you can write");
    co_return exit_ok;
}

// Nothing is awaited here; it is a coroutine only to fit the Command type. `file` stays a
// reference in the coroutine frame, kept valid by the shared string that the stored command holds.
awaitable<int> run_layout_check(const std::string& file) {
    const auto raw = read_layout_file(file);
    if (!raw) co_return raw.error();
    if (!report_problems(*raw, std::cout))
        co_return fail(exit_invalid_layout, file + " breaks the home screen's limits (above): fix it and check again");
    std::cout << file << ": no problems\n";
    co_return exit_ok;
}

// The file is read before any phone is looked for, so a missing or malformed one ends the command
// with no device contacted. The limits check further down covers the --all path only; the
// single-phone path hands the raw layout over together with the file's name.
awaitable<int> run_layout_apply(AppState& state, const CommonOptions& common, const ApplyOptions& options) {
    const auto raw = read_layout_file(options.file);
    if (!raw) co_return raw.error();
    if (!options.all) co_return co_await apply_to_chosen_phone(state, common.udid, *raw, options.file, options.dry_run);
    if (common.udid) co_return fail(exit_bad_usage, "--all and --udid exclude each other: choose one");
    // Checked once before the fan-out, so a layout with problems reaches none of the phones
    // instead of failing on each in turn. This holds for a dry run too.
    if (const int status = refuse_problems_before_sending(*raw, options.file)) co_return status;
    co_return co_await apply_to_every_phone(state, *raw, options.dry_run);
}

}  // namespace

// Parsing runs nothing: each callback only stores a closure in `chosen`, to be called later with
// the AppState. `chosen` is captured by reference and must outlive the parse, while the option
// values are captured as shared pointers because they are still needed after this function has
// returned.
void add_layout_commands(CLI::App& app, const SharedCommonOptions& common, Command& chosen) {
    CLI::App* layout = app.add_subcommand("layout", "Read, check and write the home-screen layout");
    layout->require_subcommand(1);

    // Stays empty when -o is not given, which run_layout_get takes as standard output.
    auto output = std::make_shared<std::string>();
    CLI::App* get = layout->add_subcommand("get", "Read the layout from the phone (backed up as the window does)");
    get->add_option("-o,--output", *output, "Write it to FILE (atomically) instead of standard output")->type_name("FILE");
    get->callback([&chosen, common, output] {
        chosen = [common, output](AppState& state) { return run_layout_get(state, *common, *output); };
    });

    auto file = std::make_shared<std::string>();
    CLI::App* check = layout->add_subcommand("check", "Check a layout file against the home screen's limits, without a phone");
    check->add_option("FILE", *file, "The layout file")->required();
    check->callback([&chosen, file] { chosen = [file](AppState&) { return run_layout_check(*file); }; });

    auto apply_options = std::make_shared<ApplyOptions>();
    CLI::App* apply = layout->add_subcommand("apply", "Check a layout file and write it to the phone");
    apply->add_option("FILE", apply_options->file, "The layout file")->required();
    apply->add_flag("--dry-run", apply_options->dry_run, "Print what would change on the phone and write nothing");
    apply->add_flag("--all", apply_options->all,
                    "Fit the layout to every attached trusted phone and write it to each at once, one line per phone");
    apply->callback([&chosen, common, apply_options] {
        chosen = [common, apply_options](AppState& state) { return run_layout_apply(state, *common, *apply_options); };
    });
}

}  // namespace gridlark
