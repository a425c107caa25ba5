/*
 * Keeps, for each folder, a count of how many directory entries fold to each upper-cased name, so
 * naming can tell whether a candidate clashes with a file other than the one being renamed. A
 * folder is listed once, on its first Taken or Renamed call; after that only Renamed changes its
 * counts, so files other programs add later are not seen here. Fold decodes UTF-8 by hand,
 * upper-cases ASCII directly and other characters through the C.UTF-8 locale, and copies the bytes
 * of invalid sequences unchanged.
 */
#include "download/folder_names.h"

#include <dirent.h>

#include <cwctype>
#include <memory>

namespace djfetch {

namespace {

// One character of `text` at `at`, its length in `length`; -1 for a byte that starts none.
char32_t DecodeAt(std::string_view text, size_t at, size_t& length) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    // The lead byte's top bits give the sequence length: 0xE4 >> 4 is 0xE, so it starts three
    // bytes. A stray continuation byte or 0xF8 and above gives 0.
    length = lead < 0x80           ? 1
             : (lead >> 5) == 0x6  ? 2
             : (lead >> 4) == 0xE  ? 3
             : (lead >> 3) == 0x1E ? 4
                                   : 0;
    // A sequence cut off by the end of the text counts as one invalid byte, so the caller moves on
    // by one.
    if (length == 0 || at + length > text.size()) {
        length = 1;
        return static_cast<char32_t>(-1);
    }
    // Keeps only the lead's payload bits: for length 3, 0x7F >> 3 is 0x0F, the low four.
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            length = 1;
            return static_cast<char32_t>(-1);
        }
        value = value << 6 | (byte(i) & 0x3F);
    }
    return value;
}

void Encode(char32_t value, std::string& out) {
    if (value < 0x80) {
        out += static_cast<char>(value);
    } else if (value < 0x800) {
        out += static_cast<char>(0xC0 | value >> 6);
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else if (value < 0x10000) {
        out += static_cast<char>(0xE0 | value >> 12);
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | value >> 18);
        out += static_cast<char>(0x80 | (value >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (value >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (value & 0x3F));
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

CaseFolder::CaseFolder() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}

CaseFolder::~CaseFolder() {
    if (locale_ != nullptr) {
        freelocale(locale_);
    }
}

std::string CaseFolder::Fold(std::string_view name) const {
    std::string folded;
    folded.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        size_t length = 0;
        const char32_t value = DecodeAt(name, at, length);
        if (value == static_cast<char32_t>(-1)) {
            folded += name[at];
        } else if (value < 0x80) {
            folded += static_cast<char>(value >= 'a' && value <= 'z' ? value - 'a' + 'A' : value);
        } else if (locale_ != nullptr) {
            Encode(static_cast<char32_t>(towupper_l(static_cast<wint_t>(value), locale_)), folded);
        } else {
            // Without the locale, non-ASCII stays as it is, so "é" and "É" count as different
            // names.
            folded.append(name.substr(at, length));
        }
        at += length;
    }
    return folded;
}

FolderNames::Counts& FolderNames::Read(const std::string& folder) {
    // `added` is true only the first time, so each folder is listed once; one that cannot be
    // opened stays empty.
    const auto [it, added] = folders_.try_emplace(folder);
    if (added) {
        // An empty folder means the path had no '/', so the current directory is listed.
        const std::unique_ptr<DIR, DirCloser> dir(opendir(folder.empty() ? "." : folder.c_str()));
        while (dir != nullptr) {
            const dirent* entry = readdir(dir.get());
            if (entry == nullptr) {
                break;
            }
            ++it->second[caseFolder_.Fold(entry->d_name)];
        }
    }
    return it->second;
}

bool FolderNames::Taken(const std::string& folder, std::string_view name, std::string_view own) {
    const Counts& counts = Read(folder);
    const std::string folded = caseFolder_.Fold(name);
    const auto it = counts.find(folded);
    // The bool counts as 1 when `own` folds to the same name, removing the renamed file's own
    // entry: with "A.mp3" counted once and own "a.mp3", others is 0 and the name is free.
    const int others =
        (it == counts.end() ? 0 : it->second) - (!own.empty() && caseFolder_.Fold(own) == folded);
    return others > 0;
}

void FolderNames::Renamed(const std::string& folder, std::string_view from, std::string_view to) {
    Counts& counts = Read(folder);
    const auto it = counts.find(caseFolder_.Fold(from));
    if (it != counts.end() && --it->second <= 0) {
        counts.erase(it);
    }
    ++counts[caseFolder_.Fold(to)];
}

}  // namespace djfetch
