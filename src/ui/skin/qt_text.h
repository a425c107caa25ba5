#pragma once
// Crossing between the core's GBK texts and Qt's strings, done only where the window meets
// the core.

#include <QString>

#include "text/charset.h"
#include "text/text.h"
#include "ui/skin/utf8_source_check.h"

namespace djfetch {

inline bool IsAscii(const Text& text) {
    for (unsigned char byte : text) {
        if (byte >= 0x80) {
            return false;
        }
    }
    return true;
}

inline QString ToQString(const Text& text) {
    // ASCII reads the same in GBK and UTF-8: addresses skip the converter.
    if (IsAscii(text)) {
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    return QString::fromStdString(GbkToUtf8(text));
}

inline Text ToText(const QString& string) {
    const QByteArray utf8 = string.toUtf8();
    return Utf8ToGbk(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

}  // namespace djfetch
