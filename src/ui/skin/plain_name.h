#pragma once
// A track name as people read it: the site's names may carry inline markup (<b>新</b>) and
// character references (&amp;). Every place that shows or speaks a name passes it through here;
// the stored texts keep what the site gave, since the handlers match on them.

#include <QString>

namespace djfetch {

// Drops the tags (a '<' that opens a tag up to its '>') and decodes the named references
// amp, lt, gt, quot, apos, nbsp and the numeric ones. Anything else stays as written.
QString PlainName(const QString& marked);

}  // namespace djfetch
