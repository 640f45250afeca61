// The static programs read no archives (libarchive and its decompressors
// would add 730 KB to every self-displaying executable): they hand an
// archive to a program of theirs that reads them, linked dynamically with
// libarchive, with the same command line.
#pragma once

#include <optional>
#include <string>

namespace selfdoc {

// Makes readDocument hand an archive over to the program named, looked for
// where helperPlaces says: it gets this command line (argc, argv), in which
// file is the FILE given (an archive from a pipe, already read, goes over in
// a memory file: as standard input for "-", else by that file's name). Run
// with rights its caller lacks, or where that program is not, readDocument
// says this program reads no archives.
void handArchivesTo(const char* program, int argc, char** argv, const std::optional<std::string>& file) noexcept;

}  // namespace selfdoc
