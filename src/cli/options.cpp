// Reading the three programs' command lines.
#include "cli/options.h"

#include <algorithm>
#include <string_view>

#include "platform/posix/shell_quoting.h"

namespace selfdoc {

namespace {

// Turns the command lines of the viewer, the maker and the exporter into option structs. Each
// parser walks its arguments once, left to right, and returns early at a mistake it meets there,
// with error set, or at --help or --version, with the job set. Rules that depend on the whole
// command line wait until after the loop, since options may come in any order. The small value
// parsers return nothing for a bad value and leave the message to their caller. A lone "-" does
// not count as an option here, so it reaches the operands, where it stands for standard input.
bool isOption(std::string_view arg) { return arg.size() > 1 && arg[0] == '-'; }

std::string quoted(std::string_view value, bool utf8) { return shellQuote(value, utf8, Quoting::Always); }

// Ends in "not " because both parsers append the quoted value to it.
constexpr const char* unpackLimitTakes = "--unpack-limit takes a size of at least 1M, e.g. 4G or 512M, not ";

}  // namespace

// Reads the suffix first, as a shift, then the digits before it: "512M" gives shift 20 and n 512,
// so 536870912 bytes. Without a suffix the shift stays 0 and the number counts bytes.
std::optional<uint64_t> parseUnpackLimit(std::string_view text) noexcept {
    if (text.empty()) return std::nullopt;
    int shift = 0;
    switch (text.back()) {
    case 'k':
    case 'K':
        shift = 10;
        break;
    case 'm':
    case 'M':
        shift = 20;
        break;
    case 'g':
    case 'G':
        shift = 30;
        break;
    case 't':
    case 'T':
        shift = 40;
        break;
    default:
        break;
    }
    if (shift != 0) text.remove_suffix(1);
    // A suffix alone, such as "M", is empty by now and refused. At most 15 digits keep n below
    // 10^15, so the multiplication in the loop cannot overflow.
    if (text.empty() || text.size() > 15) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    // Tested before shifting, because the shift would drop high bits silently. With T the bound is
    // 16777215: "16777216T" would wrap round to 0 and is refused here.
    if (n > (UINT64_MAX >> shift)) return std::nullopt;
    n <<= shift;
    // The minimum is held against the size in bytes, whatever the suffix: "1024K" is 1048576 and
    // passes, "1023K" is 1047552 and does not.
    if (n < (uint64_t{1} << 20)) return std::nullopt;
    return n;
}

std::optional<CodePageChoice> parseCodePageChoice(std::string_view text) noexcept {
    // With automatic true the page is only a default-constructed filler, so callers have to look
    // at automatic first.
    if (text == "auto") return CodePageChoice{true, CodePage()};
    // Four digits at most keep the sum below well within an int. Leading zeros are allowed, so
    // "0866" is read as 866.
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    int n = 0;
    for (char c : text) n = n * 10 + (c - '0');
    // Digits alone are not enough: a number CodePage does not know gives nothing, just as
    // malformed text does.
    if (std::optional<CodePage> page = CodePage::numbered(n)) return CodePageChoice{false, *page};
    return std::nullopt;
}

std::string codePageMistake(std::string_view text, bool utf8, bool automatic) {
    std::string known;
    // Built from CodePage::all, so the message lists a newly added code page without a change
    // here.
    for (CodePage page : CodePage::all()) known += (known.empty() ? "" : ", ") + std::to_string(page.number());
    if (!automatic) return "--codepage takes one of " + known + ", not " + quoted(text, utf8);
    return "--codepage takes " + known + ", or auto, not " + quoted(text, utf8);
}

// Operands and options may be mixed freely: the first operand becomes file, the second member, and
// a third is a mistake. Options act on the struct as they are met, so what stood before an early
// return remains set in the result.
ViewerOptions parseViewerOptions(std::span<const char* const> args, bool utf8) {
    ViewerOptions o;
    bool operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (operandsOnly || !isOption(arg)) {
            // After FILE, the member of an archive to open.
            if (o.member) {
                o.error = "only one FILE, and one MEMBER of it, can be shown";
                return o;
            }
            (o.file ? o.member : o.file) = std::string(arg);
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
            // Moving i on here keeps the loop from reading the value as an argument of its own.
            // The other options that take a value do the same.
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
        } else if (arg == "--utf8") {
            o.utf8Text = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--unpack-limit") {
            // A missing value becomes an empty view, which parseUnpackLimit refuses, so both
            // mistakes end in the same message.
            const std::string_view text = i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
            const std::optional<uint64_t> limit = parseUnpackLimit(text);
            if (!limit) {
                o.error = unpackLimitTakes + quoted(text, utf8);
                return o;
            }
            o.unpackLimit = *limit;
        } else if (arg == "--codepage") {
            const std::string_view text = i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
            o.codePage = parseCodePageChoice(text);
            if (!o.codePage) {
                o.error = codePageMistake(text, utf8);
                return o;
            }
        } else if (arg == "--info" || arg == "--text") {
            const ViewerJob wanted = arg == "--info" ? ViewerJob::Info : ViewerJob::Text;
            // Show is the starting value and means that neither option has been seen. Giving
            // --info twice is therefore accepted, while --info followed by --text stops here.
            if (o.job != ViewerJob::Show && o.job != wanted) {
                o.error = "--info and --text cannot be given together";
                return o;
            }
            o.job = wanted;
        } else if (arg == "--allow-commands" || arg == "--no-commands") {
            const CommandPolicy wanted = arg == "--allow-commands" ? CommandPolicy::Run : CommandPolicy::Skip;
            // An unset policy means nothing was asked yet, so repeating the same option is
            // harmless and only the opposite one is refused.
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
    const bool answers = o.job == ViewerJob::Help || o.job == ViewerJob::Version;
    // Checked after the loop so that --utf8 may stand before --text. When this rule and the next
    // are both broken, the message about --json replaces this one.
    if (o.utf8Text && o.job != ViewerJob::Text && !answers) o.error = "--utf8 goes with --text";
    if (o.json && o.job != ViewerJob::Info && !answers) o.error = "--json goes with --info";
    return o;
}

CommandPolicy commandPolicyFor(std::optional<CommandPolicy> asked, bool fromFile, bool secure) noexcept {
    // Has to come before asked is looked at, or --allow-commands would override it.
    if (secure) return CommandPolicy::Skip;
    return asked.value_or(fromFile ? CommandPolicy::Ask : CommandPolicy::Run);
}

std::optional<uint8_t> parseAttribute(std::string_view text) noexcept {
    if (text.size() != 2) return std::nullopt;
    int value = 0;
    for (char c : text) {
        const int digit = (c >= '0' && c <= '9')   ? c - '0'
                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
        if (digit < 0) return std::nullopt;
        // Each digit moves the earlier one up four bits: "1F" gives 1, then 1 * 16 + 15 = 31,
        // which is 0x1F. Two digits reach 255 at most, so the cast below loses nothing.
        value = value * 16 + digit;
    }
    return static_cast<uint8_t>(value);
}

MakeOptions parseMakeOptions(std::span<const char* const> args, bool utf8) {
    MakeOptions o;
    bool haveInput = false, operandsOnly = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // The value after an option that takes one: what it is for names it
        // in the error when there is none.
        auto value = [&](std::string& into, const char* needs) {
            // Captures i by reference, so taking the value also moves the loop past it. The value
            // is taken whatever it looks like: "-o --check" names an output file called --check.
            // On false the error is already set and the caller only has to return o.
            if (i + 1 >= args.size()) {
                o.error = std::string(arg) + " needs " + needs;
                return false;
            }
            into = args[++i];
            return true;
        };
        // An output named twice is a mistake, not the last one winning.
        auto output = [&](std::string& into) {
            // A name already stored is the sign that the option was given before, so no separate
            // flag is kept for each output.
            if (!into.empty()) {
                o.error = std::string(arg) + " is given twice";
                return false;
            }
            return value(into, "a file name");
        };
        if (operandsOnly || !isOption(arg)) {
            if (haveInput) {
                o.error = "only one TEXT can be written; to name the output, use -o OUT";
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
            if (!output(o.output)) return o;
        } else if (arg == "--exe") {
            if (!output(o.exeOutput)) return o;
        } else if (arg == "--html") {
            if (!output(o.htmlOutput)) return o;
        } else if (arg == "--viewer") {
            if (!value(o.viewer, "the selfdoc program")) return o;
        } else if (arg == "--title") {
            if (!value(o.title, "a text")) return o;
            o.titleGiven = true;
        } else if (arg == "--raw-title") {
            o.centred = false;
        } else if (arg == "--attr") {
            std::string text;
            std::optional<uint8_t> attr;
            if (i + 1 < args.size()) text = args[i + 1];
            // The order matters: parseAttribute runs only when there is a value, and attr is
            // assigned inside the condition, so it is sure to hold a value once this test is
            // passed.
            if (i + 1 >= args.size() || !(attr = parseAttribute(text))) {
                o.error = "--attr takes two hex digits, e.g. 1F, not " + quoted(text, utf8);
                return o;
            }
            ++i;
            o.attr = *attr;
        } else if (arg == "--cp437") {
            o.cp437 = true;
        } else if (arg == "--codepage") {
            const std::string_view text = i + 1 < args.size() ? std::string_view(args[++i]) : std::string_view();
            const std::optional<CodePageChoice> choice = parseCodePageChoice(text);
            // Tested before the general mistake because "auto" parses well here and has no single
            // code page to write with. It gets a message of its own that says what to give
            // instead.
            if (choice && choice->automatic) {
                o.error = "--codepage auto reads a document's code page; to write one, name it, e.g. --codepage 866";
                return o;
            }
            if (!choice) {
                o.error = codePageMistake(text, utf8, false);
                return o;
            }
            o.codePage = choice->page;
        } else if (arg == "--tabs") {
            std::string text;
            if (i + 1 < args.size()) text = args[i + 1];
            const bool digits =
                !text.empty() && text.size() <= 2 && text.find_first_not_of("0123456789") == std::string::npos;
            // The digits test has to come first, since std::stoi throws on text that is no number.
            // Two digits could still say 81 to 99, which the second half refuses; 0 and 80 are
            // both accepted.
            if (!digits || std::stoi(text) > 80) {
                o.error = "--tabs takes a number of columns from 0 to 80, not " + quoted(text, utf8);
                return o;
            }
            ++i;
            o.tabs = std::stoi(text);
        } else if (arg == "--translit") {
            o.transliterate = true;
        } else if (arg == "--check") {
            o.job = MakeJob::Check;
        } else {
            o.error = "unknown option " + quoted(arg, utf8);
            return o;
        }
    }
    const bool outputs = !o.output.empty() || !o.exeOutput.empty() || !o.htmlOutput.empty();
    // The first rule broken gives the message, so a missing TEXT is told before anything about
    // outputs. The last test adds three truth values as 0 or 1: -o together with --html makes 2
    // and is refused, while one output makes 1 and passes.
    if (!haveInput)
        o.error = "no TEXT given";
    else if (o.job == MakeJob::Check)
        o.error = outputs ? "--check writes nothing: give it no -o, --exe or --html" : "";
    else if (!outputs)
        o.error = "no output given (-o OUT, --exe OUT or --html OUT)";
    else if (!o.output.empty() + !o.exeOutput.empty() + !o.htmlOutput.empty() > 1)
        o.error = "give one of -o, --exe and --html";
    return o;
}

namespace {

// "--name=value" as well as "--name value": the name, and the value when it
// stands in the same argument.
struct SplitOption {
    // Both views point into the argument itself, so they hold only as long as its characters do.
    std::string_view name;
    // Unset for "--line" but set and empty for "--line=", so an empty inline value is not replaced
    // by the next argument.
    std::optional<std::string_view> value;
};
SplitOption splitOption(std::string_view whole) {
    // Splits at the first "=" only, so "--png=a=b.png" names the file "a=b.png". An argument with
    // a single dash stays whole, which makes "-o=x" an unknown option.
    if (const size_t eq = whole.find('='); whole.starts_with("--") && eq != std::string_view::npos)
        return {whole.substr(0, eq), whole.substr(eq + 1)};
    return {whole, std::nullopt};
}

// A line number as typed, digits only; past any document's line count it
// saturates, so that a huge N is "past the end".
std::optional<int> lineNumberOf(std::string_view text) {
    constexpr int lineCap = 1'000'000;
    if (text.empty()) return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        // Capping at each step, not at the end, keeps the product small: n is at most 1000000
        // before it, so the sum is at most 10000009 and fits an int however many digits follow.
        n = std::min(n * 10 + (c - '0'), lineCap);
    }
    return n;
}

// Gives nothing for a name that is no job. --help and --version are among those, as the parser
// handles them separately.
std::optional<ExportJob> exportJobNamed(std::string_view name) {
    if (name == "--text") return ExportJob::Text;
    if (name == "--ansi") return ExportJob::Ansi;
    if (name == "--ans") return ExportJob::AnsiArt;
    if (name == "--png") return ExportJob::Png;
    if (name == "--html") return ExportJob::Html;
    if (name == "--site") return ExportJob::Site;
    return std::nullopt;
}

// The options that only go with one job, once every argument is read.
std::string exportCombinationMistake(const ExportOptions& o, bool havePalette, bool haveTextOutput) {
    // The job starts as Text, so -o is accepted when no job option was given at all. The rules are
    // tried in order and the first one broken is the one told.
    if (haveTextOutput && o.job != ExportJob::Text && o.job != ExportJob::Ansi && o.job != ExportJob::AnsiArt)
        return "-o goes with --text, --ansi and --ans";
    if (havePalette && o.job != ExportJob::Ansi) return "--palette goes with --ansi";
    if ((o.line || o.all || o.nineDots) && o.job != ExportJob::Png) return "--line, --all and --9 go with --png";
    if (o.line && o.all) return "--line and --all cannot be given together";
    return "";
}

}  // namespace

// Collects operands in a list and sorts them out only after the loop, because --site, which takes
// any number of them, may come after them. Each option name is checked against the known ones
// before it acts.
ExportOptions parseExportOptions(std::span<const char* const> args, bool utf8) {
    ExportOptions o;
    bool haveJob = false, havePalette = false, haveTextOutput = false, operandsOnly = false;
    std::string textOutput;
    std::vector<std::string> operands;
    // Returns a copy of the options read so far with the error set, so a caller can stop with a
    // single return statement.
    auto fail = [&](std::string why) {
        o.error = std::move(why);
        return o;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view whole = args[i];
        // Handled ahead of the splitting, as -o has no "=" form. The name waits in textOutput,
        // since whether -o fits the job is known only after the last argument.
        if (!operandsOnly && whole == "-o") {
            // The file --text or --ansi writes, in place of standard output.
            if (haveTextOutput) return fail("-o is given twice");
            if (i + 1 >= args.size() || std::string_view(args[i + 1]).empty())
                return fail("-o needs the file to write");
            textOutput = args[++i];
            haveTextOutput = true;
            continue;
        }
        if (operandsOnly || !isOption(whole)) {
            operands.emplace_back(whole);
            continue;
        }
        if (whole == "--") {
            operandsOnly = true;
            continue;
        }
        const auto [arg, inlineValue] = splitOption(whole);
        auto value = [&, inlineValue = inlineValue]() -> std::optional<std::string_view> {
            // An inline value wins and leaves the next argument alone; otherwise that argument is
            // used up. A second call for the same option could therefore swallow an unrelated
            // argument, so each branch calls this once.
            if (inlineValue) return inlineValue;
            if (i + 1 < args.size()) return std::string_view(args[++i]);
            return std::nullopt;
        };
        const std::optional<ExportJob> job = exportJobNamed(arg);
        const bool takesValue = arg == "--png" || arg == "--html" || arg == "--site" || arg == "--palette" ||
                                arg == "--line" || arg == "--unpack-limit" || arg == "--codepage";
        const bool known = job || takesValue || arg == "--help" || arg == "-h" || arg == "--version" ||
                           arg == "--no-blink" || arg == "--all" || arg == "--9";
        if (!known) return fail("unknown option " + quoted(whole, utf8));
        // Without this test "--all=no" would switch --all on.
        if (inlineValue && !takesValue) return fail(std::string(arg) + " takes no value");
        if (arg == "--help" || arg == "-h") {
            o.job = ExportJob::Help;
            return o;
        }
        if (arg == "--version") {
            o.job = ExportJob::Version;
            return o;
        }
        if (job) {
            // Naming the same job again passes here. For --text that is harmless; a second --png,
            // --html or --site is stopped below, when its output turns out to be set already.
            if (haveJob && o.job != *job)
                return fail("--text, --ansi, --ans, --png, --html and --site cannot be given together");
            o.job = *job;
            haveJob = true;
            if (*job == ExportJob::Png || *job == ExportJob::Html || *job == ExportJob::Site) {
                const std::optional<std::string_view> out = value();
                // An empty name is refused as well, because an empty output means "not given" in
                // the test for a second one.
                if (!out || out->empty())
                    return fail(std::string(arg) + (*job == ExportJob::Site ? " needs the folder to write the site in"
                                                                            : " needs the file to write"));
                // An output named twice is a mistake, not the last one winning.
                if (!o.output.empty()) return fail(std::string(arg) + " is given twice");
                o.output = *out;
            }
        } else if (arg == "--palette") {
            const std::optional<std::string_view> palette = value();
            if (!palette) return fail("--palette takes ansi or vga");
            if (*palette != "ansi" && *palette != "vga")
                return fail("--palette takes ansi or vga, not " + quoted(*palette, utf8));
            o.vgaPalette = *palette == "vga";
            havePalette = true;
        } else if (arg == "--line") {
            const std::optional<std::string_view> text = value();
            if (!text) return fail("--line needs a line number");
            const std::optional<int> n = lineNumberOf(*text);
            if (!n) return fail("--line takes a line number, not " + quoted(*text, utf8));
            o.lineText = *text;
            o.line = n;
        } else if (arg == "--unpack-limit") {
            const std::optional<std::string_view> text = value();
            // A missing value and a bad one both leave limit unset and share the message, which
            // then quotes an empty text for the missing one.
            const std::optional<uint64_t> limit = text ? parseUnpackLimit(*text) : std::nullopt;
            if (!limit) return fail(unpackLimitTakes + quoted(text.value_or(""), utf8));
            o.unpackLimit = *limit;
        } else if (arg == "--codepage") {
            const std::optional<std::string_view> text = value();
            o.codePage = text ? parseCodePageChoice(*text) : std::nullopt;
            if (!o.codePage) return fail(codePageMistake(text.value_or(""), utf8));
        } else if (arg == "--no-blink") {
            o.noBlink = true;
        } else if (arg == "--all") {
            o.all = true;
        } else {
            // Only --9 is left at this point, since the other known names have branches above. A
            // new option added to known needs its own branch, or it would land here.
            o.nineDots = true;
        }
    }
    if (o.job == ExportJob::Site) {
        // Any number of files, folders and archives, each read whole.
        if (operands.empty()) return fail("--site needs the files, folders or archives to publish");
        if (std::find(operands.begin(), operands.end(), "-") != operands.end())
            return fail("--site reads files, folders and archives, not standard input");
        o.inputs = std::move(operands);
    } else {
        // The second operand is the MEMBER. Nothing here looks at whether FILE is an archive.
        if (operands.empty()) return fail("no FILE given");
        if (operands.size() > 2) return fail("only one FILE, and one MEMBER of it, can be exported");
        o.file = operands[0];
        if (operands.size() == 2) o.member = operands[1];
    }
    // Needs the final job, so it comes after the last argument. The two flags are passed along
    // because the options themselves do not show that --palette ansi or -o was given.
    if (std::string mistake = exportCombinationMistake(o, havePalette, haveTextOutput); !mistake.empty())
        return fail(std::move(mistake));
    // Overwrites nothing: the check above let -o through only for --text, --ansi and --ans, and
    // those jobs leave output empty.
    if (haveTextOutput) o.output = textOutput;
    return o;
}

}  // namespace selfdoc
