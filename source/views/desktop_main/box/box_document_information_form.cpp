/*
 * Shows and edits the store's current document in a panel that folds down to its header. The state
 * object listens to the box store, works out the owner's name and the date texts in refresh(), and
 * emits changed(), on which the panel runs sync() to bring its widgets in line. Typing goes the
 * other way, from the fields through onTitleEdited() and onDescriptionEdited() straight into the
 * document. m_shownTitle and m_shownDescription remember the document text last seen, which lets
 * sync() tell a new text from the user's own typing. fitDescription() and fitRendered() set the
 * heights of the two description views.
 */
#include "views/desktop_main/box/box_document_information_form.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "library_widgets/vopaMarkDown.h"
#include "vopa_provider_tree.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int kCaptionWidth = 50;

QLabel* caption(const QString& key, QWidget* parent) {
    auto* l = new QLabel(getLocalizedLabel(key), parent);
    // 50 wide; a longer caption of another language takes what it needs rather than being cut.
    l->setMinimumWidth(kCaptionWidth);
    l->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    l->setFont(vopaFont(12, 600));
    return l;
}

QLabel* valueField(const QString& name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setFont(vopaFont(13));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

// ---- the state

BoxDocumentInformationFormState::BoxDocumentInformationFormState(BOX_INTERFACE_PROVIDER& store,
                                                                 VOPA_INTERFACE_PROVIDER& central, QObject* parent)
    : QObject(parent), BOX_INTERFACE(&store), VOPA_INTERFACE(&central) {}

BoxDocumentInformationFormState::~BoxDocumentInformationFormState() { dispose(); }

// Call it once: a second call would add another connection and overwrite the handle that dispose()
// needs for the first. The first refresh is silent, as its caller reads the values itself.
void BoxDocumentInformationFormState::initState() {
    isExpanded = false;
    m_listener = connect(BOX_INTERFACE, &BOX_INTERFACE_PROVIDER::changed, this, [this] { refresh(true); });
    refresh(false);
}

// Runs from the panel's destructor and again from this object's own; the flag makes the second
// call do nothing.
void BoxDocumentInformationFormState::dispose() {
    if (m_disposed)
        return;
    m_disposed = true;
    disconnect(m_listener);
}

void BoxDocumentInformationFormState::refresh(bool redraw) {
    // The reference below needs a document, so a store without one is asked to set one up first.
    // refresh() can therefore change the store, not just read it.
    if (!BOX_INTERFACE->boxDocument)
        BOX_INTERFACE->resetDocument();
    const BoxMain& doc = *BOX_INTERFACE->boxDocument;
    documentAuthor = VOPA_INTERFACE->PickUserFromPool(doc.groupcode, doc.usercode);
    // An owner who is not in the user pool leaves documentAuthor null; the name then falls back to
    // a localized label, and sync() shows no picture.
    authorName = documentAuthor ? getUserNameFromInfomation(*documentAuthor)
                                : getLocalizedLabel(QStringLiteral("unknown_user"));
    insertDateText = getLocalTimeFormatString(doc.insertdate.toUtcText());
    modifyDateText = getLocalTimeFormatString(doc.moditydate.toUtcText());
    if (redraw && !m_disposed)
        emit changed();
}

QString BoxDocumentInformationFormState::title() const {
    return BOX_INTERFACE->boxDocument ? BOX_INTERFACE->boxDocument->title : QString();
}

QString BoxDocumentInformationFormState::description() const {
    return BOX_INTERFACE->boxDocument ? BOX_INTERFACE->boxDocument->desc : QString();
}

bool BoxDocumentInformationFormState::descriptionIsMarkdown() const {
    return globalMarkdownPatternRegistry().isMarkdown(description());
}

// An absent text still turns the work-space flag off but leaves the title as it is; an empty
// string is a real edit and clears it.
void BoxDocumentInformationFormState::onTitleEdited(const std::optional<QString>& text) {
    BOX_INTERFACE->setWorkSpaceOn(false);
    if (text && BOX_INTERFACE->boxDocument)
        BOX_INTERFACE->boxDocument->title = *text;
}

void BoxDocumentInformationFormState::onDescriptionEdited(const std::optional<QString>& text) {
    BOX_INTERFACE->setWorkSpaceOn(false);
    if (text && BOX_INTERFACE->boxDocument)
        BOX_INTERFACE->boxDocument->desc = *text;
}

// ---- the panel

BoxDocumentInformationForm::BoxDocumentInformationForm(QSizeF constraints, Options options, QWidget* parent,
                                                       BOX_INTERFACE_PROVIDER* store, VOPA_INTERFACE_PROVIDER* central)
    : QWidget(parent), m_constraints(constraints), m_options(std::move(options)) {
    setObjectName(QStringLiteral("boxDocumentInformationForm"));
    if (!store || !central) {
        const VopaProviderTree* tree = VopaProviderTree::of(parent);
        // The two stores fall back separately, so a caller may pass one and have the other looked
        // up.
        if (!store)
            store = tree ? &tree->box() : &BOX_INTERFACE_INSTANCE;
        if (!central)
            central = tree ? &tree->central() : &VOPA_INTERFACE_INSTANCE;
    }
    m_state = new BoxDocumentInformationFormState(*store, *central, this);
    // The order matters: the state must hold its texts before sync() reads them, and build() must
    // have made the widgets before changed() is connected, because sync() uses them without null
    // checks.
    m_state->initState();
    build();
    connect(m_state, &BoxDocumentInformationFormState::changed, this, &BoxDocumentInformationForm::sync);
    sync();
}

// The state is a child object and would outlive the panel's own members, which are destroyed
// before the QObject base deletes its children. Disposing of it here ends the store's notices
// first.
BoxDocumentInformationForm::~BoxDocumentInformationForm() { m_state->dispose(); }

void BoxDocumentInformationForm::build() {
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, vopaArgb(0xFFFCFCFE));
    setPalette(pal);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    const QMargins pad = m_options.padding.value_or(QMargins(16, 2, 16, 2));

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("boxDocumentInformationHeader"));
    m_header->setCursor(Qt::PointingHandCursor);
    // With a given height the header takes 95 % of it, rounded: 40 gives 38. Without one it is 24
    // high and gets a bottom line.
    m_header->setFixedHeight(m_options.height ? int(std::lround(*m_options.height * 0.95)) : 24);
    if (!m_options.height)
        m_header->setStyleSheet(QStringLiteral("#boxDocumentInformationHeader{border-bottom:1px solid #E6E6E6;}"));
    m_header->installEventFilter(this);
    auto* hl = new QHBoxLayout(m_header);
    hl->setContentsMargins(pad.left(), 0, pad.right(), 0);
    hl->setSpacing(8);
    hl->addWidget(vopaSvgIconWidget(QStringLiteral(":/icons/cube_outline.svg"), Qt::black, QSize(18, 18),
                                    QStringLiteral("cube"), m_header));
    m_headerText = new QLabel(m_header);
    m_headerText->setObjectName(QStringLiteral("boxDocumentInformationLabel"));
    m_headerText->setFont(vopaFont(12, 600));
    // Ignored keeps a long label from widening the panel; the text is cut to the width it gets in
    // sync().
    m_headerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hl->addWidget(m_headerText, 1);
    m_arrow = new QLabel(m_header);
    m_arrow->setFixedSize(20, 20);
    hl->addWidget(m_arrow);
    root->addWidget(m_header);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("boxDocumentInformationBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_body = scroll;
    auto* form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    auto* rows = new QVBoxLayout(form);
    rows->setContentsMargins(0, 4, 0, 8);
    rows->setSpacing(0);
    // Builds a line of caption and value and moves the value widget into it. Lines are appended,
    // so the order of the calls is the order on screen.
    const auto row = [&](const QString& key, QWidget* value, QMargins margins) {
        auto* line = new QWidget(form);
        auto* l = new QHBoxLayout(line);
        l->setContentsMargins(margins);
        l->setSpacing(6);
        l->addWidget(caption(key, line));
        l->addWidget(value, 1);
        value->setParent(line);
        rows->addWidget(line);
        return l;
    };
    m_title = new QLineEdit(form);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setPlaceholderText(getLocalizedLabel(QStringLiteral("title_input")));
    m_title->setFrame(false);
    m_title->setFont(vopaFont(13));
    m_title->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;}"));
    // textEdited fires for typing but not for setText(), so sync() can fill the field without
    // writing back. Recording the title afterwards makes the next sync() find no difference and
    // leave the cursor alone.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& t) {
        m_state->onTitleEdited(t);
        m_shownTitle = m_state->title();
    });
    connect(m_title, &QLineEdit::returnPressed, this, [this] {
        m_state->onTitleEdited(m_title->text());
        m_shownTitle = m_state->title();
    });
    row(QStringLiteral("title"), m_title, pad);

    auto* owner = new QWidget(form);
    auto* ol = new QHBoxLayout(owner);
    ol->setContentsMargins(0, 0, 0, 0);
    ol->setSpacing(6);
    // A slot of fixed size that starts empty; sync() puts the owner's picture in and replaces it
    // when the owner changes.
    m_pictureSlot = new QWidget(owner);
    m_pictureSlot->setFixedSize(24, 24);
    new QHBoxLayout(m_pictureSlot);
    m_pictureSlot->layout()->setContentsMargins(0, 0, 0, 0);
    ol->addWidget(m_pictureSlot);
    m_author = valueField(QStringLiteral("boxDocumentAuthor"), owner);
    m_author->setAccessibleName(getLocalizedLabel(QStringLiteral("author")));
    ol->addWidget(m_author, 1);
    row(QStringLiteral("creator"), owner, QMargins(pad.left(), 0, pad.right(), 0));

    m_insert = valueField(QStringLiteral("boxDocumentInsertDate"), form);
    row(QStringLiteral("creation_date"), m_insert, pad);
    m_modify = valueField(QStringLiteral("boxDocumentModifyDate"), form);
    row(QStringLiteral("modification_date"), m_modify, pad);

    auto* descCaption = caption(QStringLiteral("description"), form);
    descCaption->setContentsMargins(pad.left(), pad.top() + 4, pad.right(), 2);
    descCaption->setMinimumHeight(QFontMetrics(descCaption->font()).height() + pad.top() + 8);
    rows->addWidget(descCaption);
    m_description = new QPlainTextEdit(form);
    m_description->setObjectName(QStringLiteral("description"));
    m_description->setFrameShape(QFrame::NoFrame);
    m_description->setFont(vopaFont(13));
    // Tab moves on to the next field instead of typing a tab into the description.
    m_description->setTabChangesFocus(true);
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] {
        // Only what the user typed: the panel filling the field is no edit.
        if (m_description->property("filling").toBool())
            return;
        m_state->onDescriptionEdited(m_description->toPlainText());
        m_shownDescription = m_state->description();
        fitDescription();
    });
    auto* descHolder = new QWidget(form);
    auto* dl = new QVBoxLayout(descHolder);
    dl->setContentsMargins(pad.left(), 0, pad.right(), pad.bottom());
    dl->addWidget(m_description);
    m_renderedArea = new QScrollArea(descHolder);
    m_renderedArea->setObjectName(QStringLiteral("boxDocumentRenderedDescriptionArea"));
    m_renderedArea->setFrameShape(QFrame::NoFrame);
    m_renderedArea->setWidgetResizable(true);
    m_rendered = new QTextEdit(m_renderedArea);
    m_rendered->setObjectName(QStringLiteral("boxDocumentRenderedDescription"));
    m_rendered->setReadOnly(true);
    m_rendered->setFrameShape(QFrame::NoFrame);
    // Selectable, never a link opened or a resource fetched: the text is someone else's.
    m_rendered->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // fitRendered() makes this view as tall as its text, so the scrolling is done by
    // m_renderedArea around it.
    m_rendered->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_renderedArea->setWidget(m_rendered);
    dl->addWidget(m_renderedArea);
    rows->addWidget(descHolder);
    rows->addStretch(1);
    scroll->setWidget(form);
    root->addWidget(scroll, 1);
    m_state->descriptionKey = m_rendered;
}

bool BoxDocumentInformationForm::eventFilter(QObject* watched, QEvent* event) {
    // The header has no click handler of its own, so the filter does the folding. Clicks on its
    // labels arrive too, as a plain QLabel passes mouse events on to its parent.
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_state->isExpanded);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BoxDocumentInformationForm::setExpanded(bool on) {
    m_state->isExpanded = on;
    sync();
    updateGeometry();
}

void BoxDocumentInformationForm::setFromView(bool on) {
    if (m_options.isFromView == on)
        return;
    m_options.isFromView = on;
    sync();
}

void BoxDocumentInformationForm::setLabel(const QString& label) {
    m_options.label = label;
    sync();
}

void BoxDocumentInformationForm::setConstraints(QSizeF constraints) {
    m_constraints = constraints;
    // The new host size calls for a fresh measurement; if the panel is not visible, fitRendered()
    // goes back to its provisional height.
    m_renderedLaidOut = false;
    fitRendered();
}

QSize BoxDocumentInformationForm::sizeHint() const {
    const int header = m_header->height();
    if (!m_state->isExpanded)
        return QSize(QWidget::sizeHint().width(), header);
    // Asks the form inside rather than the scroll area, whose own hint is bounded and would hide
    // how much room the rows want. The cast holds because build() stores a QScrollArea in m_body.
    const QWidget* form = static_cast<QScrollArea*>(m_body)->widget();
    return QSize(QWidget::sizeHint().width(), header + form->sizeHint().height());
}

// Copies state and options to the widgets, never back. It runs on each notice of the state and
// after option changes, also in the middle of typing, so texts, picture and rendered document are
// replaced only when they differ from what was last shown.
void BoxDocumentInformationForm::sync() {
    BoxDocumentInformationFormState& s = *m_state;
    const QString label =
        m_options.label.isEmpty() ? getLocalizedLabel(QStringLiteral("document_info")) : m_options.label;
    // Cut to the width the label has at this moment, with 40 as the floor; the tooltip carries the
    // full text.
    m_headerText->setText(QFontMetrics(m_headerText->font()).elidedText(label, Qt::ElideRight,
                                                                         std::max(40, m_headerText->width())));
    m_headerText->setToolTip(label);
    m_arrow->setPixmap(vopaTintedSvg(s.isExpanded ? QStringLiteral(":/icons/expand_less.svg")
                                                  : QStringLiteral(":/icons/expand_more.svg"),
                                     Qt::black, QSize(20, 20), devicePixelRatioF()));
    m_body->setVisible(s.isExpanded);
    // Folded, the panel may not grow past its header, so a host layout cannot stretch it into an
    // empty strip; unfolding lifts the limit.
    setMaximumHeight(s.isExpanded ? QWIDGETSIZE_MAX : m_header->height());

    const bool readOnly = m_options.isFromView;
    // The field keeps what is typed in it; only a new text of the document (another document, an undo)
    // fills it again. A notice in the middle of an edit still names the old text.
    if (s.title() != m_shownTitle) {
        m_title->setText(s.title());
        m_shownTitle = s.title();
    }
    m_title->setReadOnly(readOnly);

    // Group and user code together name the owner, for example G1 and U7 give G1_U7. The picture
    // widget is made again only when this key changes, not on each notice; without an owner the
    // key is empty and the picture goes.
    const QString code = s.documentAuthor ? s.documentAuthor->groupCode + QLatin1Char('_') + s.documentAuthor->userCode
                                          : QString();
    if (code != m_pictureFor) {
        delete m_picture;
        m_picture = s.documentAuthor ? getProfileWidget(*s.documentAuthor, 24, m_pictureSlot) : nullptr;
        if (m_picture)
            m_pictureSlot->layout()->addWidget(m_picture);
        m_pictureFor = code;
    }
    m_pictureSlot->setVisible(m_picture != nullptr);
    m_author->setText(s.authorName);
    m_insert->setText(s.insertDateText);
    m_modify->setText(s.modifyDateText);

    const QString description = s.description();
    // A form box renders Markdown even while the title can still be edited: isFormBox set and
    // isFromView unset gives readOnly false but rendered true. Plain text stays in the text field
    // in either mode.
    const bool rendered = (readOnly || m_options.isFormBox) && s.descriptionIsMarkdown();
    m_description->setVisible(!rendered);
    m_renderedArea->setVisible(rendered);
    if (rendered) {
        // Parsing is skipped while the text is the one already rendered, so notices about other
        // things cost nothing here.
        if (!s.descriptionBody || m_renderedText != description) {
            s.descriptionBody = vopaMarkdownDocument(description);
            s.descriptionBody->setDefaultFont(vopaFont(13));
            m_rendered->setDocument(s.descriptionBody.get());
            m_renderedText = description;
            m_renderedLaidOut = false;
        }
        fitRendered();
    } else {
        s.descriptionBody.reset();
        m_renderedText.clear();
        // The first test asks whether the document's text has changed since it was last shown, the
        // second whether the field already holds it. setPlainText() would reset the cursor and the
        // undo history, so it is kept for a real difference.
        if (description != m_shownDescription) {
            if (m_description->toPlainText() != description) {
                // setPlainText() emits textChanged before it returns. The property makes the
                // handler ignore that signal; otherwise filling the field would count as typing
                // and turn the work-space flag off.
                m_description->setProperty("filling", true);
                m_description->setPlainText(description);
                m_description->setProperty("filling", false);
            }
            m_shownDescription = description;
        }
        m_description->setReadOnly(readOnly);
        m_description->setPlaceholderText(
            getLocalizedLabel(readOnly ? QStringLiteral("no_content") : QStringLiteral("content_input")));
        QPalette dp = m_description->palette();
        dp.setColor(QPalette::Text, readOnly ? vopaArgb(0x99000000) : Qt::black);
        dp.setColor(QPalette::Base, m_options.isFormBox ? vopaArgb(0xFFF7F8FA) : vopaArgb(0xFFEFF1F4));
        m_description->setPalette(dp);
        // Needed after a fill, since the handler that normally fits the height returned early.
        fitDescription();
    }
    updateGeometry();
}

void BoxDocumentInformationForm::fitDescription() {
    // 3 to 10 lines, growing with the text.
    const QFontMetrics fm(m_description->font());
    // The layout of a QPlainTextEdit reports its document height in lines, not pixels. One line
    // gives 3, seven give 7 and twenty-five give 10, after which the field scrolls; with a line
    // spacing of 17, seven lines make 7 * 17 + 12 = 131.
    const int lines = std::clamp(int(m_description->document()->size().height()), 3, 10);
    m_description->setFixedHeight(lines * fm.lineSpacing() + 12);
}

void BoxDocumentInformationForm::fitRendered() {
    if (!m_rendered->document())
        return;
    const int width = std::max(100, m_renderedArea->viewport()->width());
    // The height of the text depends on its wrap width, so the width is set before the height is
    // read. A viewport of 300 wraps at 296; one narrower than 100 counts as 100.
    m_rendered->document()->setTextWidth(width - 4);
    const double textHeight = m_rendered->document()->size().height();
    // Before the first real layout the viewport width means little, so a hidden panel gets a
    // provisional 128. The flag stays false, and a later call that finds the panel visible does
    // the measuring.
    if (!m_renderedLaidOut && !isVisible()) {
        m_renderedArea->setFixedHeight(128);
        m_rendered->setMinimumHeight(int(std::ceil(textHeight)));
        return;
    }
    m_renderedLaidOut = true;
    // Taller than the host screen: a window of 40 % of its height to scroll in.
    const double hostHeight = m_constraints.height();
    // With a host of 800, a text of 1200 gets an area of 320, one of 600 gets the cap of 512, and
    // one of 300 gets 308, its own height plus 8. A host height of 0 or less leaves just the 512
    // cap.
    const int area = hostHeight > 0 && textHeight > hostHeight ? int(hostHeight * 0.4) : 512;
    m_renderedArea->setFixedHeight(std::max(1, std::min(area, int(std::ceil(textHeight)) + 8)));
    m_rendered->setMinimumHeight(int(std::ceil(textHeight)) + 4);
}
