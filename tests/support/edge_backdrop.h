#pragma once

#include <QPainter>
#include <QWidget>

namespace vopa_test {

// Black on the left half, white on the right: a sharp edge for a blur to soften.
class HalfAndHalf : public QWidget {
public:
    HalfAndHalf() { resize(300, 80); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(0, 0, width() / 2, height()), Qt::black);
        p.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::white);
    }
};

} // namespace vopa_test
