/*
 * Three tables keyed by object name drive this. NameControls looks up each listed control in the
 * window and sets its accessible name and description. It then makes each caption label the buddy
 * of its box. AccessibleWithRole gives an object a plain accessible widget with a fixed role when
 * its name is in the role table.
 */
#include "ui/skin/accessible_names.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>
#include <utility>

#include "ui/skin/utf8_source_check.h"

namespace djfetch {

namespace {

struct AccessibleName {
    const char* control;
    const char* name;
    const char* description;  // how to work it without a mouse, where that is not obvious
};

constexpr AccessibleName kNames[] = {
    {"songIdEdit", "歌曲ID", "回车播放，Ctrl+回车下载"},
    {"playButton", "播放", ""},
    {"downloadButton", "下载", ""},
    {"categoryCombo", "舞曲类型", ""},
    {"trackList", "舞曲列表", "回车试听，Shift+回车或菜单键下载"},
    {"mediaUrlEdit", "下载地址", ""},
    {"threadCountEdit", "线程数", ""},
    {"progressBar", "进度", ""},
    {"statusLabel", "状态", ""},
    {"closeButton", "关闭", "Ctrl+Q"},
    {"playerPlayPauseButton", "播放/暂停", ""},
    {"playerPositionSlider", "播放位置", ""},
    {"playerVolumeSlider", "音量", ""},
};

// Each caption names the box beside it for a reader that follows label relations.
constexpr std::pair<const char*, const char*> kBuddies[] = {
    {"songIdLabel", "songIdEdit"},
    {"promptLabel", "categoryCombo"},
    {"mediaUrlLabel", "mediaUrlEdit"},
    {"threadCountLabel", "threadCountEdit"},
};

constexpr struct {
    const char* objectName;
    QAccessible::Role role;
} kRoles[] = {
    {"mainWindow", QAccessible::Window},
    {"statusLabel", QAccessible::StatusBar},
    {"statusText", QAccessible::StaticText},
    {"statusNotice", QAccessible::Notification},
    {"downloadsNotice", QAccessible::Notification},
};

}  // namespace

void NameControls(QWidget& window) {
    for (const AccessibleName& entry : kNames) {
        auto* control = window.findChild<QWidget*>(entry.control);
        // A name that is missing stops a debug build here; a release build skips that entry and
        // still names the rest.
        Q_ASSERT(control != nullptr);
        if (control == nullptr) {
            continue;
        }
        control->setAccessibleName(QString::fromUtf8(entry.name));
        control->setAccessibleDescription(QString::fromUtf8(entry.description));
    }
    for (const auto& [labelName, buddyName] : kBuddies) {
        auto* label = window.findChild<QLabel*>(labelName);
        auto* buddy = window.findChild<QWidget*>(buddyName);
        // If either the label or the box is not found, that pair is left unlinked without
        // complaint.
        if (label != nullptr && buddy != nullptr) {
            label->setBuddy(buddy);
        }
    }
}

// The class name is ignored, so only the object name decides the role. The first table entry whose
// name matches wins.
QAccessibleInterface* AccessibleWithRole(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    // Returning null for anything else lets Qt build its usual interface, so unlisted objects keep
    // their normal roles.
    if (widget == nullptr) {
        return nullptr;
    }
    for (const auto& entry : kRoles) {
        if (widget->objectName() == QLatin1String(entry.objectName)) {
            return new QAccessibleWidget(widget, entry.role);
        }
    }
    return nullptr;
}

}  // namespace djfetch
