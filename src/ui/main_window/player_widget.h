#pragma once
// The preview player: a screen above compact transport controls of our own (play/pause,
// position, volume) in a small box. Setting a source plays it at once; a source that cannot be
// played puts the player in its error state, a note on the screen, until the next one. Every
// preview plays in a player of its own on a thread of its own (PreviewStream), so a source that
// failed or still streams never holds the window; the next one's player is made ahead of time.
// The media backend takes longer to load than the whole window takes to appear, so it is
// loaded apart from the controls: by MakeMediaPlayer, or at the first preview if that comes
// sooner. The controls are there from the start.

#include <QMediaPlayer>
#include <QUrl>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace djfetch {

class PreviewStream;

class PlayerWidget : public QWidget {
    Q_OBJECT

public:
    explicit PlayerWidget(QWidget* parent = nullptr);
    ~PlayerWidget() override;

    // Replaces what played before and starts playing; an empty URL just stops. Loads the media
    // backend first when it is not there yet.
    void Play(const QUrl& url);
    void Pause();

    QUrl Source() const { return source_; }
    // Loads the media backend and makes the first preview's player, when not done yet; the
    // window calls it once its first frame is on the screen.
    void MakeMediaPlayer();
    bool HasMediaPlayer() const { return spare_ != nullptr || current_ != nullptr; }
    bool InErrorState() const;
    // What the current preview's player last said (stopped and no media when there is none).
    QMediaPlayer::PlaybackState PlaybackState() const { return state_; }
    QMediaPlayer::MediaStatus MediaStatus() const { return status_; }
    qint64 PositionMs() const { return positionMs_; }
    qint64 DurationMs() const { return durationMs_; }
    float Volume() const;
    // How many players have been made so far: one per preview, and the one waiting.
    int PlayersMade() const { return playersMade_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PreviewStream* MakeStream();
    void UpdatePlayPauseIcon();
    void SeekTo(int seconds);
    void ShowState(QMediaPlayer::PlaybackState state);
    void ShowPosition(qint64 positionMs);
    void ShowDuration(qint64 durationMs);
    void ShowError(const QString& detail);
    void ClearError();

    PreviewStream* current_ = nullptr;  // playing or failed; null before the first preview
    PreviewStream* spare_ = nullptr;    // made ahead for the next preview
    int playersMade_ = 0;
    QUrl source_;
    QMediaPlayer::PlaybackState state_ = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus status_ = QMediaPlayer::NoMedia;
    qint64 positionMs_ = 0;
    qint64 durationMs_ = 0;
    QLabel* error_;  // on the screen
    QToolButton* playPause_;
    QSlider* position_;
    QLabel* volumeIcon_;
    QSlider* volume_;
};

}  // namespace djfetch
