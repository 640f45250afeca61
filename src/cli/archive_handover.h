// The static programs read no archives (libarchive and its decompressors
// would add 730 KB to every self-displaying executable): they hand an
// archive to a program of theirs that reads them, linked dynamically with
// libarchive, with the same command line.
#pragma once

namespace selfdoc {

// Makes readDocument hand an archive over to the program named, looked for
// beside this one (a build tree) and in ../libexec/selfdoc/ (installed):
// argv is the command line it gets, fileOperand the argument in it that
// names FILE (an archive from a pipe, already read, goes over in a memory
// file: as standard input for "-", else by that file's name). Run with
// rights its caller lacks, or where that program is not, readDocument says
// this program reads no archives.
void handArchivesTo(const char* program, char** argv, const char* fileOperand) noexcept;

}  // namespace selfdoc
