/*
 * Fills a two-tab list of box documents and forms and opens the editing pages from it.
 * fillSections() restyles the create button and turns the store's boxes, the signed-in user and
 * the search text into two sections for the shown tab. Double taps arrive in open(), the button
 * and the context menu in createNewBox(); both set isEditViewOn and editBox and hand a page from
 * box_list_openers to openView(). The page's close callback goes through exitEditEnvironment(),
 * and viewClosed() resets those two fields.
 */
#include "views/desktop_main/box/layout_box_document_list_view.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_ui.h"
#include "views/desktop_main/box/box_list_openers.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>

// The tab order given here is what fillSections() and contextMenuItems() rely on: index 0 is
// documents, index 1 is forms.
LayoutBoxDocumentListView::LayoutBoxDocumentListView(BoxPageType type, QWidget* parent, BOX_INTERFACE_PROVIDER* store)
    : BoxListViewBase(type, QStringLiteral("boxlistview"),
                      {getLocalizedLabel(QStringLiteral("box_doc_tab")), getLocalizedLabel(QStringLiteral("box_form_tab"))},
                      store, parent) {
    setObjectName(QStringLiteral("LayoutBoxDocumentListView"));
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("boxMenuBar"));
    bar->setFixedHeight(60);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 0, 0, 0);
    m_create = new QToolButton(bar);
    m_create->setObjectName(QStringLiteral("boxCreateButton"));
    // The label table has no entry for it, so the key itself shows.
    m_create->setText(getLocalizedLabel(QStringLiteral("새로 만들기")));
    m_create->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_create->setFixedSize(60, 52);
    m_create->setIconSize(QSize(18, 18));
    m_create->setAutoRaise(true);
    // One line, scaled down until it fits the button.
    QFont f = vopaFont(int(16 * std::min(getTextScaleFactor(this), 1.2)), 300);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.65);
    // The text scale is capped at 1.2, so a scale of 1.5 starts at int(19.2) = 19 px. The label
    // has 60 - 4 = 56 px; the size falls a pixel at a time and stops at 8 even if the text is
    // still wider.
    while (f.pixelSize() > 8 && QFontMetrics(f).horizontalAdvance(m_create->text()) > m_create->width() - 4)
        f.setPixelSize(f.pixelSize() - 1);
    m_create->setFont(f);
    m_create->installEventFilter(this);
    connect(m_create, &QToolButton::clicked, this, [this] { createNewBox(); });
    h->addWidget(m_create);
    h->addStretch(1);
    installMenuBar(bar, h);
    // Comes last because fillSections() uses m_create without a null check.
    rebuild();
}

// Hover only changes the button's tone, and fillSections() sets that, hence the rebuild. Returning
// false lets the button handle its own enter and leave events too.
bool LayoutBoxDocumentListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_create && (event->type() == QEvent::Enter || event->type() == QEvent::Leave)) {
        if (!vopaIsPhonePlatform()) {
            isCreateBoxHovered = event->type() == QEvent::Enter;
            rebuild();
        }
        return false;
    }
    return BoxListViewBase::eventFilter(watched, event);
}

void LayoutBoxDocumentListView::fillSections() {
    const QColor tone = isCreateBoxHovered ? QColor(Qt::black) : QColor(0x50, 0x50, 0x50);
    // The icon is tinted in the same tone as the label, so both must be set again whenever the
    // hover flag changes.
    m_create->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/add.svg"), tone, QSize(18, 18), 2.0)));
    m_create->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;}").arg(tone.name()));
    shown = boxDocumentSections(store(), BoxListUser::signedIn(), searchText);
    const bool formTab = m_tabs->index() == 1;
    if (formTab) {
        addSection(getLocalizedLabel(QStringLiteral("box_our_form")), shown.ourForms, isOurFormExpanded);
        addSection(getLocalizedLabel(QStringLiteral("box_my_form")), shown.myForms, isMyFormExpanded);
        // Emptiness is judged for the shown tab alone: with three forms and no documents, the
        // document tab is empty and the form tab is not.
        isEmptyList = shown.ourForms.isEmpty() && shown.myForms.isEmpty();
    } else {
        addSection(getLocalizedLabel(QStringLiteral("box_my")), shown.my, isMyBoxExpanded);
        addSection(getLocalizedLabel(QStringLiteral("box_ours")), shown.ours, isOurBoxExpanded);
        isEmptyList = shown.my.isEmpty() && shown.ours.isEmpty();
    }
    emptyText = boxDocumentEmptyText(formTab);
}

// Entries without a box are ignored. The others become editBox and selectedBox before the page is
// made, since the page is built from editBox.
void LayoutBoxDocumentListView::open(const BoxListEntry& e) {
    if (!e.box)
        return;
    zorvDebugPrint(QStringLiteral("BoxCardWidget.onDoubleTap() / [") + e.box->title + QStringLiteral("] ") + e.box->type);
    // Turns away a second open() that arrives while modesOff() or responsesFromPool() of the first
    // is still running; the flag is cleared again before the page opens.
    if (isCardOpening) {
        rebuild();
        return;
    }
    isCardOpening = true;
    modesOff();
    isEditViewOn = true;
    editBox = e.box;
    editBox->responsesFromPool();
    selectedBox = editBox;
    isCardOpening = false;
    // The page keeps this callback and may call it after the list is destroyed, so it holds a
    // QPointer instead of a bare this.
    QPointer<LayoutBoxDocumentListView> self(this);
    auto onClose = [self] {
        if (self)
            self->exitEditEnvironment();
    };
    // The match is by substring, so any type with FORM in it, in capitals, opens for writing;
    // every other type goes to the editor.
    if (editBox->type.contains(QLatin1String("FORM")))
        openView(box_list_openers::openFormView(onClose, editBox));
    else
        openView(box_list_openers::openEditView(onClose, editBox));
    rebuild();
}

// Passes a null box to the editor, which stands for a new document. editBox is null as well, so
// while this page is open isEditViewOn alone tells that something is being edited.
void LayoutBoxDocumentListView::createNewBox() {
    isEditViewOn = true;
    // Both entries start from an empty item list: a new document never takes the last one's items.
    store().boxes.clear();
    editBox = nullptr;
    QPointer<LayoutBoxDocumentListView> self(this);
    openView(box_list_openers::openEditView(
        [self] {
            if (self)
                self->exitEditEnvironment();
        },
        nullptr));
    // The cast gives the null a type, which settles the choice among setDocument() overloads. It
    // runs after openView(), so the store's document is reset once the page has been handed over.
    store().setDocument(static_cast<const BoxMain*>(nullptr));
}

void LayoutBoxDocumentListView::viewClosed() {
    isEditViewOn = false;
    editBox = nullptr;
}

// The first title follows the tab, but both titles run createNewBox(). The callbacks close the
// menu first and check self, because the menu is not owned by this list.
QList<ZorvPopupMenuItem> LayoutBoxDocumentListView::contextMenuItems() {
    QPointer<LayoutBoxDocumentListView> self(this);
    ZorvPopupMenuItem create;
    create.title = m_tabs->index() == 1 ? QStringLiteral("공유 서식 만들기") : QStringLiteral("새 박스 만들기");
    create.icon = QStringLiteral(":/icons/add.svg");
    create.onTap = [self] {
        vopaContextMenu().close();
        if (self)
            self->createNewBox();
    };
    ZorvPopupMenuItem refresh;
    refresh.title = QStringLiteral("새로고침");
    refresh.icon = QStringLiteral(":/icons/refresh.svg");
    refresh.onTap = [self] {
        vopaContextMenu().close();
        if (self)
            self->startPoolSync(true);
    };
    return {create, refresh};
}
