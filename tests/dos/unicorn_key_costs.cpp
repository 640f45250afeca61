// The 8086 instructions the viewer block runs for each key, on both output
// paths: from the key read that takes the key to the next key read. Prints
// a table for doc/dos.md, the emulator's speed and the deepest stack; the
// block is first held against the C++ viewer for the same keys.
//
//   selfdoc_unicorn_key_costs        (SELFDOC_DOS_BLOCK=FILE to try a block of 0x1668 bytes)
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "dos/harness/differential.h"
#include "dos/harness/dos_machine.h"
#include "dos/harness/recording_pc.h"
#include "dos/key_cost_steps.h"
#include "image/image_layout.h"
#include "support/fixtures.h"

namespace selfdoc::harness {
namespace {

// Notes the instruction count at each key read.
class KeyClock final : public RecordingPc {
public:
    using RecordingPc::RecordingPc;
    DosMachine* machine = nullptr;
    std::vector<uint64_t> atRead;

protected:
    void waiting(size_t i, const Snapshot&) noexcept override {
        if (log()[i].service == Service::ReadKey) atRead.push_back(machine->instructions());
    }
};

int run() {
    const std::vector<uint8_t> file = withBlockUnderTest(test::imageFile(keyCostDocument(), "Key costs"));
    if (!carriesViewerBlock(file)) {
        std::puts("The images carry the old start code, not the DOS viewer block: nothing to count.");
        return 0;
    }
    const std::vector<KeyCostStep> steps = keyCostSteps();

    std::printf("%-34s %14s %14s\n", "key", "BIOS path", "direct path");
    std::vector<std::vector<uint64_t>> costs(2);
    uint64_t instructions = 0;
    double seconds = 0;
    uint16_t lowestStack = 0xFFFF;
    uint64_t startUp[2] = {0, 0};
    for (int direct = 0; direct < 2; ++direct) {
        ScriptedPc setUp;
        const std::vector<size_t> lastKeyOf = queueKeyCostSteps(setUp, steps, direct != 0);
        const Verdict v = compareViewers(file, setUp);
        if (!v.agree) {
            std::printf("The block and the C++ viewer differ on these keys:\n%s", v.report.c_str());
            return 1;
        }
        ScriptedPc pc = setUp;
        KeyClock clock(pc);
        DosMachine machine(clock, pc.screen());
        clock.machine = &machine;
        const auto t0 = std::chrono::steady_clock::now();
        const DosRunResult r = machine.run(file);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        instructions += r.instructions;
        lowestStack = std::min(lowestStack, r.lowestStack);
        startUp[direct] = clock.atRead.empty() ? 0 : clock.atRead[0];
        for (size_t from : lastKeyOf) {
            const size_t to = from + 1;
            costs[static_cast<size_t>(direct)].push_back(
                to < clock.atRead.size() ? clock.atRead[to] - clock.atRead[from] : r.instructions - clock.atRead[from]);
        }
    }
    std::printf("%-34s %14llu %14s\n", "start-up (to the first key read)", static_cast<unsigned long long>(startUp[0]),
                "-");
    for (size_t i = 0; i < steps.size(); ++i)
        std::printf("%-34s %14llu %14llu\n", steps[i].name, static_cast<unsigned long long>(costs[0][i]),
                    static_cast<unsigned long long>(costs[1][i]));
    std::printf("\n%.1f million instructions a second in the emulator, with its calls served (%llu in %.2f s)\n",
                static_cast<double>(instructions) / seconds / 1e6, static_cast<unsigned long long>(instructions),
                seconds);
    std::printf("the deepest stack at a call: SP %04Xh, %d bytes below the top at %04Xh\n", lowestStack,
                layout::stackTop - lowestStack, layout::stackTop);
    return 0;
}

}  // namespace
}  // namespace selfdoc::harness

int main() { return selfdoc::harness::run(); }
