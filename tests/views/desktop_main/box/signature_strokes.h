#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>

// A stroke across a signature pad, as a hand draws it.
inline void drawSignatureStroke(QWidget* pad) {
    const int w = pad->width();
    const int h = pad->height();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(w / 6, h / 2));
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(pad, QPoint(w / 6 + i * w / 20, h / 2 + ((i % 2) ? -h / 5 : h / 5)), 5);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(w / 6 + 12 * w / 20, h / 2));
}
