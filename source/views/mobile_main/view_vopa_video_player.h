#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QSlider;
class QToolButton;
class QVideoWidget;
class VopaFileStream;

// The download ring of the video page: 65 × 65, stroke 5, the percentage over it.
class VopaVideoProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit VopaVideoProgressRing(QWidget* parent = nullptr);
    void setValue(double v);
    // Indeterminate: a turning arc without text.
    void setIndeterminate(bool on);
    void setColors(QColor ring, QColor text);
    bool indeterminate() const { return m_indeterminate; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double m_value = 0;
    bool m_indeterminate = true;
    int m_angle = 0;
    QColor m_ring = Qt::white;
    QColor m_text = Qt::white;
};

// The page of one video: downloads it through the file cache with its progress, keeps a copy in the
// documents folder and plays that copy with our own controls.
class VideoPlayerScreen : public QWidget {
    Q_OBJECT
public:
    enum class Phase { downloading, preparing, playing, failed };

    VideoPlayerScreen(nlohmann::ordered_json videoInfo, bool showTopBar, QWidget* parent = nullptr);
    ~VideoPlayerScreen() override;

    // The ceiling of the percentage: "38%" at 0.371.
    static QString percentText(double progress);
    // The ring shows only strictly between 0 and 1; otherwise the spinner.
    static bool showsRing(double progress) { return progress > 0.0 && progress < 1.0; }

    double downloadProgress() const { return m_downloadProgress; }
    Phase phase() const { return m_phase; }
    QString failureText() const { return m_failure; }
    QString senderName() const { return m_senderName; }
    QString localCopy() const { return m_target; }
    QMediaPlayer* videoController() const { return m_player; }
    QWidget* playerController() const { return m_controls; }
    VopaVideoProgressRing* ring() const { return m_ring; }

    // A progress event of the download (total −1 when unknown).
    void applyProgress(qint64 downloaded, qint64 total);
    // The cached file has arrived: copy it and start the player on the copy.
    void applyCachedFile(const QString& path);
    void applyFailure(const QString& logLine, const QString& shown);

signals:
    void phaseChanged(VideoPlayerScreen::Phase phase);

protected:
    void hideEvent(QHideEvent*) override;

private:
    void initializeOrCacheVideo();
    void setupPlayerController();
    void refresh();
    void setPhase(Phase p);

    nlohmann::ordered_json m_info;
    bool m_showTopBar;
    double m_downloadProgress = 0.0;
    Phase m_phase = Phase::downloading;
    QString m_failure;
    QString m_senderName;
    QString m_target;
    QPointer<VopaFileStream> m_stream;
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_audio = nullptr;
    QVideoWidget* m_video = nullptr;
    QWidget* m_controls = nullptr;
    QWidget* m_topBar = nullptr;
    VopaVideoProgressRing* m_ring = nullptr;
    VopaVideoProgressRing* m_overRing = nullptr; // over the player while the download still reports
    QLabel* m_failureLabel = nullptr;
    QToolButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QSlider* m_volume = nullptr;
    QLabel* m_time = nullptr;
};
