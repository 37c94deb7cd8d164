/*
 * Plays a sound through a media player made for that call and tells the awaiting caller whether
 * playback began. The coroutine sets up the player, attaches a small waiter that turns player
 * signals and a timer into one outcome, then starts playback and suspends until that outcome. The
 * result covers the start only: the player outlives the coroutine and deletes itself when the
 * sound ends or fails.
 */
#include "library_widgets/lib_vopa_sound.h"

#include "platform/vopa_timing.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <QCoroSignal>

namespace {

// Resolves once playback has started, failed or not started in time.
class StartWait : public QObject {
    Q_OBJECT
public:
    StartWait(QMediaPlayer* player, int timeoutMs) {
        connect(player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
            if (s == QMediaPlayer::PlayingState)
                finish(true, {});
        });
        connect(player, &QMediaPlayer::errorOccurred, this,
                [this](QMediaPlayer::Error, const QString& text) { finish(false, text); });
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { finish(false, QStringLiteral("playback did not start")); });
        m_timer.start(timeoutMs);
    }
    bool isDone() const { return m_done; }
    bool started() const { return m_started; }
    QString error() const { return m_error; }

signals:
    void done();

private:
    void finish(bool started, const QString& error) {
        // The first of playing, error and time-out decides; later signals must not change the
        // result or emit done twice.
        if (m_done)
            return;
        m_done = true;
        m_started = started;
        m_error = error;
        m_timer.stop();
        emit done();
    }
    QTimer m_timer;
    bool m_done = false;
    bool m_started = false;
    QString m_error;
};

} // namespace

QCoro::Task<bool> VopaMediaSoundOutput::play(QString asset, double volume, QString* error) {
    auto* player = new QMediaPlayer(QCoreApplication::instance());
    auto* audio = new QAudioOutput(player);
    audio->setVolume(float(volume));
    player->setAudioOutput(audio);
    // The player goes when its sound has ended or failed.
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, player, [player](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::EndOfMedia || s == QMediaPlayer::InvalidMedia)
            player->deleteLater();
    });
    QObject::connect(player, &QMediaPlayer::errorOccurred, player, [player] { player->deleteLater(); });
    QPointer<QMediaPlayer> guard = player;
    // Connected before setSource and play, so an outcome signalled during those calls is not
    // missed.
    StartWait wait(player, VopaTiming::ms("sound.startTimeout", 3000));
    player->setSource(QUrl(QStringLiteral("qrc") + asset));
    player->play();
    // When the outcome came during play, done has already been emitted and awaiting it would not
    // resume.
    if (!wait.isDone())
        co_await qCoro(&wait, &StartWait::done);
    if (!wait.started()) {
        if (error)
            *error = wait.error();
        // After an error the player may already be gone through its own handler; a time-out has
        // scheduled no removal yet.
        if (guard)
            guard->deleteLater();
        co_return false;
    }
    co_return true;
}

void installVopaDesktopSound() {
    static VopaMediaSoundOutput output;
    VopaSoundOutput::install(&output);
}

#include "lib_vopa_sound.moc"
