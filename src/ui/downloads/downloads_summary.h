#pragma once
// The line that sums the downloads up (正在下载 3 · 等待 196 · 失败 1 · 已完成 50): what a
// user wants to know of a long list without reading it, refreshed with the rows.

#include <QString>

namespace djfetch {

class DownloadsModel;

QString SummaryText(const DownloadsModel& model);

}  // namespace djfetch
