#include "ui/main_window/preview_stream.h"

#include <QAudioOutput>
#include <QThread>
#include <QTimer>

namespace djfetch {

namespace {

// How long the program's end waits for a thread still tearing its player down.
constexpr int kExitWaitMs = 500;
constexpr int kEndPollMs = 10;

}  // namespace

// Touched on the stream's thread only.
class PreviewStream::Worker : public QObject {
public:
    QMediaPlayer* player = nullptr;

    void TearDown() {
        delete player;
        player = nullptr;
        QThread::currentThread()->quit();
    }
};

PreviewStream::PreviewStream(QObject* parent)
    : QObject(parent), thread_(new QThread), worker_(new Worker) {
    thread_->setObjectName("previewStream");
    worker_->moveToThread(thread_);
    thread_->start();
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [this, worker] { MakePlayer(*worker); }, Qt::QueuedConnection);
}

PreviewStream::~PreviewStream() {
    if (!thread_->isFinished()) {
        if (!retired_) {
            Worker* worker = worker_;
            QMetaObject::invokeMethod(
                worker_, [worker] { worker->TearDown(); }, Qt::QueuedConnection);
        }
        if (!thread_->wait(kExitWaitMs)) {
            return;  // still in GStreamer's hands: the thread and its worker go with the process
        }
    }
    delete worker_;  // its thread has ended
    delete thread_;
}

void PreviewStream::DeleteOnceEnded() {
    if (thread_->isFinished()) {
        deleteLater();
    } else {
        QTimer::singleShot(kEndPollMs, this, &PreviewStream::DeleteOnceEnded);
    }
}

void PreviewStream::OnThread(std::function<void(QMediaPlayer*)> work) {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_,
        [worker, work = std::move(work)] {
            if (worker->player != nullptr) {
                work(worker->player);
            }
        },
        Qt::QueuedConnection);
}

// Runs on the thread, first of all its work, while this object surely lives.
void PreviewStream::MakePlayer(Worker& worker) {
    auto* player = new QMediaPlayer(&worker);
    player->setAudioOutput(new QAudioOutput(player));
    worker.player = player;
    // Queued to the GUI thread, as long as this object lives.
    connect(player, &QMediaPlayer::playbackStateChanged, this, &PreviewStream::StateChanged);
    connect(player, &QMediaPlayer::positionChanged, this, &PreviewStream::PositionChanged);
    connect(player, &QMediaPlayer::durationChanged, this, &PreviewStream::DurationChanged);
    connect(player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& detail) { emit Failed(detail); });
    connect(player, &QMediaPlayer::mediaStatusChanged, this,
            [this](QMediaPlayer::MediaStatus status) { emit StatusChanged(status); });
    // The status alone carries no words; they are read on the thread that owns the player.
    connect(player, &QMediaPlayer::mediaStatusChanged, player,
            [this, player](QMediaPlayer::MediaStatus status) {
                if (status == QMediaPlayer::InvalidMedia) {
                    emit Failed(player->errorString());
                }
            });
}

void PreviewStream::Play(const QUrl& url, float volume) {
    OnThread([url, volume](QMediaPlayer* player) {
        player->audioOutput()->setVolume(volume);
        player->setSource(url);
        player->play();
    });
}

void PreviewStream::Pause() {
    OnThread([](QMediaPlayer* player) { player->pause(); });
}

void PreviewStream::Resume() {
    OnThread([](QMediaPlayer* player) {
        if (!player->source().isEmpty()) {
            player->play();
        }
    });
}

void PreviewStream::Seek(qint64 positionMs) {
    OnThread([positionMs](QMediaPlayer* player) { player->setPosition(positionMs); });
}

void PreviewStream::SetVolume(float volume) {
    OnThread([volume](QMediaPlayer* player) { player->audioOutput()->setVolume(volume); });
}

void PreviewStream::Retire() {
    if (retired_) {
        return;
    }
    retired_ = true;
    // Nothing more reaches the window; what is already queued dies with this object.
    disconnect(this, nullptr, nullptr, nullptr);
    // `finished` comes just before the thread's very end, which the window does not wait for.
    connect(thread_, &QThread::finished, this, &PreviewStream::DeleteOnceEnded);
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker_, [worker] { worker->TearDown(); }, Qt::QueuedConnection);
}

}  // namespace djfetch
