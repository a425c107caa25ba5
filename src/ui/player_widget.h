#pragma once
// The preview player: a video area above compact transport controls of our own (play/pause,
// position, volume) in a small box. Setting a source plays it at once.

#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;

namespace djfetch {

class PlayerWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlayerWidget(QWidget* parent = nullptr);

    // Replaces what played before and starts playing; an empty URL just stops.
    void Play(const QUrl& url);

    QUrl Source() const;
    QMediaPlayer* MediaPlayer() const { return player_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdatePlayPauseIcon();
    void ShowPosition(qint64 positionMs);
    void ShowDuration(qint64 durationMs);

    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QVideoWidget* video_;
    QToolButton* playPause_;
    QSlider* position_;
    QLabel* volumeIcon_;
    QSlider* volume_;
};

}  // namespace djfetch
