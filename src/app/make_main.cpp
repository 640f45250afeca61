// selfdoc-make: writes a document image from a text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/bound_image.h"
#include "app/file_reading.h"
#include "app/html_page.h"
#include "app/cp437_text.h"
#include "app/image_writer.h"

namespace {

constexpr const char* usage =
    "usage: selfdoc-make TEXT -o OUT [--title TITLE] [--raw-title] [--attr HEX] [--cp437]\n"
    "       selfdoc-make TEXT --exe OUT [--viewer SELFDOC] [options as above]\n"
    "       selfdoc-make TEXT --html OUT [options as above]\n"
    "Writes the text in TEXT (\"-\" for standard input) as a document image OUT,\n"
    "which selfdoc shows, or as a self-displaying executable that shows itself.\n"
    "\n"
    "  -o OUT            the image to write\n"
    "  --exe OUT         write a Linux executable: the selfdoc viewer with the image\n"
    "                    bound into it; run with no arguments, it shows the document\n"
    "                    and runs its commands without asking\n"
    "  --html OUT        write a web page that shows the document in any browser,\n"
    "                    opened from disk and offline, with its text as HTML too\n"
    "  --viewer SELFDOC  the viewer to bind (default: SELFDOC_VIEWER, else the\n"
    "                    selfdoc beside this program)\n"
    "  --title TITLE     the title bar's text, at most 80 bytes, centred\n"
    "  --raw-title       store the title as given, from the bar's left edge\n"
    "  --attr HEX        the starting colour as two hex digits, e.g. 1F (white on\n"
    "                    blue, the default) or 07 (light grey on black)\n"
    "  --cp437           TEXT and TITLE are code page 437 bytes already (the default\n"
    "                    is UTF-8, converted to code page 437)\n"
    "  --help            show this help\n"
    "  --version         show the version\n"
    "\n"
    "selfdoc --text FILE gives the text of an image or executable back.\n";

// Texts far beyond the segment are not read whole; their size is all the
// message needs.
constexpr size_t readLimit = 64u << 20;

int fail(const std::string& what) {
    std::fprintf(stderr, "selfdoc-make: %s\n", what.c_str());
    return 1;
}

int usageError(const std::string& what) {
    std::fprintf(stderr, "selfdoc-make: %s\n%s", what.c_str(), usage);
    return 2;
}

// Converts UTF-8 to code page 437 in place; names the place of the first
// character that cannot be converted.
bool toCp437(std::vector<uint8_t>& bytes, const std::string& what) {
    std::vector<uint8_t> converted(bytes.size());
    selfdoc::Cp437Conversion c = selfdoc::utf8ToCp437(bytes, converted);
    if (!c.ok) {
        char where[160];
        if (c.malformed)
            std::snprintf(where, sizeof where, "line %zu, column %zu: not valid UTF-8 (use --cp437 for code page 437 text)",
                          c.line, c.column);
        else
            std::snprintf(where, sizeof where, "line %zu, column %zu: U+%04X has no code page 437 form",
                          c.line, c.column, static_cast<unsigned>(c.character));
        fail(what + ": " + where);
        return false;
    }
    converted.resize(c.length);
    bytes = std::move(converted);
    return true;
}

bool parseAttribute(const std::string& s, uint8_t& attr) {
    if (s.size() != 2) return false;
    int value = 0;
    for (char c : s) {
        int digit = (c >= '0' && c <= '9') ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
        if (digit < 0) return false;
        value = value * 16 + digit;
    }
    attr = static_cast<uint8_t>(value);
    return true;
}

// Written to a temporary file beside OUT, then renamed over it, so that a
// failed run never leaves a broken image where a good one stood.
bool writeAtomically(const std::string& path, const uint8_t* data, size_t size, mode_t mode, std::string& error) {
    std::string temp = path + ".tmp-XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::strerror(errno);
            close(fd);
            unlink(temp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, mode & ~mask);
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

// The selfdoc viewer to bind: SELFDOC_VIEWER, else the selfdoc in this
// program's own directory.
std::string defaultViewer() {
    if (const char* chosen = std::getenv("SELFDOC_VIEWER"); chosen != nullptr && *chosen != 0) return chosen;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "selfdoc";
    std::string dir(self, static_cast<size_t>(n));
    return dir.substr(0, dir.rfind('/') + 1) + "selfdoc";
}

// The viewer program's bytes, without a document a self-displaying viewer
// may already carry.
bool readViewer(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    constexpr size_t viewerLimit = 64u << 20;
    selfdoc::FileRead r = selfdoc::readFileBounded(path, viewerLimit);
    if (!r.ok || r.truncated || r.bytes.size() < 4 || std::memcmp(r.bytes.data(), "\x7f" "ELF", 4) != 0) {
        error = "the viewer " + path + " " +
                (!r.ok ? "cannot be read: " + r.error : "is not a selfdoc program") +
                " (give it with --viewer)";
        return false;
    }
    bytes = std::move(r.bytes);
    if (bytes.size() >= selfdoc::trailerSize) {
        std::span<const uint8_t> tail(bytes.data() + bytes.size() - selfdoc::trailerSize, selfdoc::trailerSize);
        if (std::optional<size_t> at = selfdoc::boundImageOffset(tail, bytes.size(), selfdoc::layout::maxFileSize))
            bytes.resize(*at);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string input, output, exeOutput, htmlOutput, title, viewer;
    bool haveInput = false, centred = true;
    uint8_t attr = 0x1F;  // bright white on blue, unless --attr says otherwise
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            return 0;
        } else if (arg == "--version") {
            std::puts("selfdoc-make 0.1");
            return 0;
        } else if (arg == "-o") {
            const char* v = value();
            if (v == nullptr) return usageError("-o needs a file name");
            output = v;
        } else if (arg == "--exe") {
            const char* v = value();
            if (v == nullptr) return usageError("--exe needs a file name");
            exeOutput = v;
        } else if (arg == "--html") {
            const char* v = value();
            if (v == nullptr) return usageError("--html needs a file name");
            htmlOutput = v;
        } else if (arg == "--viewer") {
            const char* v = value();
            if (v == nullptr) return usageError("--viewer needs the selfdoc program");
            viewer = v;
        } else if (arg == "--raw-title") {
            centred = false;
        } else if (arg == "--title") {
            const char* v = value();
            if (v == nullptr) return usageError("--title needs a text");
            title = v;
        } else if (arg == "--attr") {
            const char* v = value();
            if (v == nullptr || !parseAttribute(v, attr))
                return usageError(std::string("--attr takes two hex digits, e.g. 1F, not '") +
                                  (v ? v : "") + "'");
        } else if (arg == "--cp437") {
            raw = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "'");
        } else if (!haveInput) {
            input = arg;
            haveInput = true;
        } else {
            return usageError("only one TEXT can be written");
        }
    }
    if (!haveInput) return usageError("no TEXT given");
    const int outputs = !output.empty() + !exeOutput.empty() + !htmlOutput.empty();
    if (outputs == 0) return usageError("no output given (-o OUT, --exe OUT or --html OUT)");
    if (outputs > 1) return usageError("give one of -o, --exe and --html");
    std::optional<selfdoc::WebBundle> bundle;
    if (!htmlOutput.empty()) {
        std::string why;
        bundle = selfdoc::findWebBundle(why);
        if (!bundle) return fail(why);
    }
    std::vector<uint8_t> viewerBytes;
    if (!exeOutput.empty()) {
        // Read first: a missing viewer fails before anything is written.
        std::string error;
        if (viewer.empty()) viewer = defaultViewer();
        if (!readViewer(viewer, viewerBytes, error)) return fail(error);
    }
    std::vector<uint8_t> titleBytes(title.begin(), title.end());
    if (!raw && !toCp437(titleBytes, "the title")) return 1;
    if (titleBytes.size() > selfdoc::layout::titleShown)
        return fail("the title is " + std::to_string(titleBytes.size()) +
                    " characters; the title bar shows at most 80");

    selfdoc::FileRead text = selfdoc::readFileBounded(input, readLimit);
    if (!text.ok) return fail(input + ": " + text.error);
    if (text.truncated) return fail(input + ": the text is larger than " + std::to_string(readLimit) +
                                    " bytes; a document image holds at most " +
                                    std::to_string(selfdoc::layout::segmentSize - selfdoc::layout::text));

    if (!raw && !toCp437(text.bytes, input)) return 1;

    auto buffer = std::make_unique<selfdoc::ImageFileBuffer>();
    selfdoc::ImageWriteResult r = selfdoc::writeImage(text.bytes, titleBytes, attr, *buffer, centred);
    if (r.error == selfdoc::WriteError::TextTooLarge)
        return fail(input + ": the text needs " + std::to_string(r.needed) +
                    " bytes with its line table (" + std::to_string(r.textLength) + " bytes in " +
                    std::to_string(r.lineCount) + " lines); a document image holds at most " +
                    std::to_string(r.available));
    std::string error;
    if (bundle) {
        const std::span<const uint8_t> file(buffer->data(), r.fileSize);
        auto image = std::make_unique<selfdoc::DocumentImage>();
        if (image->load(file)) return fail(input + ": the image written cannot be read back");
        const std::string page = selfdoc::htmlPage(*bundle, *image, file);
        if (!writeAtomically(htmlOutput, reinterpret_cast<const uint8_t*>(page.data()), page.size(), 0666, error))
            return fail(htmlOutput + ": " + error);
        return 0;
    }
    if (exeOutput.empty()) {
        if (!writeAtomically(output, buffer->data(), r.fileSize, 0666, error)) return fail(output + ": " + error);
        return 0;
    }
    std::vector<uint8_t>& program = viewerBytes;
    program.insert(program.end(), buffer->data(), buffer->data() + r.fileSize);
    std::vector<uint8_t> trailer = selfdoc::boundTrailer(r.fileSize);
    program.insert(program.end(), trailer.begin(), trailer.end());
    if (!writeAtomically(exeOutput, program.data(), program.size(), 0777, error))
        return fail(exeOutput + ": " + error);
    return 0;
}
