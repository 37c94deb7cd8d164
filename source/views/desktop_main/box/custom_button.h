#pragma once

#include <QColor>
#include <QMargins>
#include <QPen>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

struct VopaCustomButtonOptions {
    std::optional<QPen> border;
    double borderRadius = 128; // a pill
    QColor buttonColor = QColor::fromRgba(0xFF000F1F);
    std::function<void()> function; // none: a tap does nothing
    QMargins padding = QMargins(20, 0, 20, 0);
    QColor textColor = Qt::white;
    double textSize = 14;
};

// The pill-shaped text button of the box screens: 32 high, bold label; the label keeps its size
// whatever the text scale.
class VopaCustomButton : public QWidget {
    Q_OBJECT
public:
    VopaCustomButton(const QString& label, VopaCustomButtonOptions options, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    const VopaCustomButtonOptions& options() const { return m_options; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString m_label;
    VopaCustomButtonOptions m_options;
};

QWidget* buildCustomButton(const QString& label, VopaCustomButtonOptions options = {}, QWidget* parent = nullptr);
