/*
 * Paints a downloads row's progress cell: the item's own background without its text, then a
 * style-drawn horizontal bar inset two pixels from the cell's edges.
 */
#include "ui/downloads/progress_delegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include "ui/downloads/downloads_model.h"

namespace djfetch {

void ProgressDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyle* style = option.widget != nullptr ? option.widget->style() : QApplication::style();
    // The row's background first, so a selected row stays marked behind the bar.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    const int percent = index.data(DownloadsModel::kPercentRole).toInt();
    QStyleOptionProgressBar bar;
    bar.initFrom(option.widget);
    bar.rect = option.rect.adjusted(2, 2, -2, -2);
    // Carries the item's state flags onto the bar, so the bar is drawn with the same selected and
    // focus state as its row.
    bar.state = option.state | QStyle::State_Horizontal;
    bar.minimum = 0;
    bar.maximum = 100;
    // A negative percent means the size is not known yet: the bar stays at 0 with no label; 42
    // gives a bar at 42 of 100 labelled "42%".
    bar.progress = percent < 0 ? 0 : percent;
    bar.text = percent < 0 ? QString() : QString::number(percent) + "%";
    bar.textVisible = percent >= 0;
    bar.textAlignment = Qt::AlignCenter;
    style->drawControl(QStyle::CE_ProgressBar, &bar, painter, option.widget);
}

}  // namespace djfetch
