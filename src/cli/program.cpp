// The programs' shared start and messages.
#include "cli/program.h"

#include "cli/notices.h"
#include "files/messages.h"
#include "platform/posix/locale_name.h"

namespace selfdoc {

Program::Program(const char* name, const char* usage, Notices notices)
    : name_(name), usage_(usage), notices_(notices), utf8_(environmentNamesUtf8()) {}

std::span<const char* const> Program::arguments(int argc, char** argv) noexcept {
    // With argc 0 the count is 0; a plain argc - 1 would turn -1 into a huge size_t. With argc 3
    // the span holds two arguments.
    return {argv + 1, static_cast<size_t>(argc > 0 ? argc - 1 : 0)};
}

std::optional<int> Program::answer(const std::string& error, bool help, bool version) const {
    // The order decides: a mistake wins over --help, and --help over --version, so a wrong command
    // line ends as a usage mistake even when it also asks for help.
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
    // Leaves the switch for the return below it, which also gives the function a value on every
    // path.
    case Notices::Dynamic:
        break;
    }
    return write(dynamicVersionText(name_), "version");
}

int Program::fail(const std::string& line) const { return reportError(name_, line); }

int Program::usageMistake(const std::string& line) const { return reportUsageError(name_, line); }

int Program::write(std::string_view text, const char* what) const { return writeStandardOutput(name_, text, what); }

}  // namespace selfdoc
