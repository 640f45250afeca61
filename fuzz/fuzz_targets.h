// The fuzz targets, callable from libFuzzer and from the regression tests
// that replay the inputs the fuzzers found. Each aborts on a fault.
#pragma once

#include <cstddef>
#include <cstdint>

namespace selfdoc::fuzz {

// Any bytes as an image file: load, then every accessor over the whole text
// and line table.
void imageLoader(const uint8_t* data, size_t size);

// Any bytes as an image file, and when it loads the --info report and the
// markup check of selfdoc-make, which draw every line from every offset a
// reader can reach.
void report(const uint8_t* data, size_t size);

// Document text and a key script (the first two bytes give the text's
// length), run on the scripted PC; after every key the view must lie within
// the document and the viewer must be back at reading keys.
void viewer(const uint8_t* data, size_t size);

// A key script and an image (the first two bytes give the script's length;
// what follows it is an image file, or else the text of one), run on the
// scripted PC with every command allowed: each command the viewer runs must
// be one the --info report lists as run.
void commandsAsReported(const uint8_t* data, size_t size);

// selfdoc-make's input path: UTF-8 to code page 437, the image written, and
// the image loaded back with the same text.
void makeInput(const uint8_t* data, size_t size);

}  // namespace selfdoc::fuzz
