// Reads the same large icon state as binary and as XML, and writes it as XML, with our codec,
// Debian's libplist and CPython's plistlib, and prints times, throughput and ratios.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "icon_state.hpp"
#include "peers.hpp"
#include "plist/plist.hpp"
#include "timing.hpp"

namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::size_t count_apps(const plist::Value& value) {
    std::size_t count = 0;
    if (const auto* array = value.get_if<plist::Array>()) {
        for (const auto& element : *array) count += count_apps(element);
    } else if (const auto* dictionary = value.get_if<plist::Dictionary>()) {
        const auto* type = dictionary->find("iconType");
        if (type && *type == plist::Value("app")) ++count;
        for (const auto& entry : dictionary->entries()) count += count_apps(entry.second);
    }
    return count;
}

void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

void print_row(const char* operation, std::size_t bytes, double ours, double libplist, const double* plistlib) {
    const auto mb_per_s = [&](double seconds) { return bytes / seconds / 1e6; };
    std::printf("%-12s %9.3f ms %7.1f MB/s | %9.3f ms %7.1f MB/s | ", operation, ours * 1e3, mb_per_s(ours),
                libplist * 1e3, mb_per_s(libplist));
    if (plistlib) std::printf("%9.3f ms %7.1f MB/s | ", *plistlib * 1e3, mb_per_s(*plistlib));
    else std::printf("%27s | ", "n/a");
    std::printf("%6.2fx", libplist / ours);
    if (plistlib) std::printf("  %7.2fx", *plistlib / ours);
    std::printf("\n");
}

}  // namespace

int main() {
    const plist::Value state = bench::make_icon_state();
    const std::string binary = plist::write_binary(state);
    const std::string xml = plist::write_xml(state);

    char pattern[] = "/tmp/bench_plist_XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path folder = pattern;
    write_file(folder / "icon_state.bplist", binary);
    write_file(folder / "icon_state.xml", xml);

    const auto check = plist::read(bytes_of(binary));
    if (!check || *check != state || *plist::read(bytes_of(xml)) != state) {
        std::fprintf(stderr, "the icon state does not read back as written\n");
        return 1;
    }

    std::printf("icon state: dock and %zu pages, %zu apps; binary %.1f KB, XML %.1f KB\n",
                state.get_if<plist::Array>()->size() - 1, count_apps(state), binary.size() / 1e3, xml.size() / 1e3);

    bench::Timings ours;
    ours.read_binary = bench::median_seconds([&] { (void)plist::read_binary(bytes_of(binary)); });
    ours.read_xml = bench::median_seconds([&] { (void)plist::read_xml(bytes_of(xml)); });
    ours.write_xml = bench::median_seconds([&] { (void)plist::write_xml(state); });

    const bench::Timings libplist = bench::time_libplist(binary, xml);
    const auto plistlib = bench::time_plistlib(folder / "icon_state.bplist", folder / "icon_state.xml");
    std::filesystem::remove_all(folder);

    std::printf("\n%-12s %26s | %26s | %26s | %7s  %8s\n", "", "gridlark", "libplist", "plistlib", "vs lib", "vs py");
    print_row("read binary", binary.size(), ours.read_binary, libplist.read_binary, plistlib ? &plistlib->read_binary : nullptr);
    print_row("read XML", xml.size(), ours.read_xml, libplist.read_xml, plistlib ? &plistlib->read_xml : nullptr);
    print_row("write XML", xml.size(), ours.write_xml, libplist.write_xml, plistlib ? &plistlib->write_xml : nullptr);
    std::printf("\nMB/s counts the binary file for the binary read and the XML file otherwise; "
                "ratios are the peer's time over ours.\n");
    std::printf("goals: binary read >= 2x libplist and >= 10x plistlib; XML read >= libplist\n");
    return 0;
}
