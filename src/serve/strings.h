// Text helpers on fixed-length blank-padded texts (positions are 1-based in
// the descriptions, spans are 0-based).
#pragma once
#include <span>
#include <string_view>

#include "serve/text.h"

namespace zyt {

// Case conversion up to the trimmed length: mode 1 lower case, else upper.
void Caselat(std::span<char> text, int mode);  // Latin letters
void Caserus(std::span<char> text, int mode);  // Cyrillic letters of code page 866
void Case(std::span<char> text, int mode);     // both

// Removes leading blanks in place; shift = number removed, n = new trimmed length.
void Txtshift(std::span<char> text, int& shift, int& n);

// Packs integers (reals) into the text separated by one blank; last is the
// position of the last character written (not set for count <= 0).
void Pakint(const int* values, int count, std::span<char> text, int& last);
void Pakreal(const float* values, int count, std::span<char> text, int& last);

// Number of blank-separated fields; normalises the text in place.
int N_column(std::span<char> text);

// Free-format reading of up to count numbers; err = 1 on a field that cannot
// be read.
void Rdreal(float* values, int count, std::span<char> text, int& err);
void Rdint(int* values, int count, std::span<char> text, int& err);

// Directory of the running program with its trailing separator, or blank.
void Defpat(std::span<char> text);

// True when the named file (trailing blanks ignored) exists.
bool FileExst(std::string_view name);

// Value of an environment variable, blank-padded and cut to the text's length.
void GetEnvText(std::string_view name, std::span<char> text);

}  // namespace zyt
