#pragma once
// One preview's media player, on a thread of its own. GStreamer's state changes wait for its
// streaming threads (a second and more after a file that could not be decoded, or while a
// stream is still coming in), so neither starting nor stopping nor tearing a player down may
// happen on the GUI thread. The GUI gives orders by queued calls and hears back by queued
// signals; a preview that is replaced is retired and ends in the background.

#include <QMediaPlayer>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace djfetch {

class PreviewStream : public QObject {
    Q_OBJECT

public:
    // Starts the thread and makes the player there; it is ready for Play soon after.
    explicit PreviewStream(QObject* parent = nullptr);
    // Waits a little for the thread to end (at the program's end); one that is still busy
    // tearing its player down is left to the process's end.
    ~PreviewStream() override;

    void Play(const QUrl& url, float volume);
    void Pause();
    void Resume();
    void Seek(qint64 positionMs);
    void SetVolume(float volume);
    // Stops hearing from the player, tears it down on its thread and deletes this object once
    // the thread has ended. Returns at once.
    void Retire();

signals:
    void StateChanged(QMediaPlayer::PlaybackState state);
    void StatusChanged(QMediaPlayer::MediaStatus status);
    void PositionChanged(qint64 positionMs);
    void DurationChanged(qint64 durationMs);
    // The source cannot be played: the backend's own words.
    void Failed(const QString& detail);

private:
    class Worker;
    struct Life;

    // Runs `work` on the thread with the player (null once torn down).
    void OnThread(std::function<void(QMediaPlayer*)> work);
    void MakePlayer(Worker& worker, Life& life);
    void DeleteOnceEnded();

    // Whether this object still lives, for the thread making its player: a program ended right
    // after its start may leave that thread busy past the destructor's wait.
    struct Life {
        std::mutex mutex;
        bool alive = true;
    };
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
    // Both are left to the process only when the thread is still busy at the program's end.
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<Worker> worker_;  // lives on thread_; owns the player and its audio output
    bool retired_ = false;
};

}  // namespace djfetch
