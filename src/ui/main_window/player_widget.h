#pragma once
// The preview player: a video area above compact transport controls of our own (play/pause,
// position, volume) in a small box. Setting a source plays it at once; a source that cannot be
// played puts the player in its error state, a note in the video area, until the next one.
// The media player itself (its backend, audio and video output) takes longer to load than the
// whole window takes to appear, so it is made apart from the controls: by MakeMediaPlayer, or
// at the first preview if that comes sooner. The controls are there from the start.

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

    // Replaces what played before and starts playing; an empty URL just stops. Makes the
    // media player first when it is not there yet.
    void Play(const QUrl& url);

    QUrl Source() const;
    // Makes the media player when it is not there yet; the window calls it once its first
    // frame is on the screen.
    void MakeMediaPlayer();
    // Makes the media player when it is not there yet.
    QMediaPlayer* MediaPlayer();
    bool HasMediaPlayer() const { return player_ != nullptr; }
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

    QMediaPlayer* player_ = nullptr;  // with audio_ and video_, made by MakeMediaPlayer
    QAudioOutput* audio_ = nullptr;
    QVideoWidget* video_ = nullptr;
    QLabel* error_;  // in the video area, in place of the picture
    QToolButton* playPause_;
    QSlider* position_;
    QLabel* volumeIcon_;
    QSlider* volume_;
};

}  // namespace djfetch
