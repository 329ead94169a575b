// Report files in the working directory: plain names, new files that cannot collide, and running
// an external program on one of them.
//
// Several users share one working directory, so every file the printing layer makes is created
// with O_EXCL: two reports started in the same second, or two users printing at once, never get
// the same file. Names typed by a user are reduced to one plain name inside the working
// directory, so that "../x", "/etc/passwd" or "a/b" cannot write anywhere else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace bahi::print {

// A typed or derived name reduced to one plain file name: blanks at both ends trimmed, path
// separators, ":", control characters and a leading "." replaced by "_". Empty when nothing is
// left (an all-blank name).
std::string plainFileName(std::string_view typed);

// Creates `dir/name` new and empty (O_CREAT | O_EXCL); Code::Exists when it is already there.
Status createNewFile(const std::string& dir, const std::string& name);

// Creates a new empty file named prefix + five digits + "." + ext in `dir`, starting from the
// number `first` (taken modulo 100000) and going on to the next number while a name is taken.
// Returns the plain name ("AAA03602.PRN").
Result<std::string> createNumberedFile(const std::string& dir, std::string_view prefix, int first,
                                       std::string_view ext);

// Creates a new empty file `base` in `dir`, or base + "1", base + "2", ... when taken; returns the
// plain name.
Result<std::string> createFreeFile(const std::string& dir, const std::string& base);

// Replaces `dir/to` by `dir/from` in one step (rename).
Status replaceFile(const std::string& dir, const std::string& from, const std::string& to);

// Whole-file helpers that report failures as a Status naming the file.
Result<std::string> readWholeFile(const std::string& path);
Status writeWholeFile(const std::string& path, std::string_view bytes);

// Whether a regular file exists at the path.
bool fileExists(const std::string& path);

// Runs a program with an argument vector (never through a shell) and waits for it. Returns its
// exit status, or a Status when it could not be started.
Result<int> runProgram(const std::vector<std::string>& argv);

// The user's text editor as an argument vector: $VISUAL, else $EDITOR (split at blanks, no shell
// interpretation), else nano, else vi, whichever is found.
std::vector<std::string> editorCommand();

}  // namespace bahi::print
