#include "ui/skin/plain_name.h"

#include <utility>

namespace djfetch {

namespace {

// A '<' opens a tag only when a name, a closing slash or a declaration follows it: "a < b"
// in a title stays text.
bool OpensTag(const QString& text, qsizetype at) {
    if (at + 1 >= text.size()) {
        return false;
    }
    const QChar next = text.at(at + 1);
    return (next.isLetter() && next.unicode() < 0x80) || next == u'/' || next == u'!';
}

constexpr std::pair<const char16_t*, char16_t> kNamedReferences[] = {
    {u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
    {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u' '},
};

// The character `reference` (what stands between '&' and ';') stands for; empty when unknown.
QString Decode(QStringView reference) {
    if (reference.startsWith(u'#')) {
        bool ok = false;
        const bool hex =
            reference.size() > 1 && (reference.at(1) == u'x' || reference.at(1) == u'X');
        const uint code = reference.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        // Control characters and surrogates would show as boxes or break the string.
        if (!ok || code < 0x20 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return QString();
        }
        const char32_t character = code;
        return QString::fromUcs4(&character, 1);
    }
    for (const auto& [name, character] : kNamedReferences) {
        if (reference == QStringView(name)) {
            return QString(QChar(character));
        }
    }
    return QString();
}

// References are short; a lone '&' in a name is followed by anything but one.
constexpr qsizetype kLongestReference = 10;

}  // namespace

QString PlainName(const QString& marked) {
    if (!marked.contains(u'<') && !marked.contains(u'&')) {
        return marked;
    }
    QString plain;
    plain.reserve(marked.size());
    qsizetype at = 0;
    while (at < marked.size()) {
        const QChar c = marked.at(at);
        if (c == u'<' && OpensTag(marked, at)) {
            const qsizetype end = marked.indexOf(u'>', at);
            if (end >= 0) {
                at = end + 1;
                continue;
            }
        } else if (c == u'&') {
            const qsizetype end = marked.indexOf(u';', at);
            if (end > at + 1 && end - at <= kLongestReference) {
                const QString decoded = Decode(QStringView(marked).mid(at + 1, end - at - 1));
                if (!decoded.isEmpty()) {
                    plain += decoded;
                    at = end + 1;
                    continue;
                }
            }
        }
        plain += c;
        ++at;
    }
    return plain;
}

}  // namespace djfetch
