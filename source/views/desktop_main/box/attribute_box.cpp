/*
 * Builds the editing card for one form item and keeps its widgets in step with the item's record.
 * User actions in the widgets go to _AttributeBoxState, which decides what to write, and build()
 * brings the record's values back into the widgets. The header stays for the life of the card,
 * while the part below it is a section made for the item's type and replaced only when
 * sectionKey() gives a different key. Each new section raises a generation number, and callbacks
 * made for an older section compare it and do nothing. The disposed flag silences handlers in the
 * same way while the card is being destroyed.
 */
#include "views/desktop_main/box/attribute_box.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_number_selector.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "views/desktop_main/box/box_inputtem_movable.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>

using Json = nlohmann::ordered_json;
using Users = _AttributeBoxState::Users;

namespace {

// Both are 0xAARRGGBB with full alpha, which matters because paintEvent() draws no border for a
// colour whose alpha is 0.
constexpr QRgb kSelected = 0xFFFF0000;
constexpr QRgb kFocused = 0xFF6EA9E6;
constexpr QRgb kGreyText = 0xFF9E9E9E;
constexpr int kBottomRowHeight = 34;

// The kit's round check box: a ring, filled with a check mark while on.
class RoundCheck : public QAbstractButton {
public:
    explicit RoundCheck(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        // A click on the check leaves the keyboard focus where it is, so a field being edited gets
        // no focus-out from it.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The 20-pixel square shrinks to a 16-pixel circle from 2 to 18, centred on (10, 10). The
        // check mark below is placed relative to that centre and runs (6, 10), (9, 13), (14, 7).
        const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
        // The disabled grey shows only in the checked state, since the unchecked ring is grey
        // either way.
        const QColor on = isEnabled() ? vopaArgb(VopaPalette::brand) : vopaArgb(VopaPalette::neutralGrey);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(on);
            p.drawEllipse(r);
            p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = r.center();
            p.drawPolyline(QList<QPointF>{c + QPointF(-4, 0), c + QPointF(-1, 3), c + QPointF(4, -3)});
        } else {
            p.setPen(QPen(vopaArgb(VopaPalette::neutralGrey), 1.6));
            p.setBrush(Qt::white);
            p.drawEllipse(r);
        }
    }
};

// The colour square of the header; a double click asks for a new colour.
class Swatch : public QWidget {
public:
    Swatch(std::function<void()> onDoubleClick, QWidget* parent)
        : QWidget(parent), m_onDoubleClick(std::move(onDoubleClick)) {
        setFixedSize(22, 22);
    }
    // A plain field without a setter: whoever changes it must call update() as well, as build()
    // does.
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), color);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && m_onDoubleClick)
            m_onDoubleClick();
    }

private:
    std::function<void()> m_onDoubleClick;
};

// The name box of an approver or reference row: a tap opens the picker, a secondary click clears it.
class UserNameBox : public QWidget {
public:
    UserNameBox(std::function<void()> onTap, std::function<void()> onSecondary, QWidget* parent)
        : QWidget(parent), m_onTap(std::move(onTap)), m_onSecondary(std::move(onSecondary)) {
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(26);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xF2, 0xF3, 0xF5));
        p.drawRoundedRect(QRectF(rect()), 5, 5);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the box does nothing, so a press can be withdrawn by dragging away
        // before letting go.
        if (!rect().contains(event->position().toPoint()))
            return;
        if (event->button() == Qt::LeftButton && m_onTap)
            m_onTap();
        else if (event->button() == Qt::RightButton && m_onSecondary)
            m_onSecondary();
    }

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onSecondary;
};

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(vopaFont(9));
    label->setStyleSheet(QStringLiteral("color:#555555;"));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* rowNumber(int row, QWidget* parent) {
    // Rows are counted from 0 in the code and from 1 on screen, so row 0 reads "1".
    auto* label = new QLabel(QString::number(row + 1), parent);
    label->setFixedWidth(16);
    label->setFont(vopaFont(11));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("color:#555555;"));
    return label;
}

QComboBox* chooser(const QStringList& words, int width, QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->addItems(words);
    box->setFixedWidth(width);
    box->setFont(vopaFont(11));
    // Strong focus means Tab and click but not the wheel, so scrolling over the chooser does not
    // pull the focus out of another field.
    box->setFocusPolicy(Qt::StrongFocus);
    return box;
}

// Shows a value even if the chooser does not offer it. "approval_forward" is not in typeList, for
// example, so findText gives -1, the word becomes the placeholder, and index -1 makes the combo
// box display that placeholder.
void setComboValue(QComboBox* box, const QString& value) {
    const int at = box->findText(value);
    if (at < 0)
        box->setPlaceholderText(value);
    // This does not emit activated, the signal the choosers are connected to, so bringing a
    // chooser in line with the record is not taken for a user's choice.
    box->setCurrentIndex(at);
}

} // namespace

// The record must not be null, as build() reads it before the constructor ends. The state takes
// the store by reference, so box has to point to one once the providers are resolved.
AttributeBox::AttributeBox(MovableBoxDataPtr data, QWidget* parent, BOX_INTERFACE_PROVIDER* store) : QWidget(parent) {
    setObjectName(QStringLiteral("AttributeBox"));
    // Makes Qt deliver the HoverMove events that event() waits for, without mouse tracking being
    // switched on.
    setAttribute(Qt::WA_Hover);
    QPointer<BOX_INTERFACE_PROVIDER> box(store);
    QPointer<KEY_INTERFACE_PROVIDER> keys;
    resolveBoxProviders(parent, box, keys);
    m_state = new _AttributeBoxState(std::move(data), *box, this);
    // The state has no access to the widgets. When the card must follow a change of the record, it
    // emits this signal and build() does the rest.
    connect(m_state, &_AttributeBoxState::rebuildRequested, this, [this] {
        if (!m_disposed)
            build();
    });

    auto* outer = new QVBoxLayout(this);
    // Room for the 2-px border.
    outer->setContentsMargins(2, 2, 2, 2);
    m_content = new QWidget(this);
    outer->addWidget(m_content);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(4);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    QPointer<_AttributeBoxState> state(m_state);
    auto* swatch = new Swatch(
        [state] {
            if (state)
                state->colorDoubleClicked();
        },
        m_content);
    swatch->setObjectName(QStringLiteral("attributeSwatch"));
    m_swatch = swatch;
    header->addWidget(m_swatch);
    m_name = new QLineEdit(m_content);
    m_name->setObjectName(QStringLiteral("attributeName"));
    m_name->setPlaceholderText(getLocalizedLabel(QStringLiteral("title")));
    m_name->setFont(vopaFont(13));
    m_name->setFrame(false);
    // The focus-out that ends a name edit arrives through eventFilter(), not through a signal.
    m_name->installEventFilter(this);
    // textEdited fires for typing but not for setText, so the setText inside build() cannot lead
    // back here. The build() call lets the grey or black name style follow the text at each
    // keystroke.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_disposed)
            return;
        m_state->nameEdited(text);
        build();
    });
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (!m_disposed)
            m_state->nameSubmitted(m_name->text());
    });
    header->addWidget(m_name, 1);
    m_type = chooser(m_state->typeList, 92, m_content);
    m_type->setObjectName(QStringLiteral("attributeType"));
    connect(m_type, &QComboBox::activated, this, [this](int at) {
        if (m_disposed || at < 0 || at >= m_state->typeList.size())
            return;
        // typeChosen returns a task, and the slot does not await it; anything that follows from
        // the choice reaches the card later.
        vopaSignalDetach(m_state->typeChosen(m_state->typeList[at]), "attribute type", zorvDebugPrint);
    });
    header->addWidget(m_type);
    column->addLayout(header);
    column->addWidget(VopaDivider::divider_h1grey_forever(m_content));
    // The section has a layout of its own, so buildSection() can put in a new one without touching
    // the header or the divider.
    m_sectionSlot = new QVBoxLayout;
    m_sectionSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_sectionSlot);
    build();
}

AttributeBox::~AttributeBox() {
    // The fields go while the card is whole: a focused field's last focus-out meets no handler.
    m_disposed = true;
    // Filters are taken off every descendant, which avoids tracking who has one; removing a filter
    // that was not installed has no effect.
    for (QWidget* w : findChildren<QWidget*>())
        w->removeEventFilter(this);
    // Left to the QWidget destructor, the fields would be deleted after the AttributeBox part of
    // the object had gone. Here m_state, a child of the card, still exists as well.
    delete m_content;
    m_content = nullptr;
}

void AttributeBox::setData(MovableBoxDataPtr data) {
    // A null record is refused, because data() is dereferenced without a check throughout the
    // card.
    if (!data || m_disposed)
        return;
    m_state->data = std::move(data);
    build();
}

QColor AttributeBox::borderColor() const {
    const MovableBoxData& d = *data();
    // Selection outranks focus: a record with both flags set gets the red border. With neither
    // flag the result is transparent, which paintEvent() takes as no border.
    if (d.isselected)
        return vopaArgb(kSelected);
    if (d.focus)
        return vopaArgb(kFocused);
    return Qt::transparent;
}

QWidget* AttributeBox::row(const QString& name) const {
    // The search starts at the current section, so rows of a retired section that still awaits
    // deletion are not found.
    return m_section ? m_section->findChild<QWidget*>(name) : nullptr;
}

// ---- building

QString AttributeBox::sectionKey() const {
    // The key holds what the section's widgets are built from and syncSection() cannot change
    // later. A list of three entries gives "list|3", while zero and one entry both give "list|1":
    // either way there is a single row with just an add button. Entry texts stay out, because
    // syncSection() updates them in place.
    const MovableBoxData& d = *data();
    // Rows, not entries: the first keystroke into the empty row of a list makes its entry, and the row
    // being typed in stays.
    QString key = d.type + QLatin1Char('|') + QString::number(std::max(1, m_state->entryCount()));
    // User rows get their name, colour and cancel button once, when they are built, so the user
    // codes belong in the key. Approvers A and B add "|A,B,", and replacing B with C changes the
    // key and forces new rows.
    if (d.type == QLatin1String("approval")) {
        for (Users which : {Users::approvers, Users::references}) {
            key += QLatin1Char('|');
            for (int i = 0; i < std::max(1, m_state->userCount(which)); ++i)
                key += m_state->rowUserCode(which, i) + QLatin1Char(',');
        }
    }
    return key;
}

void AttributeBox::build() {
    if (m_disposed)
        return;
    const MovableBoxData& d = *data();
    // Setting the text moves the cursor to the end, so it is done only when the text differs.
    // Otherwise each keystroke in the middle of a name would throw the cursor out of place.
    if (m_name->text() != d.name)
        m_name->setText(d.name);
    // A name equal to the localized default title is drawn grey, so it looks like a placeholder
    // although it is real text.
    const bool placeholderName = d.name == getLocalizedLabel(QStringLiteral("title"));
    m_name->setStyleSheet(placeholderName ? QStringLiteral("QLineEdit{color:#9E9E9E;background:transparent;}")
                                          : QStringLiteral("QLineEdit{color:black;background:transparent;}"));
    setComboValue(m_type, d.type);
    static_cast<Swatch*>(m_swatch)->color = d.color;
    m_swatch->update();
    // Must come before syncSection(), which copies the record's format code into the editor and
    // would otherwise show the code from before this step.
    m_state->composeInto();
    const QString key = sectionKey();
    // While the key stays the same, the existing widgets are kept, and with them the focus, the
    // cursor and the field being typed in.
    if (!m_section || key != m_sectionKey) {
        m_sectionKey = key;
        buildSection();
    }
    syncSection();
    update();
}

void AttributeBox::buildSection() {
    if (m_section) {
        // Retired: its fields stop reporting before they go with the next turn of the event loop (a
        // button of the old section may be the one whose click is being handled).
        for (QWidget* w : m_section->findChildren<QWidget*>())
            w->removeEventFilter(this);
        // A hidden widget takes no room in the layout, so the old section does not show beside the
        // new one until it is deleted.
        m_section->hide();
        // Without its name, the retired section cannot be found by a search for "attributeSection"
        // in place of the new one.
        m_section->setObjectName(QString());
        m_section->deleteLater();
    }
    // From here on alive() is false for every callback that captured the old number, which covers
    // the time until the old section is deleted.
    ++m_generation;
    // Not every type has all of these controls. Null means absent, and syncSection() and
    // eventFilter() rely on it, so a pointer left over from the old section would lead them to a
    // retired widget.
    m_limit = nullptr;
    m_formatCode = nullptr;
    m_align = nullptr;
    m_fontScale = nullptr;
    m_necessity = nullptr;
    m_alter = nullptr;
    m_entryControllers.clear();

    m_section = new QWidget(m_content);
    m_section->setObjectName(QStringLiteral("attributeSection"));
    auto* column = new QVBoxLayout(m_section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    const QString& type = data()->type;
    if (type == QLatin1String("approval")) {
        column->addWidget(userRows(Users::approvers, m_section));
        column->addSpacing(4);
        column->addWidget(VopaDivider::divider_h1grey_forever(m_section));
        column->addWidget(userRows(Users::references, m_section));
    } else if (type == QLatin1String("list") || type == QLatin1String("radio") || type == QLatin1String("format")) {
        column->addWidget(entryRows(m_section));
        if (type == QLatin1String("format")) {
            m_formatCode = new QPlainTextEdit(m_section);
            m_formatCode->setObjectName(QStringLiteral("attributeFormatCode"));
            m_formatCode->setPlaceholderText(QStringLiteral("format"));
            m_formatCode->setFont(vopaFont(12));
            m_formatCode->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
            m_formatCode->installEventFilter(this);
            fitFormatCode();
            const quint64 gen = m_generation;
            // Unlike textEdited on a line edit, textChanged also fires when the program sets the
            // text. The height is therefore fitted on each change, but the text is reported only
            // when it was typed: not while "syncing" is set, nor while the field is read-only.
            connect(m_formatCode, &QPlainTextEdit::textChanged, m_section, [this, gen] {
                if (alive(gen))
                    fitFormatCode();
                if (!alive(gen) || !m_formatCode || m_formatCode->isReadOnly() ||
                    m_formatCode->property("syncing").toBool())
                    return;
                m_state->formatCodeEdited(m_formatCode->toPlainText());
            });
            column->addWidget(m_formatCode);
        }
    }
    column->addWidget(bottomRow(m_section));
    m_sectionSlot->addWidget(m_section);
}

QWidget* AttributeBox::captioned(const QString& text, QWidget* control, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    row->addWidget(caption(text, box));
    control->setParent(box);
    row->addWidget(control);
    return box;
}

// The new check is returned through the reference, so the caller can name and connect it, while
// the return value is the captioned box that goes into the layout.
QWidget* AttributeBox::checkWithCaption(QAbstractButton*& check, const QString& text, QWidget* parent) {
    check = new RoundCheck(parent);
    QWidget* box = captioned(text, check, parent);
    return box;
}

QWidget* AttributeBox::bottomRow(QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("attributeBottomRow"));
    bar->setFixedHeight(kBottomRowHeight);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QString& type = data()->type;
    // Types fall into three groups. Those named here get alignment and font size, the bare ones
    // get neither, and whatever is left also gets the input limit. "text" is in neither list and
    // so has all three, as does a type the code does not name.
    const bool withAlign = type == QLatin1String("format") || type == QLatin1String("list") ||
                           type == QLatin1String("number") || type == QLatin1String("date") ||
                           type == QLatin1String("phone");
    const bool bare = type == QLatin1String("approval") || type == QLatin1String("radio") ||
                      type == QLatin1String("signature") || type == QLatin1String("checkbox") ||
                      type == QLatin1String("image");
    const bool withLimit = !withAlign && !bare;
    const bool withAlter = type == QLatin1String("format") || type == QLatin1String("radio");
    const bool inert = type == QLatin1String("approval_forward");
    const quint64 gen = m_generation;

    if (withAlign || withLimit) {
        m_align = chooser(m_state->alignList, 104, bar);
        m_align->setObjectName(QStringLiteral("attributeAlign"));
        // With bar as the context object the connection ends when the bar is deleted; the
        // generation check covers the time before that.
        connect(m_align, &QComboBox::activated, bar, [this, gen](int at) {
            if (alive(gen) && at >= 0 && at < m_state->alignList.size())
                m_state->alignChosen(m_state->alignList[at]);
        });
        row->addWidget(m_align);
        m_fontScale = new NumberSelector(
            [this, gen](double value) {
                if (alive(gen))
                    m_state->fontScaleChanged(value);
            },
            data()->fontscale, bar);
        m_fontScale->setObjectName(QStringLiteral("attributeFontScale"));
        m_fontScale->setFixedWidth(66);
        m_fontScale->installEventFilter(this);
        // An event filter sees only events sent to the object it is installed on. Presses and
        // focus changes go to the selector's inner widgets, so each of those needs the filter too.
        for (QWidget* w : m_fontScale->findChildren<QWidget*>())
            w->installEventFilter(this);
        row->addWidget(captioned(QStringLiteral("폰트\n크기"), m_fontScale, bar));
    } else {
        row->addStretch(1);
    }
    if (withLimit) {
        m_limit = new QLineEdit(bar);
        m_limit->setObjectName(QStringLiteral("attributeLimit"));
        m_limit->setFixedWidth(36);
        m_limit->setFont(vopaFont(12));
        m_limit->setAlignment(Qt::AlignCenter);
        m_limit->setStyleSheet(QStringLiteral("QLineEdit{background:#EBEBEB;border:none;border-radius:5px;}"));
        m_limit->installEventFilter(this);
        connect(m_limit, &QLineEdit::textEdited, bar, [this, gen](const QString& text) {
            if (!alive(gen))
                return;
            const QString kept = _AttributeBoxState::limitFilter(text);
            if (kept != text) {
                // If the filter cuts "12a" to "12", the cursor goes from 3 to 2, the new end. A
                // cursor within the kept text stays where it was, although setText alone would
                // move it to the end. setText does not emit textEdited, so this slot is not
                // entered again.
                const int cursor = std::min<int>(m_limit->cursorPosition(), int(kept.size()));
                m_limit->setText(kept);
                m_limit->setCursorPosition(cursor);
            }
            m_state->limitEdited(kept);
        });
        connect(m_limit, &QLineEdit::returnPressed, bar, [this, gen] {
            if (alive(gen))
                vopaSignalDetach(m_state->limitEditingComplete(), "attribute limit", zorvDebugPrint);
        });
        row->addWidget(captioned(QStringLiteral("입력\n제한"), m_limit, bar));
    }
    // Pushes the checks to the right edge. Bare types got their stretch in the else branch above,
    // so the checks sit in the same place for all types.
    if (withAlign || withLimit)
        row->addStretch(1);
    // One flag, isalterflag, serves two types: for "radio" the caption offers multiple selection,
    // for "format" automatic completion, which also makes the format code read-only in
    // syncSection().
    if (withAlter) {
        row->addWidget(checkWithCaption(m_alter, type == QLatin1String("radio") ? QStringLiteral("중복\n선택")
                                                                                : QStringLiteral("자동\n완성"),
                                        bar));
        m_alter->setObjectName(QStringLiteral("attributeAlter"));
        // clicked comes from the user's click, while setChecked in syncSection() does not emit it,
        // so syncing writes nothing back.
        connect(m_alter, &QAbstractButton::clicked, bar, [this, gen](bool checked) {
            if (alive(gen))
                m_state->alterFlagChanged(checked);
        });
    }
    row->addWidget(checkWithCaption(m_necessity, QStringLiteral("필수\n입력"), bar));
    m_necessity->setObjectName(QStringLiteral("attributeNecessity"));
    connect(m_necessity, &QAbstractButton::clicked, bar, [this, gen](bool checked) {
        if (alive(gen))
            m_state->necessityChanged(checked);
    });
    if (inert) {
        m_necessity->setEnabled(false);
        if (m_alter)
            m_alter->setEnabled(false);
    }
    return bar;
}

QAbstractButton* AttributeBox::roundButton(bool add, const QString& name, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setProperty("adds", add);
    b->setFixedSize(22, 22);
    b->setFocusPolicy(Qt::NoFocus);
    b->setCursor(Qt::PointingHandCursor);
    b->setAccessibleName(add ? QStringLiteral("add") : QStringLiteral("remove"));
    const QColor fill = add ? vopaArgb(VopaPalette::brand) : QColor(0xE5, 0x73, 0x73);
    b->setIcon(QIcon(vopaTintedSvg(add ? QStringLiteral(":/icons/plus.svg") : QStringLiteral(":/icons/minus.svg"),
                                   Qt::white, QSize(12, 12), 2.0)));
    b->setIconSize(QSize(12, 12));
    // The radius of 11 is half the fixed size of 22, which makes the button a circle; a change of
    // size needs both numbers.
    b->setStyleSheet(QStringLiteral("QToolButton{background:%1;border:none;border-radius:11px;}").arg(fill.name()));
    return b;
}

QWidget* AttributeBox::entryRows(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(3);
    const int n = m_state->entryCount();
    // An empty list still shows one row to type into. The real count n is passed on, so the row
    // knows whether an entry stands behind it.
    for (int i = 0; i < std::max(1, n); ++i)
        column->addWidget(entryRow(i, n, box));
    return box;
}

QWidget* AttributeBox::entryRow(int i, int n, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("entryRow%1").arg(i));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(rowNumber(i, line));
    auto* field = new QLineEdit(line);
    field->setObjectName(QStringLiteral("entryField"));
    field->setPlaceholderText(_AttributeBoxState::entryHint(data()->type, i));
    field->setFont(vopaFont(12));
    field->setStyleSheet(QStringLiteral("QLineEdit{background:#F2F3F5;border:none;border-radius:5px;padding:2px 4px;}"));
    field->installEventFilter(this);
    const quint64 gen = m_generation;
    connect(field, &QLineEdit::textEdited, line, [this, gen, i](const QString& text) {
        if (alive(gen))
            m_state->entryEdited(i, text);
    });
    // Return reports twice, first the end of editing and then the submission. The first call may
    // have the section rebuilt, so the text is read beforehand and the generation is checked again
    // before the second.
    connect(field, &QLineEdit::returnPressed, line, [this, gen, i, field] {
        if (!alive(gen))
            return;
        const QString text = field->text();
        m_state->entryEditingComplete(i, text);
        if (alive(gen))
            m_state->entrySubmitted(i, text);
    });
    // The position in this list is the row number; syncSection() pairs field i with entry i, so
    // rows must be appended in order.
    m_entryControllers.append(field);
    row->addWidget(field, 1);
    // With three entries, rows 0 and 1 have only a remove button, while row 2 has this remove
    // button and an add button after it. A single row has just the add button, so it cannot be
    // removed from here.
    if (_AttributeBoxState::showsLastRowRemove(i, n)) {
        QAbstractButton* first = roundButton(false, QStringLiteral("firstButton"), line);
        connect(first, &QAbstractButton::clicked, line, [this, gen, i] {
            if (alive(gen))
                m_state->entryFirstButton(i);
        });
        row->addWidget(first);
    }
    QAbstractButton* second = roundButton(_AttributeBoxState::secondButtonAdds(i, n), QStringLiteral("secondButton"), line);
    connect(second, &QAbstractButton::clicked, line, [this, gen, i] {
        if (alive(gen))
            m_state->entrySecondButton(i);
    });
    row->addWidget(second);
    return line;
}

QWidget* AttributeBox::userRows(Users which, QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(which == Users::approvers ? QStringLiteral("approverRows") : QStringLiteral("referenceRows"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(3);
    const int n = m_state->userCount(which);
    for (int i = 0; i < std::max(1, n); ++i)
        column->addWidget(userRow(which, i, n, box));
    return box;
}

QWidget* AttributeBox::userRow(Users which, int i, int n, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName((which == Users::approvers ? QStringLiteral("approverRow%1") : QStringLiteral("referenceRow%1")).arg(i));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(rowNumber(i, line));
    const quint64 gen = m_generation;
    // The two callbacks are the left and the right click. They hold the row number, which is valid
    // only for this section, hence the generation check in both.
    auto* name = new UserNameBox(
        [this, gen, which, i] {
            if (alive(gen))
                vopaSignalDetach(m_state->openUserPicker(which, i), "attribute user picker", zorvDebugPrint);
        },
        [this, gen, which, i] {
            if (alive(gen))
                m_state->clearUserRow(which, i);
        },
        line);
    name->setObjectName(QStringLiteral("userNameBox"));
    auto* inside = new QHBoxLayout(name);
    inside->setContentsMargins(6, 0, 4, 0);
    inside->setSpacing(2);
    // An empty code means a row without a user: its text is a grey placeholder and there is no
    // cancel button, as there is nothing to clear.
    const bool named = !m_state->rowUserCode(which, i).isEmpty();
    auto* text = new QLabel(m_state->rowText(which, i), name);
    text->setObjectName(QStringLiteral("userName"));
    text->setFont(vopaFont(12));
    text->setStyleSheet(named ? QStringLiteral("color:black;") : QStringLiteral("color:#9E9E9E;"));
    // The label covers most of the name box and would otherwise be the target of the clicks; this
    // lets them through to the box, which opens the picker or clears the row.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    inside->addWidget(text, 1);
    if (named) {
        auto* cancel = new QToolButton(name);
        cancel->setObjectName(QStringLiteral("userCancel"));
        cancel->setFixedSize(16, 16);
        cancel->setFocusPolicy(Qt::NoFocus);
        cancel->setAutoRaise(true);
        // Drawn in its own two colours: tinted, the cross would vanish into the disc.
        cancel->setIcon(QIcon(QStringLiteral(":/icons/cancel.svg")));
        cancel->setIconSize(QSize(14, 14));
        connect(cancel, &QAbstractButton::clicked, line, [this, gen, which, i] {
            if (alive(gen))
                m_state->clearUserRow(which, i);
        });
        inside->addWidget(cancel);
    }
    row->addWidget(name, 1);
    if (_AttributeBoxState::showsLastRowRemove(i, n)) {
        QAbstractButton* first = roundButton(false, QStringLiteral("firstButton"), line);
        connect(first, &QAbstractButton::clicked, line, [this, gen, which, i] {
            if (alive(gen))
                m_state->userFirstButton(which, i);
        });
        row->addWidget(first);
    }
    QAbstractButton* second = roundButton(_AttributeBoxState::secondButtonAdds(i, n), QStringLiteral("secondButton"), line);
    connect(second, &QAbstractButton::clicked, line, [this, gen, which, i] {
        if (alive(gen))
            m_state->userSecondButton(which, i);
    });
    row->addWidget(second);
    return line;
}

// Copies the record into whichever controls the section has. Texts are written only where they
// differ, so a field being typed in keeps its cursor.
void AttributeBox::syncSection() {
    const MovableBoxData& d = *data();
    if (m_align)
        setComboValue(m_align, d.align);
    // The values are compared as the selector would print them, so a difference too small to show
    // does not reset it.
    if (m_fontScale && NumberSelectorValue::format(m_fontScale->value()) != NumberSelectorValue::format(d.fontscale))
        m_fontScale->setValue(d.fontscale);
    if (m_necessity)
        m_necessity->setChecked(d.bnecessity);
    if (m_alter)
        m_alter->setChecked(d.isalterflag);
    // A negative limit is not written into the field, which keeps the text it has.
    if (m_limit && d.limitcount >= 0 && m_limit->text() != QString::number(d.limitcount))
        m_limit->setText(QString::number(d.limitcount));
    if (m_formatCode) {
        // With automatic completion on, the code is composed from the entries, so the field only
        // displays it.
        m_formatCode->setReadOnly(d.isalterflag);
        m_formatCode->setStyleSheet(d.isalterflag ? QStringLiteral("QPlainTextEdit{color:#9E9E9E;background:#F7F7F7;border:1px solid #E0E0E0;}")
                                                  : QStringLiteral("QPlainTextEdit{color:black;background:white;border:1px solid #E0E0E0;}"));
        if (m_formatCode->toPlainText() != d.formatcode) {
            // Tells the textChanged handler that this text comes from the record, so it adjusts
            // the height but does not report an edit.
            m_formatCode->setProperty("syncing", true);
            m_formatCode->setPlainText(d.formatcode);
            m_formatCode->setProperty("syncing", false);
        }
    }
    // The entry fields in step with the entries: the counts match, as the section was built for them.
    const BoxJsonListPtr list = m_state->entries();
    for (qsizetype i = 0; i < m_entryControllers.size(); ++i) {
        QString name;
        // The single row of an empty list has no entry behind it; its name stays empty and the
        // field shows its hint.
        if (list && list->is_array() && size_t(i) < list->size())
            name = _AttributeBoxState::entryName((*list)[size_t(i)]);
        if (m_entryControllers[i]->text() != name)
            m_entryControllers[i]->setText(name);
    }
}

void AttributeBox::fitFormatCode() {
    if (!m_formatCode)
        return;
    // One to five lines high, as many as the code takes; beyond that it scrolls.
    const double lines = m_formatCode->document()->documentLayout()->documentSize().height();
    const int shown = std::clamp(int(std::ceil(lines)), 1, 5);
    const int spacing = QFontMetrics(m_formatCode->font()).lineSpacing();
    // With three lines, a line spacing of 16 and a document margin of 4, the height is 3 * 16 + 2
    // * 4 + 4 = 60 pixels. Seven lines are clamped to five and come to 92.
    m_formatCode->setFixedHeight(shown * spacing + 2 * int(m_formatCode->document()->documentMargin()) + 4);
}

// ---- pointer and focus

void AttributeBox::hoverMoved() {
    // Called for each pointer move, but it reports only while the record lacks the focus flag, so
    // moves over a card that already has it cost nothing.
    if (!m_disposed && !data()->focus)
        m_state->onHover();
}

void AttributeBox::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    hoverMoved();
}

void AttributeBox::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_disposed && data()->focus)
        m_state->offHover();
}

bool AttributeBox::event(QEvent* event) {
    // Moves count as well as entering, so a record that lost its focus flag while the pointer
    // rested on the card is reported again without the pointer leaving first.
    if (event->type() == QEvent::HoverMove)
        hoverMoved();
    return QWidget::event(event);
}

bool AttributeBox::eventFilter(QObject* watched, QEvent* event) {
    if (m_disposed)
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // A press on the selector or a part of it counts as a focus change, even where the part
    // pressed takes no keyboard focus. Returning false lets the selector handle the press as
    // usual.
    if (type == QEvent::MouseButtonPress && m_fontScale &&
        (watched == m_fontScale || m_fontScale->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        m_state->fieldFocusChanged();
        return false;
    }
    if (type == QEvent::KeyPress && watched == m_formatCode) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Return alone adds a line to the code, so submitting needs Ctrl; Key_Enter is the
        // keypad's key. Returning true keeps the event from the editor.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & Qt::ControlModifier)) {
            m_state->formatCodeSubmitted(m_formatCode->toPlainText());
            return true;
        }
    }
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return QWidget::eventFilter(watched, event);
    // Runs for both gain and loss of focus, and before the handling of the particular field below.
    m_state->fieldFocusChanged();
    if (type == QEvent::FocusOut) {
        if (watched == m_name) {
            m_state->nameFocusLost(m_name->text());
        } else if (watched == m_limit) {
            // The state decides whether the field is to be emptied. clear() does not emit
            // textEdited, so the emptying is not reported as a new limit.
            if (m_state->limitFocusLost(m_limit->text()))
                m_limit->clear();
        } else if (watched == m_formatCode && !m_formatCode->isReadOnly()) {
            m_state->formatCodeFocusLost(m_formatCode->toPlainText());
        }
    }
    // The focus event is passed on, since the field needs it itself, for instance to show or hide
    // its cursor.
    return QWidget::eventFilter(watched, event);
}

void AttributeBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor border = borderColor();
    if (border.alpha() == 0)
        return;
    p.setPen(QPen(border, 2));
    p.setBrush(Qt::NoBrush);
    // A 2-pixel pen is centred on its path, so with an inset of 1 the border covers pixels 0 to 2.
    // That is exactly the margin the outer layout leaves free; a wider pen needs a wider margin.
    p.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
}
