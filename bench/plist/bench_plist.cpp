// Reads the same large icon state as binary and as XML, and writes it as XML, with our codec,
// Debian's libplist and CPython's plistlib, and prints the min and median over rounds of time,
// throughput and ratios. Every round times each operation with every codec, in an order that
// rotates from round to round, so noise from the rest of the machine falls on all of them alike.
// Usage: bench_plist [rounds]
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "contender.hpp"
#include "icon_state.hpp"
#include "plist/plist.hpp"
#include "summary.hpp"

namespace {

// With three operations and three codecs a round takes about 9 x 0.05 = 0.45 s, so the default 15
// rounds take about 7 s.
constexpr double budget_seconds = 0.05;  // per operation, codec and round

// Owns the folder for the fixture files and removes it when main returns, on the error paths too.
// Leaving through std::exit would skip that, as it doesn't destroy locals. Keep one object per
// folder, since each destructor removes the path it holds.
class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/bench_plist_XXXXXX";
        // On failure path_ stays empty, which is how main notices it; errno is still there for its
        // perror.
        if (mkdtemp(pattern)) path_ = pattern;
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

bool write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
    return static_cast<bool>(file);
}

// Bytes of the XML text taken by <data> elements, tags included.
std::size_t xml_data_bytes(const std::string& xml) {
    std::size_t total = 0;
    for (std::size_t open = xml.find("<data>"); open != std::string::npos; open = xml.find("<data>", open)) {
        const std::size_t close = xml.find("</data>", open);
        if (close == std::string::npos) break;
        // 7 is the length of the closing tag: "<data>AAAA</data>" at position 0 has close = 10 and
        // adds 10 + 7 - 0 = 17 bytes.
        total += close + 7 - open;
        // Searching on from the closing tag is enough, because its slash keeps it from matching
        // "<data>".
        open = close;
    }
    return total;
}

const char* label(bench::Operation operation) {
    switch (operation) {
        case bench::Operation::read_binary: return "read binary";
        case bench::Operation::read_xml: return "read XML";
        case bench::Operation::write_xml: return "write XML";
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    using bench::Operation;
    // atoi gives 0 for text that is no number, so "abc", like "-3", runs one round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::signal(SIGPIPE, SIG_IGN);  // a plistlib child that died is an error, reported as such

    TemporaryFolder folder;
    if (folder.path().empty()) {
        std::perror("mkdtemp");
        return 1;
    }
    // Both encodings come from our own writer, so every codec is given the same input. Fill in all
    // fields before the contenders are made from it.
    bench::Fixture fixture;
    fixture.state = bench::make_icon_state();
    fixture.binary = plist::write_binary(fixture.state);
    fixture.xml = plist::write_xml(fixture.state);
    fixture.binary_path = folder.path() / "icon_state.bplist";
    fixture.xml_path = folder.path() / "icon_state.xml";
    const bench::Composition composition = bench::composition_of(fixture.state);
    fixture.nodes = composition.nodes;
    if (!write_file(fixture.binary_path, fixture.binary) || !write_file(fixture.xml_path, fixture.xml)) {
        std::fprintf(stderr, "bench_plist: cannot write the fixture files\n");
        return 1;
    }

    // Declared after the folder and the fixture, so the contenders are destroyed before either of
    // them.
    std::vector<std::unique_ptr<bench::Contender>> contenders;
    // Ours must stay first: the table takes index 0 as the base of the ratios.
    contenders.push_back(bench::make_gridlark(fixture));
    contenders.push_back(bench::make_libplist(fixture));
    contenders.push_back(bench::make_plistlib(fixture));
    for (const auto& contender : contenders) {
        if (const auto error = contender->check()) {
            std::fprintf(stderr, "bench_plist: %s fails on the icon state: %s\n", contender->name(), error->c_str());
            return 1;
        }
    }

    // Relies on the root being a non-empty array whose first entry is the dock: 16 lists are 15
    // pages.
    const std::size_t pages = fixture.state.get_if<plist::Array>()->size() - 1;
    std::printf("icon state: dock and %zu pages, %zu apps, %zu values; binary %.1f KB, XML %.1f KB\n", pages,
                composition.apps, composition.nodes, fixture.binary.size() / 1e3, fixture.xml.size() / 1e3);
    std::printf("data values: %zu bytes, %.1f %% of the binary file; %.1f %% of the XML file as base64\n",
                composition.data_bytes, 100.0 * composition.data_bytes / fixture.binary.size(),
                100.0 * xml_data_bytes(fixture.xml) / fixture.xml.size());

    // samples[operation][contender]: seconds per run, one per round.
    std::map<Operation, std::vector<std::vector<double>>> samples;
    // Gives each codec its slot up front, since the rounds index by codec and don't append.
    for (Operation operation : bench::operations) samples[operation].resize(contenders.size());
    for (int round = 0; round < rounds; ++round) {
        for (Operation operation : bench::operations) {
            for (std::size_t i = 0; i < contenders.size(); ++i) {
                // With three codecs, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. A multiple of
                // three rounds puts each codec in each place equally often.
                const std::size_t c = (static_cast<std::size_t>(round) + i) % contenders.size();
                const auto seconds = contenders[c]->seconds_per_run(operation, budget_seconds);
                // One failure ends the whole run, so the printed summaries cover the same number
                // of rounds for each codec.
                if (!seconds) {
                    std::fprintf(stderr, "bench_plist: %s failed to %s\n", contenders[c]->name(), label(operation));
                    return 1;
                }
                samples[operation][c].push_back(*seconds);
            }
        }
    }

    for (Operation operation : bench::operations) {
        // XML writes are also rated by the size of our XML, whichever codec wrote.
        const std::size_t bytes = operation == Operation::read_binary ? fixture.binary.size() : fixture.xml.size();
        char title[64];
        std::snprintf(title, sizeof title, "%s, %.1f KB", label(operation), bytes / 1e3);
        std::printf("\n%-24s %10s %10s %14s %13s %10s\n", title, "min ms", "median ms", "MB/s (median)",
                    "ratio median", "ratio min");
        const bench::Summary ours = bench::summarise(samples[operation][0]);
        for (std::size_t c = 0; c < contenders.size(); ++c) {
            const bench::Summary s = bench::summarise(samples[operation][c]);
            std::printf("  %-22s %10.3f %10.3f %14.1f", contenders[c]->name(), s.min * 1e3, s.median * 1e3,
                        bytes / s.median / 1e6);
            // Above 1 means slower than ours: 5 ms against our 2 ms prints 2.50x.
            if (c > 0) std::printf(" %12.2fx %9.2fx", s.median / ours.median, s.min / ours.min);
            std::printf("\n");
        }
    }
    std::printf("\n%d rounds; in each, every operation runs with every codec for about %.0f ms, in an order that "
                "rotates per round;\na round's figure is the median CPU time of one run (the codec's thread), "
                "the table shows min and median of the rounds.\n",
                rounds, budget_seconds * 1e3);
    std::printf("MB/s counts the binary file for the binary read and the XML file otherwise; a ratio is the "
                "codec's time over gridlark's.\n");
    // The goals are only printed for comparison; missing one doesn't change the exit status.
    std::printf("goals: binary read >= 2x libplist and >= 10x plistlib; XML read >= libplist\n");
    return 0;
}
