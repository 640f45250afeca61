// What each key costs the viewer block on the first PC, a 4.77 MHz 8088 with
// a CGA, by the cycle model of harness/cycles_8088.h: the block's own cycles
// from the key read that takes the key to the next key read, in milliseconds,
// on both output paths, with the routines that took most of them and the
// direct stores that landed while a line was displayed (snow). The status
// port answers by the model's clock, so the direct path's waits last as
// long as the adapter makes them. The block is first held against the C++
// viewer for the same keys.
//
//   selfdoc_dos_cycles [--routines N]
//     SELFDOC_DOS_BLOCK=FILE to try a block of 0x1668 bytes, with
//     SELFDOC_DOS_BLOCK_MAP=FILE its map for the routines' names
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dos/harness/cycles_8088.h"
#include "dos/harness/differential.h"
#include "dos/harness/dos_machine.h"
#include "dos/harness/recording_pc.h"
#include "dos/key_cost_steps.h"
#include "support/fixtures.h"

namespace selfdoc::harness {
namespace {

// The PC whose status port and video memory follow the model's clock, with
// the cycles and each routine's share noted at every key read.
class ClockedPc final : public RecordingPc {
public:
    ClockedPc(ScriptedPc& pc, Cycles8088& model) : RecordingPc(pc), model_(model) {}
    uint8_t readPort(uint16_t port) noexcept override {
        (void)RecordingPc::readPort(port);
        return model_.status();
    }
    void storeVideoWord(uint16_t segment, uint16_t offset, uint16_t word) noexcept override {
        model_.videoStore();
        RecordingPc::storeVideoWord(segment, offset, word);
    }
    struct Reading {
        uint64_t cycles;
        std::vector<uint64_t> byRoutine;
    };
    std::vector<Reading> reads;

protected:
    void waiting(size_t i, const Snapshot&) noexcept override {
        if (log()[i].service == Service::ReadKey) reads.push_back({model_.cycles(), model_.byRoutine()});
    }

private:
    Cycles8088& model_;
};

struct Row {
    uint64_t cycles = 0;
    std::string where;  // the routines that took most
};

double milliseconds(uint64_t cycles) { return static_cast<double>(cycles) / Cycles8088::clockHz * 1000; }

std::string topRoutines(const Cycles8088& model, const std::vector<uint64_t>& from, const std::vector<uint64_t>& to,
                        uint64_t total, int count) {
    std::vector<std::pair<uint64_t, size_t>> spent;
    for (size_t k = 0; k < to.size(); ++k)
        if (to[k] > from[k]) spent.emplace_back(to[k] - from[k], k);
    std::sort(spent.rbegin(), spent.rend());
    std::string out;
    for (int k = 0; k < count && k < static_cast<int>(spent.size()); ++k) {
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.0f%%", out.empty() ? "" : ", ",
                      model.routineNames()[spent[static_cast<size_t>(k)].second].c_str(),
                      100.0 * static_cast<double>(spent[static_cast<size_t>(k)].first) / static_cast<double>(total));
        out += part;
    }
    return out;
}

std::string thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) out += ',';
        out += digits[k];
    }
    return out;
}

int run(int routinesShown) {
    const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(keyCostDocument(), "Key costs"));
    if (!carriesViewerBlock(file)) {
        std::puts("The images carry the old start code, not the DOS viewer block: nothing to count.");
        return 0;
    }
    const char* mapOverride = std::getenv("SELFDOC_DOS_BLOCK_MAP");
    const std::string map = mapOverride != nullptr ? mapOverride : SELFDOC_DOS_BLOCK_MAP;
    const std::vector<KeyCostStep> steps = keyCostSteps();

    std::vector<std::vector<Row>> rows(2);  // by path: start-up, then each step
    uint64_t clean[2] = {0, 0}, snow[2] = {0, 0};
    for (int direct = 0; direct < 2; ++direct) {
        ScriptedPc setUp;
        const std::vector<size_t> lastKeyOf = queueKeyCostSteps(setUp, steps, direct != 0);
        const Verdict v = compareViewers(file, setUp);
        if (!v.agree) {
            std::printf("The block and the C++ viewer differ on these keys:\n%s", v.report.c_str());
            return 1;
        }
        ScriptedPc pc = setUp;
        Cycles8088 model(routinesOfMap(map));
        ClockedPc clocked(pc, model);
        DosMachineOptions options;
        options.observer = &model;
        DosMachine machine(clocked, pc.screen(), options);
        const DosRunResult r = machine.run(file);
        if (!model.unknown().empty()) {
            std::printf("The model cannot cost the block: %s\n", model.unknown().c_str());
            return 1;
        }
        if (!r.ok()) {
            std::printf("The block's run failed: %s\n", r.failure.c_str());
            return 1;
        }
        const auto& at = clocked.reads;
        if (at.size() <= lastKeyOf.back()) {
            std::printf("The block read %zu keys, fewer than the steps give\n", at.size());
            return 1;
        }
        auto& out = rows[static_cast<size_t>(direct)];
        const std::vector<uint64_t> none(model.routineNames().size(), 0);
        out.push_back({at[0].cycles, topRoutines(model, none, at[0].byRoutine, at[0].cycles, routinesShown)});
        for (size_t k : lastKeyOf) {
            const ClockedPc::Reading& from = at[k];
            const ClockedPc::Reading end{model.cycles(), model.byRoutine()};
            const ClockedPc::Reading& to = k + 1 < at.size() ? at[k + 1] : end;
            const uint64_t cycles = to.cycles - from.cycles;
            out.push_back({cycles, topRoutines(model, from.byRoutine, to.byRoutine, cycles, routinesShown)});
        }
        clean[direct] = model.storesInBlank();
        snow[direct] = model.storesInDisplay();
    }

    std::printf("The block's own time a key on a 4.77 MHz 8088 with a CGA, INT 10h and DOS free\n\n");
    std::printf("%-34s %26s %26s\n", "key", "BIOS path", "direct path");
    auto cell = [](uint64_t cycles) {
        char text[40];
        std::snprintf(text, sizeof text, "%9s cycles %6.1f ms", thousands(cycles).c_str(), milliseconds(cycles));
        return std::string(text);
    };
    for (size_t i = 0; i <= steps.size(); ++i) {
        const char* name = i == 0 ? "start-up (to the first key read)" : steps[i - 1].name;
        std::printf("%-34s %26s %26s\n", name, cell(rows[0][i].cycles).c_str(),
                    i == 0 ? "-" : cell(rows[1][i].cycles).c_str());
    }
    for (int direct = 0; direct < 2; ++direct)
        std::printf("%s%s: video stores in a blank %s, while a line is displayed (snow) %s\n", direct ? "" : "\n",
                    direct ? "direct path" : "BIOS path", thousands(clean[direct]).c_str(),
                    thousands(snow[direct]).c_str());
    if (routinesShown > 0) {
        for (int direct = 0; direct < 2; ++direct) {
            std::printf("\nWhere the time goes, %s:\n", direct ? "direct path" : "BIOS path");
            for (size_t i = direct ? 1 : 0; i <= steps.size(); ++i)
                std::printf("  %-34s %s\n", i == 0 ? "start-up" : steps[i - 1].name,
                            rows[static_cast<size_t>(direct)][i].where.c_str());
        }
    }
    return 0;
}

}  // namespace
}  // namespace selfdoc::harness

int main(int argc, char** argv) {
    int routines = 3;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--routines") == 0 && k + 1 < argc) {
            routines = std::atoi(argv[++k]);
        } else {
            std::fprintf(stderr, "usage: selfdoc_dos_cycles [--routines N]\n");
            return 2;
        }
    }
    return selfdoc::harness::run(routines);
}
