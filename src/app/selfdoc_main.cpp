// selfdoc: shows a document image in the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/bound_image.h"
#include "app/document_info.h"
#include "image/document_image.h"
#include "platform/terminal/console_pc.h"
#include "platform/terminal/terminal_pc.h"
#include "platform/terminal/terminfo_probe.h"
#include "viewer/viewer.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc [--mono] [--allow-commands | --no-commands] [FILE]\n"
    "       selfdoc --info [FILE] | --text [FILE]\n"
    "Shows the self-displaying document in FILE in the terminal, as its DOS viewer did.\n"
    "FILE is a document image or a self-displaying executable; without FILE, a\n"
    "self-displaying executable shows the document bound into it.\n"
    "\n"
    "  --mono            show the document as a monochrome display shows it\n"
    "  --allow-commands  run the document's commands (~/X{...}) without asking\n"
    "  --no-commands     skip the document's commands without asking\n"
    "  --info            tell the document's title, colour, size, labels and commands\n"
    "  --text            write the document's text, markup and all, to standard output\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "Without either switch, the status row shows each command and asks before it runs.\n"
    "Keys: arrows, PgUp, PgDn, Home, End move; F finds, C finds again, N goes to a line;\n"
    "Ctrl+S and U scroll by themselves; T writes the text to a file; Esc quits.\n";

int fail(const std::string& what) {
    std::fprintf(stderr, "selfdoc: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    bool mono = false;
    enum class Job { Show, Info, Text } job = Job::Show;
    std::optional<selfdoc::CommandPolicy> policy;
    const char* file = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::puts("selfdoc 0.1");
            return 0;
        }
        if (arg == "--mono") {
            mono = true;
        } else if (arg == "--info" || arg == "--text") {
            Job wanted = arg == "--info" ? Job::Info : Job::Text;
            if (job != Job::Show && job != wanted) {
                std::fprintf(stderr, "selfdoc: --info and --text cannot be given together\n");
                return 2;
            }
            job = wanted;
        } else if (arg == "--allow-commands" || arg == "--no-commands") {
            auto wanted = arg == "--allow-commands" ? selfdoc::CommandPolicy::Run : selfdoc::CommandPolicy::Skip;
            if (policy && *policy != wanted) {
                std::fprintf(stderr, "selfdoc: --allow-commands and --no-commands cannot be given together\n");
                return 2;
            }
            policy = wanted;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            std::fprintf(stderr, "selfdoc: unknown option '%s'\n%s", arg.c_str(), usage);
            return 2;
        } else if (file == nullptr) {
            if (arg == "--" && i + 1 < argc) arg = argv[++i];
            file = argv[i];
        } else {
            std::fprintf(stderr, "selfdoc: only one FILE can be shown\n%s", usage);
            return 2;
        }
    }
    // Without FILE, the document bound into this very program, if any.
    std::string path = file != nullptr ? file : "/proc/self/exe";
    selfdoc::DocumentRead read = selfdoc::readDocument(path);
    if (file == nullptr && !read.bound) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::string name = file != nullptr ? file : "this program";
    if (!read.ok) return fail(name + ": " + read.error);
    if (read.bytes.empty()) return fail(name + ": is empty");
    auto image = std::make_unique<selfdoc::DocumentImage>();
    if (selfdoc::ImageProblem problem = image->load(read.bytes)) {
        char reason[200];
        selfdoc::describeProblem(problem, reason, sizeof reason);
        return fail(name + ": " + reason);
    }
    if (job == Job::Info) {
        std::string report = selfdoc::describeDocument(*image);
        if (std::fwrite(report.data(), 1, report.size(), stdout) != report.size() || std::fflush(stdout) != 0)
            return fail(std::string("cannot write the report: ") + std::strerror(errno));
        return 0;
    }
    if (job == Job::Text) {
        std::span<const uint8_t> text = image->text();
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            return fail(std::string("cannot write the text: ") + std::strerror(errno));
        return 0;
    }
    // A program's own document runs its commands as written; one opened
    // from a file asks first.
    const selfdoc::CommandPolicy defaultPolicy =
        file == nullptr ? selfdoc::CommandPolicy::Run : selfdoc::CommandPolicy::Ask;

    std::string whyNot;
    selfdoc::TerminalProbe probe;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        whyNot = "standard input and output must be a terminal";
    } else if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0) {
        whyNot = "terminal type 'dumb' cannot place its cursor";
    } else {
        probe = selfdoc::probeTerminal(STDOUT_FILENO);
        if (!probe.usable) whyNot = probe.whyNot;
    }
    if (!whyNot.empty()) {
        // Without a text screen the viewer refuses to start, with its message.
        selfdoc::ConsolePc console(STDOUT_FILENO);
        selfdoc::Viewer viewer(console, *image);
        selfdoc::viewerMain(viewer);
        return fail("cannot show the document: " + whyNot);
    }

    selfdoc::TerminalTraits traits = probe.traits;
    selfdoc::chooseColours(traits, mono, std::getenv("NO_COLOR"));
    auto pc = std::make_unique<selfdoc::TerminalPc>(STDIN_FILENO, STDOUT_FILENO, traits);
    selfdoc::addTerminfoKeys(pc->keyDecoder());
    if (!pc->start()) return fail(std::string("cannot set the terminal's modes: ") + std::strerror(errno));
    selfdoc::Viewer viewer(*pc, *image);
    viewer.commandPolicy = policy.value_or(defaultPolicy);
    selfdoc::viewerMain(viewer);
    pc->finish();
    // With the terminal gone there is no one to tell; the status says it.
    if (pc->hungUp()) return 1;
    return pc->returnCode();
}
