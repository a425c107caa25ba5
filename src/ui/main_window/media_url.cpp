/*
 * Turns a media URL text into a QUrl by percent-encoding every byte outside printable ASCII, byte
 * for byte.
 */
#include "ui/main_window/media_url.h"

#include <QByteArray>

namespace djfetch {

QUrl MediaUrlFromText(const Text& text) {
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    QByteArray encoded;
    encoded.reserve(static_cast<qsizetype>(text.size()));
    for (unsigned char byte : text) {
        // Only 0x21 to 0x7E stay as they are; for example, a space gives "%20" and the byte 0xC4
        // gives "%C4".
        if (byte > 0x20 && byte < 0x7F) {
            encoded.append(static_cast<char>(byte));
        } else {
            encoded.append('%');
            encoded.append(kHexDigits[byte >> 4]);
            encoded.append(kHexDigits[byte & 0x0F]);
        }
    }
    return QUrl::fromEncoded(encoded, QUrl::TolerantMode);
}

}  // namespace djfetch
