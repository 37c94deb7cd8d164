#pragma once

#include "views/desktop_main/box/box_list_sections.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QSlider;
class QLabel;

// The empty screen of the desktop box lists: the background, the faint box picture a quarter out of
// the bottom-right corner, and the text at the bottom right.
class BoxEmptyScreen : public QWidget {
    Q_OBJECT
public:
    explicit BoxEmptyScreen(QString text, QWidget* parent = nullptr);
    const QString& text() const { return m_text; }
    void setText(const QString& text);
    // Where the picture goes for the area: side √(w·h), right and bottom edges at −side/4.
    static QRectF pictureRect(QSizeF area);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_text;
};
// The shared builder of both desktop lists: the screen sized to the constraints.
QWidget* emptyBoxScreen(QSize constraints, const QString& text, QWidget* parent = nullptr);

// The search field: 256 × 36, hint "검색어 입력", the search icon, a cancel icon while it holds text.
// `onChange` gets the trimmed text.
QLineEdit* buildBoxSearchField(std::function<void(const QString&)> onChange, bool filled, QWidget* parent);

// The bottom bar: 32 high, the card-scale slider at the right while the list is not empty.
class BoxScaleBar : public QWidget {
    Q_OBJECT
public:
    BoxScaleBar(std::function<void(double)> onScale, QWidget* parent = nullptr);
    void sync(bool listEmpty, double scale);
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_value; }

private:
    QSlider* m_slider;
    QLabel* m_value;
    std::function<void(double)> m_onScale;
};

// The properties panel: 331 wide, "상세 정보", and the selected box's card in review form.
class BoxListPropertiesPanel : public QWidget {
    Q_OBJECT
public:
    explicit BoxListPropertiesPanel(QWidget* parent = nullptr);
    void setBox(const BoxMainPtr& box);
    QWidget* card() const { return m_card; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QWidget* m_body;
    QWidget* m_card = nullptr;
    QString m_code;
};
