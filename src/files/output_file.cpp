// The programs' output files.
#include "files/output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace selfdoc {

namespace {

// Writes one output through open, write and finish, refusing beforehand a target that is one of
// the program's inputs. open settles on one of two ways, kept in inPlace_: a descriptor written
// directly, or a temporary file that replacement_ holds until finish commits it over the old one.
// fd_ is what write uses in both. A false return leaves its reason in error.
bool fail(std::string& error, int errnum) {
    error = std::strerror(errnum);
    return false;
}

}  // namespace

OutputFile::~OutputFile() {
    // A replacement's descriptor is left to replacement_; only one opened in place is closed here,
    // and standard output stays open for the program.
    if (fd_ >= 0 && inPlace_ && fd_ != STDOUT_FILENO) close(fd_);
    replacement_.abandon();
}

void InputFiles::add(const std::string& name, FileIdentity identity) {
    // An input without a known identity is left out, so it can never be matched with an output.
    if (identity.known) inputs_.push_back(Input{name, identity});
}

const std::string* InputFiles::named(FileIdentity identity) const noexcept {
    for (const Input& input : inputs_)
        if (input.identity.sameAs(identity)) return &input.name;
    return nullptr;
}

const std::string* InputFiles::atStandardOutput() const noexcept {
    struct stat out {};
    // Only a regular file counts: a terminal, for one, may rightly be both input and output.
    if (fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode)) return nullptr;
    return named(identityOf(out));
}

bool OutputFile::open(const std::string& name, const OutputRules& rules, std::string& error) {
    const bool executable = rules.executable;
    if (name == "-") {
        // Binary output: its header and the document's own control bytes
        // would reach the terminal as commands.
        if (rules.binary && isatty(STDOUT_FILENO)) {
            error = "standard output is a terminal; redirect it to a file or a pipe";
            return false;
        }
        if (const std::string* input = rules.inputs != nullptr ? rules.inputs->atStandardOutput() : nullptr) {
            error = "standard output is the input " + *input + " itself; nothing was written";
            return false;
        }
        fd_ = STDOUT_FILENO;
        inPlace_ = true;
        return true;
    }
    OutputTarget target;
    std::string refusedLink;
    if (int e = findOutputTarget(name, target, &refusedLink)) {
        // The bare errno text would not say which link was refused.
        if (e == EACCES && !refusedLink.empty()) {
            error = refusedLinkText(name, refusedLink);
            return false;
        }
        return fail(error, e);
    }
    // This must come before the file is opened, as O_TRUNC below would already have emptied the
    // input.
    if (rules.inputs != nullptr && target.exists)
        if (const std::string* input = rules.inputs->named(identityOf(target.status))) {
            error = "is the input " + *input + " itself; nothing was written";
            return false;
        }
    if (!target.replaceable()) {
        // A file with further links is emptied and written again (what was
        // longer than the new text must not stay after it); a device or a
        // FIFO is written as it is.
        const bool regular = target.exists && S_ISREG(target.status.st_mode);
        fd_ = target.openInPlace(O_WRONLY | (regular ? O_TRUNC : 0) | (target.exists ? 0 : O_CREAT));
        if (fd_ < 0) return fail(error, errno);
        // Asked of the opened descriptor, so that any name leading to a terminal is caught.
        if (rules.binary && isatty(fd_)) {
            close(std::exchange(fd_, -1));
            error = "is a terminal; write to a file or a pipe";
            return false;
        }
        if (regular) (void)fchmod(fd_, replacementMode(target, executable ? 0777 : 0666, executable));
        inPlace_ = true;
        return true;
    }
    // A file its owner made read-only is not replaced behind its back.
    if (target.exists && faccessat(target.folder.get(), target.name.c_str(), W_OK, 0) != 0) return fail(error, errno);
    synced_ = rules.synced;
    if (const int e = replacement_.begin(target, replacementMode(target, executable ? 0777 : 0666, executable)))
        return fail(error, e);
    fd_ = replacement_.fd();
    return true;
}

bool OutputFile::write(std::span<const uint8_t> data, std::string& error) {
    const int e = writeAll(fd_, data);
    if (e == 0) return true;
    // Dropping the temporary file at once leaves the old file as it was.
    replacement_.abandon();
    fd_ = -1;
    return fail(error, e);
}

bool OutputFile::finish(std::string& error) {
    if (inPlace_) {
        // Cleared before the close, so the destructor cannot close the same number again, even
        // when close fails.
        const int fd = std::exchange(fd_, -1);
        if (fd == STDOUT_FILENO) return true;
        // Some file systems report a failed write only at close.
        if (close(fd) != 0) return fail(error, errno);
        return true;
    }
    fd_ = -1;
    if (const int e = replacement_.commit(synced_)) return fail(error, e);
    return true;
}

bool writeOutputFile(const std::string& name, std::span<const uint8_t> data, const OutputRules& rules,
                     std::string& error) {
    OutputFile out;
    // The first step to fail stops the rest and its reason stays in error; out's destructor then
    // abandons what was begun.
    return out.open(name, rules, error) && out.write(data, error) && out.finish(error);
}

}  // namespace selfdoc
