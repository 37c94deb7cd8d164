#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <memory>

class QMovie;
class VopaChatBubble;

// The picture of an image bubble: the SVG, the animated or still GIF, or any other picture fitted to
// the width. Loads when it is first painted; decoding runs off the GUI thread.
class VopaChatBubblePicture : public QWidget {
    Q_OBJECT
public:
    enum class State { idle, loading, loaded, failed };
    VopaChatBubblePicture(VopaChatBubble* bubble, QWidget* parent);
    ~VopaChatBubblePicture() override;

    State state() const { return m_state; }
    bool animated() const { return m_movie != nullptr; }
    // The size of the picture decoded before for this message, when the cache still holds it.
    QSize knownSize();
    // The decoded picture's size (null before it has loaded).
    QSize pictureSize() const;
    // Starts loading now (painting starts it otherwise).
    void start();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<void> load();
    QSize shownPixels() const;
    void arrived(const QImage& image);
    void failed(const QString& why);

    VopaChatBubble* m_bubble;
    State m_state = State::idle;
    QImage m_image;
    QPixmap m_drawn;
    QMovie* m_movie = nullptr;
    QWidget* m_spinner = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
