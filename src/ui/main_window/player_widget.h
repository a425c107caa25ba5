#pragma once
// The preview player: a video area above compact transport controls of our own (play/pause,
// position, volume) in a small box. Setting a source plays it at once; a source that cannot be
// played puts the player in its error state, a note in the video area, until the next one.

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
    bool InErrorState() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void UpdatePlayPauseIcon();
    void SeekTo(int seconds);
    void ShowPosition(qint64 positionMs);
    void ShowDuration(qint64 durationMs);
    void ShowError(const QString& detail);
    void ClearError();

    QMediaPlayer* player_;
    QAudioOutput* audio_;
    QVideoWidget* video_;
    QLabel* error_;  // in the video area, in place of the picture
    QToolButton* playPause_;
    QSlider* position_;
    QLabel* volumeIcon_;
    QSlider* volume_;
};

}  // namespace djfetch
