#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <optional>

// The progress holder of one transfer and its completion signal: a number from 0.0 to 1.0 that the
// one global overlay follows, and `completed` when the transfer is over.
class VopaTransferProgress : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double value() const { return m_value; }
    // Kept only while someone still follows the holder.
    void setValue(double value);
    bool isCompleted() const { return m_completed; }
    void complete();
    bool hasListeners() const;

signals:
    void valueChanged(double value);
    void completed();

private:
    double m_value = 0.0;
    bool m_completed = false;
};

struct VopaSnackRequest {
    QPointer<QObject> context; // the screen that asked; the overlay does nothing once it is gone
    QString text;
    QSizeF size;
    QPointF position;
    QPointer<VopaTransferProgress> progress;
};

// What the transfers need of the UI kit: the one global overlay, the screen size, and a notice
// dialog in the root screen. The kit installs its implementation at start-up; without one the
// transfers run silently (written to the log).
class VopaTransferOverlay {
public:
    virtual ~VopaTransferOverlay() = default;
    virtual void showVopaCommonTextSnack(const VopaSnackRequest& request) = 0;
    virtual void removeVopaSnackOverlay() = 0;
    // None when the screen cannot be asked.
    virtual std::optional<QSizeF> screenSize(QObject* context) const = 0;
    // Shows the text with one button and completes when it is closed.
    virtual QCoro::Task<void> showNotice(QString text, QString buttonLabel) = 0;

    static VopaTransferOverlay* instance();
    // Not owned; nullptr removes it.
    static void install(VopaTransferOverlay* overlay);
};

// The overlay steps shared by the uploads and the downloads: a fresh holder shown in the overlay
// at the middle of the screen, 100 x 100, with the label; then a 64 ms pause before the transfer.
class VopaTransferSnack {
public:
    VopaTransferSnack(QObject* context, const QString& label);
    ~VopaTransferSnack();
    VopaTransferSnack(const VopaTransferSnack&) = delete;
    VopaTransferSnack& operator=(const VopaTransferSnack&) = delete;

    QCoro::Task<void> pauseBeforeTransfer();
    void setProgress(double value);
    QPointer<VopaTransferProgress> holder() const { return m_progress; }
    // Completes the signal, releases the holder and removes the overlay (once).
    void finish();

private:
    QPointer<VopaTransferProgress> m_progress;
    bool m_finished = false;
};
