#pragma once

#include <QPixmap>
#include <QString>
#include <QToolButton>

// A tool button over something that repaints often (a list that scrolls under a bar): its styled
// look is drawn once per look (size, state, icon, text, palette, style sheet) and then copied.
class VopaPictureToolButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Look {
        QSize size;
        qreal dpr = 0;
        int state = 0;
        qint64 icon = 0;
        QSize iconSize;
        QString text;
        qint64 palette = 0;
        QString sheet;
        bool operator==(const Look&) const = default;
    };
    Look m_look;
    QPixmap m_picture;
};
