#include "ui/main_window/preview_stream.h"

#include <QAudioOutput>
#include <QThread>
#include <QTimer>
#include <memory>

namespace djfetch {

namespace {

// How long the program's end waits for a thread still tearing its player down.
constexpr int kExitWaitMs = 500;
constexpr int kEndPollMs = 10;

}  // namespace

// Touched on the stream's thread only.
class PreviewStream::Worker : public QObject {
public:
    std::unique_ptr<QMediaPlayer> player;

    void TearDown() {
        player.reset();
        QThread::currentThread()->quit();
    }
};

PreviewStream::PreviewStream(QObject* parent)
    : QObject(parent), thread_(std::make_unique<QThread>()), worker_(std::make_unique<Worker>()) {
    thread_->setObjectName("previewStream");
    worker_->moveToThread(thread_.get());
    thread_->start();
    Worker* worker = worker_.get();
    QMetaObject::invokeMethod(
        worker, [this, worker, life = life_] { MakePlayer(*worker, *life); }, Qt::QueuedConnection);
}

PreviewStream::~PreviewStream() {
    {
        // From here on the thread connects nothing more to this object.
        const std::lock_guard<std::mutex> lock(life_->mutex);
        life_->alive = false;
    }
    if (!thread_->isFinished()) {
        if (!retired_) {
            Worker* worker = worker_.get();
            QMetaObject::invokeMethod(
                worker, [worker] { worker->TearDown(); }, Qt::QueuedConnection);
        }
        if (!thread_->wait(kExitWaitMs)) {
            // Still in GStreamer's hands: the thread and its worker go with the process.
            static_cast<void>(worker_.release());
            static_cast<void>(thread_.release());
        }
    }
}

void PreviewStream::DeleteOnceEnded() {
    if (thread_->isFinished()) {
        deleteLater();
    } else {
        QTimer::singleShot(kEndPollMs, this, &PreviewStream::DeleteOnceEnded);
    }
}

void PreviewStream::OnThread(std::function<void(QMediaPlayer*)> work) {
    Worker* worker = worker_.get();
    QMetaObject::invokeMethod(
        worker,
        [worker, work = std::move(work)] {
            if (worker->player != nullptr) {
                work(worker->player.get());
            }
        },
        Qt::QueuedConnection);
}

// Runs on the thread, first of all its work. Making the player can take longer than the
// destructor waits; `this` is touched only while it still lives.
void PreviewStream::MakePlayer(Worker& worker, Life& life) {
    worker.player = std::make_unique<QMediaPlayer>();
    QMediaPlayer* player = worker.player.get();
    player->setAudioOutput(new QAudioOutput(player));
    const std::lock_guard<std::mutex> lock(life.mutex);
    if (!life.alive) {
        return;
    }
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
    connect(thread_.get(), &QThread::finished, this, &PreviewStream::DeleteOnceEnded);
    Worker* worker = worker_.get();
    QMetaObject::invokeMethod(
        worker, [worker] { worker->TearDown(); }, Qt::QueuedConnection);
}

}  // namespace djfetch
