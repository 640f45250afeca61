// Reading the two programs' command lines.
#include "app/options.h"

#include <string_view>

#include "platform/posix/shell_quoting.h"

namespace selfdoc {

namespace {

// Turns each program's argument list into an options object in one pass from left to right. A word
// that is no option becomes the single operand, "-" alone included; an option sets a field, and
// some take the next argument as their value. The first mistake fills error and returns at once,
// so a caller has to look at error before it uses the other fields. Help and version return at
// once too and leave later arguments unread.
bool isOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string quoted(std::string_view value, bool utf8) { return shellQuote(value, utf8, Quoting::Always); }

}  // namespace

// What stands first decides: "--help --bogus" gives the help, "--bogus --help" the error. A
// repeated switch does no harm, and a later --palette replaces an earlier one.
ViewerOptions parseViewerOptions(std::span<const char* const> args, bool utf8) {
    ViewerOptions o;
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // After "--" each argument is an operand, so "-- -x" names the file "-x". An empty
        // argument is an operand as well.
        if (operandsOnly || !isOption(arg)) {
            if (o.file) {
                o.error = "only one FILE can be shown";
                return o;
            }
            o.file = std::string(arg);
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            o.job = ViewerJob::Help;
            return o;
        } else if (arg == "--version") {
            o.job = ViewerJob::Version;
            return o;
        } else if (arg == "--mono") {
            o.mono = true;
        } else if (arg == "--palette") {
            if (i + 1 >= args.size()) {
                o.error = "--palette needs default or vga";
                return o;
            }
            // The step past the value keeps the loop from reading it as FILE. It is taken even
            // when it begins with "-": "--palette --mono" is refused as a palette named --mono.
            const std::string_view palette = args[++i];
            if (palette != "default" && palette != "vga") {
                o.error = "--palette takes default or vga, not " + quoted(palette, utf8);
                return o;
            }
            o.vgaPalette = palette == "vga";
        } else if (arg == "--no-blink") {
            o.noBlink = true;
        } else if (arg == "--mouse") {
            o.mouse = true;
        } else if (arg == "--info" || arg == "--text") {
            const ViewerJob wanted = arg == "--info" ? ViewerJob::Info : ViewerJob::Text;
            // Show stands for no job chosen yet. Giving --info twice passes; --text after --info
            // finds Info here and stops.
            if (o.job != ViewerJob::Show && o.job != wanted) {
                o.error = "--info and --text cannot be given together";
                return o;
            }
            o.job = wanted;
        } else if (arg == "--allow-commands" || arg == "--no-commands") {
            const CommandPolicy wanted = arg == "--allow-commands" ? CommandPolicy::Run : CommandPolicy::Skip;
            // An empty policy means neither switch was given, which leaves the choice to the
            // caller.
            if (o.policy && *o.policy != wanted) {
                o.error = "--allow-commands and --no-commands cannot be given together";
                return o;
            }
            o.policy = wanted;
        } else {
            o.error = "unknown option " + quoted(arg, utf8);
            return o;
        }
    }
    return o;
}

// Takes exactly two hex digits in either case, with no prefix; other text gives nullopt. Two
// digits reach at most 255, so the final cast loses nothing.
std::optional<uint8_t> parseAttribute(std::string_view text) noexcept {
    if (text.size() != 2) return std::nullopt;
    int value = 0;
    for (char c : text) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) return std::nullopt;
        // "1F" goes from 0 to 1, then to 1 * 16 + 15 = 31.
        value = value * 16 + digit;
    }
    return static_cast<uint8_t>(value);
}

// Help and version return from inside the loop, so they need neither TEXT nor an output; the
// checks after the loop need the whole command line read.
MakeOptions parseMakeOptions(std::span<const char* const> args, bool utf8) {
    MakeOptions o;
    // A flag of its own lets an empty TEXT count as given.
    bool haveInput = false, operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The value after an option that takes one: what it is for names it
        // in the error when there is none.
        auto value = [&](std::string& into, const char* needs) {
            // On failure error is already set and the caller only has to return o. On success this
            // moves the loop's own index, captured by reference, past the value.
            if (i + 1 >= args.size()) {
                o.error = std::string(arg) + " needs " + needs;
                return false;
            }
            into = args[++i];
            return true;
        };
        if (operandsOnly || !isOption(arg)) {
            if (haveInput) {
                o.error = "only one TEXT can be written";
                return o;
            }
            o.input = arg;
            haveInput = true;
        } else if (arg == "--") {
            operandsOnly = true;
        } else if (arg == "--help" || arg == "-h") {
            o.job = MakeJob::Help;
            return o;
        } else if (arg == "--version") {
            o.job = MakeJob::Version;
            return o;
        } else if (arg == "-o") {
            if (!value(o.output, "a file name")) return o;
        } else if (arg == "--exe") {
            if (!value(o.exeOutput, "a file name")) return o;
        } else if (arg == "--html") {
            if (!value(o.htmlOutput, "a file name")) return o;
        } else if (arg == "--viewer") {
            if (!value(o.viewer, "the selfdoc program")) return o;
        } else if (arg == "--title") {
            if (!value(o.title, "a text")) return o;
        } else if (arg == "--raw-title") {
            o.centred = false;
        } else if (arg == "--attr") {
            std::string text;
            std::optional<uint8_t> attr;
            // Copied without moving i, so that one message serves both a missing value (text stays
            // empty) and a bad one.
            if (i + 1 < args.size()) text = args[i + 1];
            // The bounds test comes first, so attr is parsed only from a value that exists; "1G"
            // leaves it empty and ends here.
            if (i + 1 >= args.size() || !(attr = parseAttribute(text))) {
                o.error = "--attr takes two hex digits, e.g. 1F, not " + quoted(text, utf8);
                return o;
            }
            ++i;
            o.attr = *attr;
        } else if (arg == "--cp437") {
            o.cp437 = true;
        } else {
            o.error = "unknown option " + quoted(arg, utf8);
            return o;
        }
    }
    // An output with an empty name counts as not given. The last test adds up three bools as 0 or
    // 1: one output passes, two or three are refused.
    if (!haveInput)
        o.error = "no TEXT given";
    else if (o.output.empty() && o.exeOutput.empty() && o.htmlOutput.empty())
        o.error = "no output given (-o OUT, --exe OUT or --html OUT)";
    else if (!o.output.empty() + !o.exeOutput.empty() + !o.htmlOutput.empty() > 1)
        o.error = "give one of -o, --exe and --html";
    return o;
}

}  // namespace selfdoc
