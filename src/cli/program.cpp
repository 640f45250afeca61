// The programs' shared start, messages and document loading.
#include "cli/program.h"

#include "cli/document_reading.h"
#include "cli/messages.h"
#include "cli/notices.h"
#include "image/file_kinds.h"
#include "platform/code_page_guess.h"
#include "platform/cp437.h"
#include "platform/posix/locale_name.h"

namespace selfdoc {

Program::Program(const char* name, const char* usage, Notices notices)
    : name_(name), usage_(usage), notices_(notices), utf8_(environmentNamesUtf8()) {}

std::span<const char* const> Program::arguments(int argc, char** argv) noexcept {
    return {argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)};
}

std::optional<int> Program::answer(const std::string& error, bool help, bool version) const {
    if (!error.empty()) return usageMistake(error);
    if (help) return write(usage_, "help");
    if (!version) return std::nullopt;
    switch (notices_) {
    case Notices::StaticViewer:
        return write(versionText(name_, true), "version");
    case Notices::StaticMaker:
        return write(versionText(name_, false), "version");
    case Notices::StaticExporter:
        return write(exporterVersionText(name_), "version");
    case Notices::Dynamic:
        break;
    }
    return write(dynamicVersionText(name_), "version");
}

int Program::fail(const std::string& line) const { return reportError(name_, line); }

int Program::usageMistake(const std::string& line) const { return reportUsageError(name_, line); }

int Program::write(std::string_view text, const char* what) const { return writeStandardOutput(name_, text, what); }

std::string passedOverLines(std::span<const PassedOverMember> members, size_t count) {
    std::string lines;
    for (const PassedOverMember& m : members) lines += quoteName(m.member) + "  (not read: " + m.why + ")\n";
    if (count > members.size())
        lines += "and " + std::to_string(count - members.size()) + " more members not read\n";
    return lines;
}

LoadedDocument loadDocument(const std::string& inputPath, const std::string& inputName,
                            const std::optional<std::string>& member, bool utf8,
                            std::optional<CodePageChoice> codePage) {
    DocumentRead read = readDocument(inputPath, member);
    std::string listing;
    for (const ArchivedDocument& d : read.documents) {
        listing += quoteName(d.member) + "  ";
        const CodePage page = !codePage ? CodePage() : codePage->automatic ? guessCodePage(d.title) : codePage->page;
        for (uint8_t b : d.title) {
            if (utf8)
                appendGlyph(listing, b, page);
            else
                listing += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : page.ascii(b);
        }
        listing += '\n';
    }
    if (!listing.empty()) listing += passedOverLines(read.passedOver, read.passedOverCount);
    LoadedDocument loaded = checkDocument(std::move(read), inputName);
    loaded.listing = std::move(listing);
    return loaded;
}

LoadedDocument checkDocument(DocumentRead read, const std::string& inputName) {
    LoadedDocument loaded;
    loaded.bound = read.bound;
    loaded.codePage = read.codePage;
    loaded.identity = read.identity;
    loaded.member = read.member;
    loaded.passedOver = std::move(read.passedOver);
    loaded.passedOverCount = read.passedOverCount;
    // A member is named with its archive in what is said of it.
    const std::string name = read.member.empty() ? inputName : inputName + " (" + quoteName(read.member) + ")";
    if (!read.ok) {
        loaded.error = inputName + ": " + read.error;
        return loaded;
    }
    if (read.bytes.empty()) {
        loaded.error = name + ": is empty";
        return loaded;
    }
    auto image = std::make_unique<DocumentImage>();
    if (const ImageProblem problem = image->load(read.bytes)) {
        char reason[200];
        describeProblem(problem, reason, sizeof reason);
        if (read.bound) {
            loaded.error = name + ": is a self-displaying executable whose document is damaged: " + reason;
            return loaded;
        }
        switch (kindOfNonImage(read.bytes)) {
        case FileKind::WindowsProgram:
            loaded.error = name + ": is a Windows program, not a document image (run it on Windows)";
            break;
        case FileKind::DosProgram:
            loaded.error = name + ": is a DOS program, not a document image (run it under DOS or in DOSBox)";
            break;
        case FileKind::Text:
            loaded.error = name + ": is a text file, not a document image (selfdoc-make makes one of it)";
            break;
        case FileKind::Unknown:
            loaded.error = name + ": " + reason;
            break;
        }
        return loaded;
    }
    loaded.image = std::move(image);
    loaded.bytes = std::move(read.bytes);
    return loaded;
}

CodePage readingCodePage(std::optional<CodePageChoice> asked, const LoadedDocument& loaded) {
    if (asked && !asked->automatic) return asked->page;
    if (asked && loaded.image) return guessCodePage(loaded.image->text());
    return loaded.codePage.value_or(CodePage());
}

}  // namespace selfdoc
