#pragma once

#include <QProxyStyle>

// The application style: the platform's, with flat scroll bars — a track and a rounded thumb of
// solid colours and no arrow buttons. The platform bars draw gradients, and every tall gradient
// fill is split over the GUI thread pool, which cost a list's repaint more than its rows.
class VopaScrollStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // The thumb is never shorter than this along the bar.
    static constexpr int kMinimumThumb = 24;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option, const QPoint& pos,
                                     const QWidget* widget = nullptr) const override;
};
