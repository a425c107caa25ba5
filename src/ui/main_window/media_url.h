#pragma once
// The player's URL from a media URL text.

#include <QUrl>

#include "text/text.h"

namespace djfetch {

// Bytes beyond ASCII (the GBK bytes of a Chinese path), blanks and control bytes are
// percent-encoded as they stand; everything else is kept. The empty text gives an empty URL.
QUrl MediaUrlFromText(const Text& text);

}  // namespace djfetch
