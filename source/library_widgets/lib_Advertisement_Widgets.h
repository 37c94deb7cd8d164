#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

// The seconds counter of one banner slot: 0 to 15, then back to 0.
class AdvertisementTimer : public QObject {
    Q_OBJECT
public:
    explicit AdvertisementTimer(QObject* parent = nullptr) : QObject(parent) {}

    int counter() const { return m_counter; }
    void incrementTimer();

signals:
    void changed();

private:
    int m_counter = 0;
};

// The test advertisement strip: "광고: <type>", a random phrase and the counter in its corner.
class AdvertisementBanner : public QWidget {
    Q_OBJECT
public:
    AdvertisementBanner(const QString& type, AdvertisementTimer* counter, QWidget* parent = nullptr);

    QString type() const { return m_type; }
    QColor bannerColor() const { return m_bannerColor; }
    QString shownPhrase() const;
    QString counterText() const;

    // A full build: new phrase and lead-in, the colour stays.
    void rebuild();

    static const QStringList& leadIns();

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColors();
    void updateCounter();

    QString m_type;
    QPointer<AdvertisementTimer> m_counter;
    QColor m_bannerColor;
    QLabel* m_caption = nullptr;
    QLabel* m_phrase = nullptr;
    QLabel* m_count = nullptr;
    QTimer* m_colorTimer = nullptr;
    QTimer* m_countTimer = nullptr;
};

// The commercial flag, kept in the preference "ADVERTISEMENT_FLAG" ("0", "0").
bool isOnCommercialFlag();
void setOnCommercialFlag(bool on);

// A random colour: uniform n below 0xFFDDDDDD plus 0xFFBABABA, read as ARGB in its low 32 bits.
QColor advertisementRandomColor();
QColor advertisementColorFromDraw(quint64 n);

// The banner slot: an empty zero-size widget while the commercial flag is off, otherwise the
// banner with its own counter, both owned by the slot.
QWidget* ADVERTISEMENT_FRAME_STD(const QString& type, QWidget* parent = nullptr);
