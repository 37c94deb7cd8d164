#pragma once

#include "views/desktop_main/box/sinature_pannel.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

class BOX_INTERFACE_PROVIDER;
class QComboBox;
class QLineEdit;
class QTextEdit;

// The text of a field with a collapsed cursor, as the input filters see an edit.
struct BoxEditValue {
    QString text;
    int cursor = 0;
};
// Receives the text before and after an edit and gives the edit to show.
using BoxInputFormatter = std::function<BoxEditValue(const BoxEditValue& oldValue, const BoxEditValue& newValue)>;

// Puts the hyphens (and the blank after +82) into a phone number as it is typed; every edit is
// formatted from the new text alone and the cursor goes to the end.
class KoreanPhoneNumberFormatter {
public:
    static BoxEditValue formatEditUpdate(const BoxEditValue& oldValue, const BoxEditValue& newValue);
    static QString _formatPhoneNumber(const QString& text);
    static QString _formatInternationalPhoneNumber(const QString& text);
};

// The fill-in control of one input item on a document page: the item's box at its scaled place, the
// control of its type inside, and the writes of what is entered into the item record (shared with the
// box store's `boxes`). Radio and approval groups hold one nested control per child.
class BoxInputItem_static : public QWidget {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;

    // `store`: the box store to write through; none means the store of the window's provider tree.
    BoxInputItem_static(MovableBoxDataPtr boxData, double scaleRatio, QPointF pdfOffset, QSizeF canvasSize,
                        bool isEditable, bool isResponseEditMode, bool isReviewMode, int approvalOrder,
                        QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr);
    ~BoxInputItem_static() override;

    const MovableBoxDataPtr& boxData() const { return m_boxData; }
    // The record again (after a store notice): the control is brought in line without being made
    // anew, so a field being typed in keeps its focus and cursor.
    void setBoxData(MovableBoxDataPtr boxData);
    // Places the box and brings its content in line with the record.
    void build();

    QList<BoxInputFormatter> _getInputFormatters() const;
    void _updateDate(QDateTime day);
    // "지우기" of the date sheet.
    void clearDate();
    // A tap on the box.
    void tap();
    // The choice of a list entry by its name.
    void chooseListEntry(const QString& name);

    bool isEditable() const { return m_isEditable; }
    double fontSize() const { return m_fontSize; }
    bool isGroup() const { return m_isGroup; }
    bool isNotCheckBoxFlag() const { return m_notCheckBox; }
    QColor fillColor() const;
    QColor borderColor() const;
    double borderWidth() const;
    bool squareCorners() const;
    // The text drawn inside the box (date, format, list, signature name); empty when none is drawn.
    QString shownText() const { return m_shownText; }
    // The "n/limit" counter, empty without a limit.
    QString counterText() const;
    // The field of a text, number or phone item: a QLineEdit, or a QTextEdit when it wraps.
    QWidget* textField() const { return m_field; }
    QString fieldText() const;
    QComboBox* listSelector() const { return m_list; }
    const QList<Json>& listEntries() const { return m_listEntries; }
    QList<BoxInputItem_static*> childControls() const { return m_children; }
    VopaTextHolder& signatureSvg() { return *m_signatureSvg; }
    VopaBytesHolder& signatureImage() { return *m_signatureImage; }
    VopaBytesHolder& signatureFitImage() { return *m_signatureFitImage; }
    bool isParsingSignature() const { return m_parsing; }
    const QImage& signaturePicture() const { return m_signaturePicture; }
    QDateTime calendarDay() const { return m_calendarDay; }

    // The preview of a format item: each numbered placeholder as three blanks. Entries whose value is
    // not text get the empty text in the record.
    static QString _generateFormattedString(MovableBoxData& item);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDynamicInputItem();
    void buildTextField();
    void buildList();
    void buildGroup();
    void buildSignature();
    void followSignature();
    void dropField();
    void dropList();
    void dropChildren();
    void _onTextChanged();
    void writeFieldValue(const QString& text);
    void toggleCheckbox();
    void openDateSheet();
    void openFormatDialog();
    void openSignaturePanel();
    bool isTypeOneOf(std::initializer_list<const char*> types) const;
    BOX_INTERFACE_PROVIDER& store() const;
    QRectF contentRect() const;

    MovableBoxDataPtr m_boxData;
    double m_scaleRatio;
    QPointF m_pdfOffset;
    QSizeF m_canvasSize;
    bool m_isEditable;
    bool m_isResponseEditMode;
    bool m_isReviewMode;
    int m_approvalOrder;
    QPointer<BOX_INTERFACE_PROVIDER> m_store;

    double m_fontSize = 12;
    bool m_notCheckBox = true;
    bool m_isGroup = false;
    QDateTime m_calendarDay;
    QList<Json> m_listEntries;
    VopaTextHolder* m_signatureSvg = nullptr;
    VopaBytesHolder* m_signatureImage = nullptr;
    VopaBytesHolder* m_signatureFitImage = nullptr;

    QWidget* m_field = nullptr;
    bool m_fieldMultiline = false;
    BoxEditValue m_lastEdit;
    bool m_applyingEdit = false;
    QComboBox* m_list = nullptr;
    QList<BoxInputItem_static*> m_children;
    QString m_shownText;
    bool m_showCalendarRow = false;
    bool m_hideContent = false;
    QImage m_signaturePicture;
    QString m_renderedSvg;
    bool m_parsing = false;
    quint64 m_renderGeneration = 0;
};
