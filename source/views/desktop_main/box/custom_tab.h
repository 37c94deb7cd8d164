#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

// The caller's tab controller: which tab is selected.
class VopaTabController : public QObject {
    Q_OBJECT
public:
    explicit VopaTabController(int length, QObject* parent = nullptr) : QObject(parent), m_length(length) {}
    int index() const { return m_index; }
    int length() const { return m_length; }
    void setIndex(int index);

signals:
    void indexChanged(int index);

private:
    int m_length;
    int m_index = 0;
};

// The tab strip of the box screens: white index-card tabs, start-aligned, scrolling sideways.
class VopaCustomTabStrip : public QWidget {
    Q_OBJECT
public:
    VopaCustomTabStrip(QStringList labels, VopaTabController* controller, double fontSize, QWidget* parent = nullptr);
    int count() const { return int(m_labels.size()); }
    QRectF tabRect(int index) const;
    // A label's width: its text, 16 to 300 wide.
    double labelWidth(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QStringList m_labels;
    QPointer<VopaTabController> m_controller;
    double m_fontSize;
};

// The strip for the labels; `constraintWidth` fixes its width (else its natural width).
QWidget* buildCustomTabBar(const QStringList& labels, VopaTabController* controller, double fontSize,
                           std::optional<int> constraintWidth = std::nullopt, QWidget* parent = nullptr);
