// selfdoc: shows a document image in the terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/bound_image.h"
#include "app/document_info.h"
#include "app/messages.h"
#include "app/notices.h"
#include "app/options.h"
#include "image/document_image.h"
#include "platform/posix/locale_name.h"
#include "platform/terminal/console_pc.h"
#include "platform/terminal/terminal_pc.h"
#include "platform/terminal/terminfo_probe.h"
#include "viewer/viewer.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc [--mono | --palette vga] [--no-blink] [--mouse]\n"
    "               [--allow-commands | --no-commands] [FILE]\n"
    "       selfdoc --info [FILE] | --text [FILE]\n"
    "Shows the self-displaying document in FILE in the terminal, as its DOS viewer did.\n"
    "FILE is a document image or a self-displaying executable; \"-\" reads it from\n"
    "standard input (keys then come from the terminal). Without FILE, a\n"
    "self-displaying executable shows the document bound into it.\n"
    "\n"
    "  --mono            show the document as a monochrome display shows it\n"
    "  --palette vga     the VGA's own sixteen colours (brown as brown), in direct\n"
    "                    colour or the nearest of 256; the default is the\n"
    "                    terminal's own sixteen, in its theme\n"
    "  --no-blink        blinking text as a bright background instead\n"
    "  --mouse           let the mouse wheel scroll, three lines a notch (reporting\n"
    "                    takes the terminal's own text selection; most terminals\n"
    "                    then select with Shift)\n"
    "  --allow-commands  run the document's commands (~/X{...}) without asking\n"
    "  --no-commands     skip the document's commands without asking\n"
    "  --info            tell the document's title, colour, size, labels and commands\n"
    "  --text            write the document's text, markup and all, into a pipe or file\n"
    "  --help            show this help\n"
    "  --version         show the version, the licence and the libraries' notices\n"
    "\n"
    "Without either switch, the status row shows each command and asks before it runs.\n"
    "Keys: arrows, PgUp, PgDn, Home, End move; F finds, C finds again, N goes to a line;\n"
    "Ctrl+S and U scroll by themselves; T writes the text to a file; Esc quits.\n";

constexpr const char* program = "selfdoc";

int fail(const std::string& what) { return selfdoc::reportError(program, what); }

// Keys come from standard input, or, when that is not a terminal (the
// document came down a pipe), from the controlling terminal, which then
// becomes standard input for the document's commands too, as less does.
// Empty, or why there is no terminal to read keys from.
std::string takeKeyboard() {
    if (isatty(STDIN_FILENO)) return "";
    int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0 || !isatty(tty)) {
        if (tty >= 0) close(tty);
        return "standard input is not a terminal, and there is no terminal (/dev/tty) to read keys from";
    }
    if (dup2(tty, STDIN_FILENO) < 0) {
        close(tty);
        return std::string("cannot read keys from /dev/tty: ") + std::strerror(errno);
    }
    close(tty);
    return "";
}

// Empty when the viewer has a terminal to show on and to read keys from,
// else why not; probe gets the terminal's traits.
std::string whyNoTerminal(selfdoc::TerminalProbe& probe) {
    if (!isatty(STDOUT_FILENO)) return "standard output is not a terminal";
    if (std::string why = takeKeyboard(); !why.empty()) return why;
    if (const char* term = std::getenv("TERM"); term != nullptr && std::strcmp(term, "dumb") == 0)
        return "terminal type 'dumb' cannot place its cursor";
    probe = selfdoc::probeTerminal(STDOUT_FILENO);
    return probe.usable ? "" : probe.whyNot;
}

}  // namespace

int main(int argc, char** argv) {
    const bool utf8 = selfdoc::environmentNamesUtf8();
    const selfdoc::ViewerOptions options =
        selfdoc::parseViewerOptions(std::span<const char* const>(argv + 1, static_cast<size_t>(argc - 1)), utf8);
    if (!options.error.empty()) return selfdoc::reportUsageError(program, options.error);
    if (options.job == selfdoc::ViewerJob::Help) return selfdoc::writeStandardOutput(program, usage, "help");
    if (options.job == selfdoc::ViewerJob::Version)
        return selfdoc::writeStandardOutput(program, selfdoc::versionText(program, true), "version");

    // Without FILE, the document bound into this very program, if any.
    const bool fromFile = options.file.has_value();
    selfdoc::DocumentRead read = selfdoc::readDocument(fromFile ? *options.file : "/proc/self/exe");
    if (!fromFile && !read.bound) return selfdoc::reportUsageError(program, "no FILE given, and no document is bound to this program");
    const std::string name = fromFile ? selfdoc::quoteName(*options.file) : "this program";
    if (!read.ok) return fail(name + ": " + read.error);
    if (read.bytes.empty()) return fail(name + ": is empty");
    auto image = std::make_unique<selfdoc::DocumentImage>();
    if (selfdoc::ImageProblem problem = image->load(read.bytes)) {
        char reason[200];
        selfdoc::describeProblem(problem, reason, sizeof reason);
        return fail(name + ": " + reason);
    }
    if (options.job == selfdoc::ViewerJob::Info)
        return selfdoc::writeStandardOutput(program, selfdoc::describeDocument(*image, utf8), "report");
    if (options.job == selfdoc::ViewerJob::Text) {
        // The raw text may hold escape sequences a terminal would obey.
        if (isatty(STDOUT_FILENO))
            return fail("--text writes the document's raw bytes, which a terminal would act on: pipe it, "
                        "or read the text with the viewer");
        std::span<const uint8_t> text = image->text();
        return selfdoc::writeStandardOutput(
            program, std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), "text");
    }
    // A program's own document runs its commands as written; one opened
    // from a file asks first.
    const selfdoc::CommandPolicy defaultPolicy =
        fromFile ? selfdoc::CommandPolicy::Ask : selfdoc::CommandPolicy::Run;

    selfdoc::TerminalProbe probe;
    const std::string whyNot = whyNoTerminal(probe);
    if (!whyNot.empty()) {
        // Without a text screen the viewer refuses to start, with its message.
        selfdoc::ConsolePc console(STDOUT_FILENO);
        selfdoc::Viewer viewer(console, *image);
        selfdoc::viewerMain(viewer);
        return fail("cannot show the document: " + whyNot);
    }

    selfdoc::TerminalTraits traits = probe.traits;
    selfdoc::chooseColours(traits, options.mono, std::getenv("NO_COLOR"));
    traits.noBlink = options.noBlink;
    // The VGA's colours need direct colour or 256; with fewer the terminal's
    // own sixteen stay, and the reader is told once the screen is given back.
    bool paletteRefused = false;
    if (options.vgaPalette && !traits.monochrome) {
        traits.palette = selfdoc::vgaPaletteFor(probe);
        paletteRefused = traits.palette == selfdoc::Palette::terminal;
    }
    auto pc = std::make_unique<selfdoc::TerminalPc>(STDIN_FILENO, STDOUT_FILENO, traits);
    selfdoc::addTerminfoKeys(pc->keyDecoder());
    pc->useMouse(options.mouse);
    if (!pc->start()) return fail(std::string("cannot set the terminal's modes: ") + std::strerror(errno));
    selfdoc::Viewer viewer(*pc, *image);
    viewer.commandPolicy = options.policy.value_or(defaultPolicy);
    selfdoc::viewerMain(viewer);
    pc->finish();
    // With the terminal gone there is no one to tell; the status says it.
    if (pc->hungUp()) return 1;
    if (paletteRefused)
        std::fprintf(stderr, "%s: this terminal has neither direct colour nor 256 colours; showing its own sixteen\n",
                     program);
    return pc->returnCode();
}
