// Handing an archive to the program that reads it.
#include "cli/archive_handover.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "files/document_reading.h"
#include "files/file_reading.h"
#include "platform/posix/posix_dos.h"

namespace selfdoc {

namespace {

// Replaces the running process with a helper program once readDocument meets an archive.
// handArchivesTo keeps the command line in these pointers and registers handOver, so it has to run
// before the archive is read. handOver comes back only when no handover took place, and then with
// an error.
const char* reader = nullptr;
char** commandLine = nullptr;
const char* fileOperand = nullptr;

DocumentRead handOver(int, std::span<const uint8_t> bytes, const std::optional<std::string>&) {
    DocumentRead refused;
    refused.error = std::string(
                        "is an archive or a compressed file, which this copy of the program does not read: "
                        "it reads them where ") +
                    reader + " is installed beside it";
    if (secureExecution()) return refused;
    std::string helper;
    for (const std::string& path : helperPlaces(reader))
        if (helper.empty() && access(path.c_str(), X_OK) == 0) helper = path;
    if (helper.empty()) return refused;
    std::string memoryPath;
    // Bytes are there when the archive came from a pipe, which the helper could not read a second
    // time. The flags of 0 leave close-on-exec off, so the descriptor outlives execv.
    if (!bytes.empty()) {
        const int memory = memfd_create("selfdoc-archive", 0);
        size_t written = 0;
        while (memory >= 0 && written < bytes.size()) {
            const ssize_t n = write(memory, bytes.data() + written, bytes.size() - written);
            if (n <= 0) break;
            written += static_cast<size_t>(n);
        }
        // The descriptor made by dup2 shares this offset, which the writes left at the end.
        if (memory < 0 || written < bytes.size() || lseek(memory, 0, SEEK_SET) != 0) return refused;
        if (fileOperand != nullptr && std::strcmp(fileOperand, "-") == 0) {
            if (dup2(memory, STDIN_FILENO) < 0) return refused;
        } else {
            memoryPath = "/proc/self/fd/" + std::to_string(memory);
            // Compares pointers, not text, so a MEMBER spelled like FILE stays as it is.
            for (char** a = commandLine; *a != nullptr; ++a)
                if (*a == fileOperand) *a = memoryPath.data();
        }
    }
    // Returns only on failure.
    execv(helper.c_str(), commandLine);
    return refused;
}

}  // namespace

void handArchivesTo(const char* program, int argc, char** argv, const std::optional<std::string>& file) noexcept {
    reader = program;
    commandLine = argv;
    // FILE is the first argument that names it (a MEMBER comes after it).
    fileOperand = nullptr;
    for (int k = 1; file && k < argc && fileOperand == nullptr; ++k)
        if (*file == argv[k]) fileOperand = argv[k];
    readArchivesWith(handOver);
}

}  // namespace selfdoc
