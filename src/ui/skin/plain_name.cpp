#include "ui/skin/plain_name.h"

#include "text/plain_name.h"

namespace djfetch {

QString PlainName(const QString& marked) {
    if (!marked.contains(u'<') && !marked.contains(u'&')) {
        return marked;
    }
    // One reading for the window and the core, which names files after what the window shows.
    return QString::fromStdString(PlainTrackName(marked.toStdString()));
}

}  // namespace djfetch
