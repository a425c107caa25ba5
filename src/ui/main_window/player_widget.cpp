#include "ui/main_window/player_widget.h"

#include <QAudioDevice>
#include <QLabel>
#include <QMediaDevices>
#include <QPainter>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "ui/main_window/preview_stream.h"
#include "ui/main_window/sound_only_backend.h"
#include "ui/skin/artwork.h"

namespace djfetch {

namespace {

constexpr int kWidth = 274;
constexpr int kHeight = 102;
constexpr int kControlsHeight = 22;
constexpr int kControlsTop = kHeight - kControlsHeight;
constexpr int kGlyphSize = 14;
const QColor kScreenColour(16, 14, 22);
const QColor kControlsColour(58, 50, 72);
const QColor kErrorColour(255, 160, 160);
// The position slider counts seconds, which is also what a screen reader reads as its value.
constexpr int kStepSeconds = 5;   // arrows
constexpr int kPageSeconds = 30;  // Page Up and Page Down
constexpr int kStartVolume = 80;
constexpr int kSpareDelayMs = 100;

}  // namespace

PlayerWidget::PlayerWidget(QWidget* parent)
    : QWidget(parent),
      error_(new QLabel("无法播放此曲目", this)),
      playPause_(new QToolButton(this)),
      position_(new QSlider(Qt::Horizontal, this)),
      volumeIcon_(new QLabel(this)),
      volume_(new QSlider(Qt::Horizontal, this)) {
    setObjectName("player");
    error_->setObjectName("playerError");
    error_->setAlignment(Qt::AlignCenter);
    QPalette errorPalette = error_->palette();
    errorPalette.setColor(QPalette::WindowText, kErrorColour);
    error_->setPalette(errorPalette);
    error_->hide();
    playPause_->setObjectName("playerPlayPauseButton");
    playPause_->setAutoRaise(true);
    playPause_->setIconSize(QSize(kGlyphSize, kGlyphSize));
    playPause_->setToolTip("播放/暂停");
    position_->setObjectName("playerPositionSlider");
    position_->setToolTip("播放位置");
    position_->setRange(0, 0);
    position_->setSingleStep(kStepSeconds);
    position_->setPageStep(kPageSeconds);
    volumeIcon_->setPixmap(VolumeGlyph(kGlyphSize));
    volume_->setObjectName("playerVolumeSlider");
    volume_->setToolTip("音量");
    volume_->setRange(0, 100);
    volume_->setValue(kStartVolume);

    // Laid out by hand: the box is small and never changes size.
    error_->setGeometry(0, 0, kWidth, kControlsTop);
    playPause_->setGeometry(2, kControlsTop + 1, kControlsHeight - 2, kControlsHeight - 2);
    position_->setGeometry(26, kControlsTop + 2, 166, kControlsHeight - 4);
    volumeIcon_->setGeometry(198, kControlsTop + 4, kGlyphSize, kGlyphSize);
    volume_->setGeometry(214, kControlsTop + 2, 56, kControlsHeight - 4);
    UpdatePlayPauseIcon();

    connect(playPause_, &QToolButton::clicked, this, [this] {
        if (current_ == nullptr) {
            return;  // nothing was ever asked to play
        }
        if (state_ == QMediaPlayer::PlayingState) {
            Pause();
        } else {
            current_->Resume();
        }
    });
    // A drag seeks as the knob moves; a key (arrows, Page Up/Down, Home, End) or the wheel
    // moves the knob by an action, and the player follows to where the knob landed.
    connect(position_, &QSlider::sliderMoved, this, &PlayerWidget::SeekTo);
    connect(position_, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove) {
            SeekTo(position_->sliderPosition());
        }
    });
    connect(volume_, &QSlider::valueChanged, this, [this] {
        if (current_ != nullptr) {
            current_->SetVolume(Volume());
        }
    });
}

PlayerWidget::~PlayerWidget() {
    // Both tear down at once; each one's end is then waited for as the children go.
    for (PreviewStream* stream : {current_, spare_}) {
        if (stream != nullptr) {
            stream->Retire();
        }
    }
}

float PlayerWidget::Volume() const {
    return static_cast<float>(volume_->value()) / 100.0f;
}

PreviewStream* PlayerWidget::MakeStream() {
    ++playersMade_;
    return new PreviewStream(this);
}

void PlayerWidget::MakeMediaPlayer() {
    if (HasMediaPlayer()) {
        return;
    }
    // Loads the backend here, on the GUI thread, once: the players' threads come and go.
    LeaveOutVideoDeviceProviders();
    QMediaDevices::defaultAudioOutput();
    spare_ = MakeStream();
}

void PlayerWidget::Play(const QUrl& url) {
    MakeMediaPlayer();
    ClearError();
    if (current_ != nullptr) {
        current_->Retire();  // ends on its own thread, however long that takes
        current_ = nullptr;
    }
    source_ = url;
    status_ = QMediaPlayer::NoMedia;
    ShowState(QMediaPlayer::StoppedState);
    ShowDuration(0);
    ShowPosition(0);
    if (url.isEmpty()) {
        return;
    }
    current_ = spare_ != nullptr ? spare_ : MakeStream();
    spare_ = nullptr;
    PreviewStream* stream = current_;
    connect(stream, &PreviewStream::StateChanged, this, &PlayerWidget::ShowState);
    connect(stream, &PreviewStream::PositionChanged, this, &PlayerWidget::ShowPosition);
    connect(stream, &PreviewStream::DurationChanged, this, &PlayerWidget::ShowDuration);
    connect(stream, &PreviewStream::StatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { status_ = status; });
    connect(stream, &PreviewStream::Failed, this, &PlayerWidget::ShowError);
    stream->Play(url, Volume());
    // The next preview's player, made on its own thread once this one has asked for its file,
    // so that making it does not hold that request back.
    QTimer::singleShot(kSpareDelayMs, this, [this] {
        if (spare_ == nullptr && current_ != nullptr) {
            spare_ = MakeStream();
        }
    });
}

void PlayerWidget::Pause() {
    if (current_ != nullptr) {
        current_->Pause();
    }
}

bool PlayerWidget::InErrorState() const {
    return !error_->isHidden();
}

void PlayerWidget::ShowError(const QString& detail) {
    error_->setToolTip(detail);  // the backend's own words, for whoever wants them
    error_->show();
    position_->setRange(0, 0);
}

void PlayerWidget::ClearError() {
    error_->hide();
    error_->setToolTip(QString());
}

void PlayerWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(0, 0, kWidth, kControlsTop, kScreenColour);
    painter.fillRect(0, kControlsTop, kWidth, kControlsHeight, kControlsColour);
}

void PlayerWidget::UpdatePlayPauseIcon() {
    const bool playing = state_ == QMediaPlayer::PlayingState;
    playPause_->setIcon(QIcon(playing ? PauseGlyph(kGlyphSize) : PlayGlyph(kGlyphSize)));
}

void PlayerWidget::SeekTo(int seconds) {
    if (current_ == nullptr) {
        return;
    }
    current_->Seek(static_cast<qint64>(seconds) * 1000);
}

void PlayerWidget::ShowState(QMediaPlayer::PlaybackState state) {
    state_ = state;
    UpdatePlayPauseIcon();
}

void PlayerWidget::ShowPosition(qint64 positionMs) {
    positionMs_ = positionMs;
    if (!position_->isSliderDown()) {
        position_->setValue(static_cast<int>(positionMs / 1000));
    }
}

void PlayerWidget::ShowDuration(qint64 durationMs) {
    durationMs_ = durationMs;
    // Rounded up, so that End reaches the last part-second.
    position_->setRange(0, static_cast<int>((durationMs + 999) / 1000));
}

}  // namespace djfetch
