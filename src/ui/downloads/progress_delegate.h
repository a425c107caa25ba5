#pragma once
// Paints the downloads window's progress column as a bar with its percentage; a row whose size
// is not known yet shows an empty bar without a figure.

#include <QStyledItemDelegate>

namespace djfetch {

class ProgressDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace djfetch
