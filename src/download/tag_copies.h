#pragma once
// The hidden copies tags are written to: their names, which say whose they are, and the
// clean-up of those a program that no longer runs left behind (a crash or a kill mid-copy).

#include <string>

namespace djfetch {

// A hidden name beside `path` (".djfetch-tags-<process id>-<attempt><extension>") that keeps
// the file's extension, so TagLib knows the format by it.
std::string TagCopyPath(const std::string& path, int attempt);

// Removes from `folder` (the file system's form) the copies whose process no longer runs: no
// process has that id, or the one that has it started after the copy was last written (the id
// was given again). Only regular files with exactly that name form; the copies of a program
// still naming stay. Returns how many went.
int RemoveLeftoverTagCopies(const std::string& folder);

}  // namespace djfetch
