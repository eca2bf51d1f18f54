// Our own codec, in this process.
#include <span>

#include "contender.hpp"
#include "plist/plist.hpp"
#include "timing.hpp"

namespace bench {
namespace {

// The span borrows the string's buffer and copies nothing, so `text` must outlive it; the
// fixture's strings do.
std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class Gridlark final : public Contender {
public:
    explicit Gridlark(const Fixture& fixture) : fixture_(fixture) {}

    const char* name() const override { return "gridlark"; }

    // Both forms must read back equal to the fixture's state, and writing the tree read from the
    // binary form must give the fixture's XML byte for byte. The first failed comparison is the
    // one reported.
    std::optional<std::string> check() override {
        const auto from_binary = plist::read_binary(bytes_of(fixture_.binary));
        if (!from_binary || *from_binary != fixture_.state) return "the binary form does not read back as written";
        const auto from_xml = plist::read_xml(bytes_of(fixture_.xml));
        if (!from_xml || *from_xml != fixture_.state) return "the XML form does not read back as written";
        if (plist::write_xml(*from_binary) != fixture_.xml) return "the XML written from a read tree differs";
        return std::nullopt;
    }

    // `ok` gathers the outcome of the runs, the warm-up included, so one failed run discards the
    // whole round. The `bench::` prefix is needed because this method's own name hides the free
    // function that does the timing.
    std::optional<double> seconds_per_run(Operation operation, double budget) override {
        bool ok = true;
        double seconds = 0;
        switch (operation) {
            case Operation::read_binary:
                seconds = bench::seconds_per_run([&] { ok &= plist::read_binary(bytes_of(fixture_.binary)).has_value(); }, budget);
                break;
            case Operation::read_xml:
                seconds = bench::seconds_per_run([&] { ok &= plist::read_xml(bytes_of(fixture_.xml)).has_value(); }, budget);
                break;
            case Operation::write_xml:
                seconds = bench::seconds_per_run([&] { ok &= !plist::write_xml(fixture_.state).empty(); }, budget);
                break;
        }
        return ok ? std::optional(seconds) : std::nullopt;
    }

private:
    // Borrowed, so the fixture must outlive the contender.
    const Fixture& fixture_;
};

}  // namespace

std::unique_ptr<Contender> make_gridlark(const Fixture& fixture) { return std::make_unique<Gridlark>(fixture); }

}  // namespace bench
