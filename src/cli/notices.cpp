// The licence and the notices that travel with every copy of the programs.
#include "cli/notices.h"

#ifndef SELFDOC_VERSION
// Used when the build defines no version of its own. It has to be a string literal, because the
// functions below join it to the literals beside it at compile time: " " "0.1" "\n" becomes "
// 0.1\n".
#define SELFDOC_VERSION "0.1"
#endif

namespace selfdoc {

namespace {

// Ends with a line break but no blank line. Each notice added after it starts with a "\n" of its
// own, which makes the blank line between them; a new notice should do the same.
constexpr const char* ownLicence =
    "Copyright (c) the selfdoc developers.\n"
    "selfdoc's own code is under the zlib licence (the file LICENSE): it may be used,\n"
    "changed and passed on freely, and a self-displaying executable it writes may be\n"
    "shipped without owing anything for selfdoc's part. It comes with no warranty.\n";

// Only the first sentence differs between the two ways of linking. The preprocessor picks one line
// before the neighbouring literals are joined, so SELFDOC_STATIC_LINK must be defined just when
// the program really is linked statically, or the notice says something untrue.
constexpr const char* glibcNotice =
    "\n"
#ifdef SELFDOC_STATIC_LINK
    "This program is linked statically with the GNU C Library (glibc), which is\n"
#else
    "This program is linked with the GNU C Library (glibc), which is\n"
#endif
    "under the GNU Lesser General Public License, version 2.1 or later. You may\n"
    "relink this program with a changed GNU C Library: selfdoc's source, from which\n"
    "it is built, is published. The licence's text is in\n"
    "/usr/share/common-licenses/LGPL-2.1 on Debian systems and at\n"
    "https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html.\n";

constexpr const char* makeNotice =
    "\n"
    "The self-displaying executables selfdoc-make writes are the selfdoc viewer with\n"
    "a document; they carry its notices, which `selfdoc --version` prints.\n";

// "Its" means the program named on the first line of the text, so this reads properly only where
// exporterVersionText puts it.
constexpr const char* exporterNotice =
    "\n"
    "Its pictures (--png) are drawn by selfdoc-export-picture, which it runs for\n"
    "them: that program is linked dynamically with libansilove and libpng, which\n"
    "are installed with their own licences and notices.\n";

// ncurses' permission notice, which must be included in all copies.
constexpr const char* terminfoNotice =
    "\n"
    "This program carries the terminfo library of ncurses, under this notice:\n"
    "\n"
    "Copyright 1996-2020,2021 Thomas E. Dickey\n"
    "Copyright 1998-2017,2018 Free Software Foundation, Inc.\n"
    "\n"
    "Permission is hereby granted, free of charge, to any person obtaining a\n"
    "copy of this software and associated documentation files (the\n"
    "\"Software\"), to deal in the Software without restriction, including\n"
    "without limitation the rights to use, copy, modify, merge, publish,\n"
    "distribute, distribute with modifications, sublicense, and/or sell\n"
    "copies of the Software, and to permit persons to whom the Software is\n"
    "furnished to do so, subject to the following conditions:\n"
    "\n"
    "The above copyright notice and this permission notice shall be included\n"
    "in all copies or substantial portions of the Software.\n"
    "\n"
    "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS\n"
    "OR IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF\n"
    "MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT.\n"
    "IN NO EVENT SHALL THE ABOVE COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,\n"
    "DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR\n"
    "OTHERWISE, ARISING FROM, OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE\n"
    "USE OR OTHER DEALINGS IN THE SOFTWARE.\n"
    "\n"
    "Except as contained in this notice, the name(s) of the above copyright\n"
    "holders shall not be used in advertising or otherwise to promote the\n"
    "sale, use or other dealings in this Software without prior written\n"
    "authorization.\n";

}  // namespace

// Builds the text in a fixed order: name and version, selfdoc's licence, the glibc notice, then
// one last notice chosen by the flag. Nothing is printed here; the caller gets the whole text,
// ending in a line break.
std::string versionText(const char* program, bool withTerminfo) {
    // program is made a std::string first, since two character pointers cannot be added together.
    std::string text = std::string(program) + " " SELFDOC_VERSION "\n";
    text += ownLicence;
    text += glibcNotice;
    // One or the other, not both: false does not just leave out the ncurses notice, it adds the
    // text about written executables, so it suits only selfdoc-make.
    text += withTerminfo ? terminfoNotice : makeNotice;
    return text;
}

std::string exporterVersionText(const char* program) {
    std::string text = std::string(program) + " " SELFDOC_VERSION "\n";
    text += ownLicence;
    text += glibcNotice;
    text += exporterNotice;
    return text;
}

// Leaves out glibcNotice, which also has a wording for dynamic linking, and speaks of the loaded
// libraries in general instead.
std::string dynamicVersionText(const char* program) {
    std::string text = std::string(program) + " " SELFDOC_VERSION "\n";
    text += ownLicence;
    text +=
        "\n"
        "This program is linked dynamically: the shared libraries it loads are\n"
        "installed with their own licences and notices.\n";
    return text;
}

}  // namespace selfdoc
