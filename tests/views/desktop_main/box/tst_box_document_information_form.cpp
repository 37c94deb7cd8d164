/*
 * Drives the panels with QtTest cases that build them on the stack over real providers and compare
 * what the widgets show with what the store holds. Most cases put a document or boxes into a store
 * that is new for each run, build a widget over it, then change the store and read the widget
 * back. The editing checks go the other way, from key presses to the stored document. The user
 * pool is filled once and shared by the whole run. Some cases also save images of the panels,
 * which need a shown, laid-out widget.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/adminCentralProvider.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "views/desktop_main/box/attribute_box.h"
#include "views/desktop_main/box/box_attribute_screen.h"
#include "views/desktop_main/box/box_document_information_form.h"
#include "views/desktop_main/box/box_document_page_frame.h"
#include "views/desktop_main/box/box_document_side_panels.h"
#include "views/desktop_main/box/custom_tab.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

// The document information panel over the box store, the attribute editors of a page, and the
// properties and receiver columns.
namespace {

using Json = nlohmann::ordered_json;

// A data column's value inside an expression.
#define FETCH(Type, name) (*static_cast<Type*>(QTest::qData(#name, ::qMetaTypeId<Type>())))

// Builds the JSON form of one text box for loadBoxData. Position and name derive from the index,
// so index 2 sits at px 50 and has the number 3 in its name. A parent of -1 makes a top-level box.
Json item(int index, int page, int parent, bool selected = false, bool focus = false) {
    MovableBoxData b;
    b.index = index;
    b.pageindex = page;
    b.parentindex = parent;
    b.px = 10 + index * 20;
    b.py = 10;
    b.width = 200;
    b.height = 60;
    b.type = QStringLiteral("text");
    b.name = QStringLiteral("항목 %1").arg(index + 1);
    b.isselected = selected;
    b.focus = focus;
    return b.toJson();
}

// Gives each case the same document apart from owner and description, so those two alone explain
// differing results. The parse results are dereferenced unchecked, so the date literals must stay
// parseable.
BoxMain document(const QString& owner, const QString& desc) {
    BoxMain box;
    box.boxcode = QStringLiteral("33100");
    box.groupcode = QStringLiteral("1964");
    box.usercode = owner;
    box.type = QStringLiteral("PRIVATE");
    box.title = QStringLiteral("현장체험학습 참가 신청서");
    box.desc = desc;
    box.insertdate = *RecordTime::parse(u"2025-03-05T01:02:00Z");
    box.moditydate = *RecordTime::parse(u"2025-04-10T06:30:00Z");
    return box;
}

// Mixes a heading, bold, emphasis, a list, a raw HTML image and a link, so one text serves the
// checks on rendering, on HTML left as text and on links. The image and link point at the local
// machine.
const QString kMarkdown = QStringLiteral("## 준비물\n\n- **도시락**과 물\n- 편한 *운동화*\n\n<img src=\"http://127.0.0.1:1/x.png\"> "
                                         "[안내문](http://127.0.0.1:1/a)");

} // namespace

// QtTest runs the private slots in order, with init and cleanup around each case and around each
// data row. The store pointer is therefore valid only inside a case.
class TestBoxDocumentInformationForm : public QObject {
    Q_OBJECT

    BOX_INTERFACE_PROVIDER* store = nullptr;
    // A reference to the shared instance, not a copy: users appended to its pool stay there for
    // all later cases.
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;

private slots:
    // The locale is set before any panel exists, because later cases compare Korean date text.
    // User 30100 is the one the owner lookups must find; its group code matches the one in
    // document().
    void initTestCase() {
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        auto teacher = std::make_shared<User>();
        teacher->groupCode = QStringLiteral("1964");
        teacher->userCode = QStringLiteral("30100");
        teacher->userName = QStringLiteral("김하늘");
        teacher->userType = QStringLiteral("1");
        teacher->del_yn = QStringLiteral("N");
        central.userPool.append(teacher);
    }

    // Each run starts with a store that has no document, boxes or filter left from the run before.
    // Panels are locals of the test function, so they are destroyed before cleanup deletes the
    // store they point to.
    void init() { store = new BOX_INTERFACE_PROVIDER(this); }
    void cleanup() { delete store; }

    // Building the panel over an empty store is itself what creates the placeholder document,
    // whose group and user codes are "0". The first check proves that the store did not have one
    // already.
    void resetWithoutDocument() {
        QVERIFY(!store->boxDocument);
        BoxDocumentInformationForm panel(QSizeF(1000, 800), {}, nullptr, store, &central);
        QVERIFY(store->boxDocument);
        QCOMPARE(store->boxDocument->groupcode, QStringLiteral("0"));
        QCOMPARE(store->boxDocument->usercode, QStringLiteral("0"));
        // Collapsed at start, with the default label.
        QVERIFY(!panel.state().isExpanded);
        // The panel is never shown here, so isVisible() would be false in any case. isVisibleTo()
        // asks whether the field would appear if the panel did.
        QVERIFY(!panel.titleField()->isVisibleTo(&panel));
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("boxDocumentInformationLabel"))->toolTip(),
                 QStringLiteral("문서 정보"));
        QCOMPARE(panel.state().documentAuthor->userCode, QStringLiteral("0"));
    }

    void ownerAndDatesFollowTheStore_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("author");
        QTest::newRow("owner in the pool") << QStringLiteral("30100") << QStringLiteral("30100");
        // The pool's placeholder user and its name.
        QTest::newRow("owner missing") << QStringLiteral("30199") << QStringLiteral("0");
    }
    void ownerAndDatesFollowTheStore() {
        QFETCH(QString, owner);
        BoxMain box = document(owner, QString());
        store->setDocument(&box);
        BoxDocumentInformationForm panel(QSizeF(1000, 800), {}, nullptr, store, &central);
        panel.setExpanded(true);
        QCOMPARE(panel.state().documentAuthor->userCode, FETCH(QString, author));
        QCOMPARE(panel.state().authorName, getUserNameFromInfomation(*panel.state().documentAuthor));
        // One line covers both rows: the name must appear for owner 30100 and must be absent for
        // 30199, where both sides are false.
        QCOMPARE(panel.state().authorName.contains(QStringLiteral("김하늘")), owner == QLatin1String("30100"));
        QCOMPARE(panel.authorField()->text(), panel.state().authorName);
        // The expected text comes from the same formatter, fed another spelling of the same
        // instant. That alone would not reveal a wrong time zone, so literal date and time parts
        // are checked as well.
        QCOMPARE(panel.insertDateField()->text(), getLocalTimeFormatString(QStringLiteral("2025-03-05 01:02:00.000Z")));
        // Korea time, nine hours on.
        QVERIFY2(panel.insertDateField()->text().startsWith(QStringLiteral("2025년 03월 05일")), qPrintable(panel.insertDateField()->text()));
        QVERIFY(panel.insertDateField()->text().contains(QStringLiteral("10시 02분")));
        // A save gives the document new dates and notifies: the panel follows without reopening.
        BoxMain saved = box;
        // 00:15 UTC is 09:15 in Korea, still 1 June.
        saved.moditydate = *RecordTime::parse(u"2025-06-01T00:15:00Z");
        store->setDocument(&saved);
        QCOMPARE(panel.modifyDateField()->text(), getLocalTimeFormatString(QStringLiteral("2025-06-01T00:15:00Z")));
        QVERIFY(panel.modifyDateField()->text().contains(QStringLiteral("06월 01일")));
        // No document again: reset on the next notice.
        store->boxDocument.reset();
        // The redraw notice makes the living panel put the placeholder back at once; the
        // dereference that follows relies on this.
        store->boxRedraw();
        QCOMPARE(store->boxDocument->usercode, QStringLiteral("0"));
    }

    // The rendered view is expected only when the text is markdown and the panel is either
    // read-only or a form box. Plain text stays in the field even when read-only, and editable
    // markdown shows its source.
    void readOnlyAndEditing_data() {
        QTest::addColumn<bool>("fromView");
        QTest::addColumn<bool>("formBox");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<bool>("rendered");
        QTest::newRow("editable, plain") << false << false << QStringLiteral("보호자 서명 후 제출") << false;
        QTest::newRow("editable, markdown stays a field") << false << false << kMarkdown << false;
        QTest::newRow("read-only, plain") << true << false << QStringLiteral("보호자 서명 후 제출") << false;
        QTest::newRow("read-only, markdown") << true << false << kMarkdown << true;
        QTest::newRow("form box, markdown") << false << true << kMarkdown << true;
        QTest::newRow("form box, plain") << false << true << QStringLiteral("보호자 서명 후 제출") << false;
    }
    void readOnlyAndEditing() {
        QFETCH(QString, desc);
        BoxMain box = document(QStringLiteral("30100"), desc);
        store->setDocument(&box);
        BoxDocumentInformationForm::Options o;
        o.isFromView = FETCH(bool, fromView);
        o.isFormBox = FETCH(bool, formBox);
        BoxDocumentInformationForm panel(QSizeF(1000, 800), o, nullptr, store, &central);
        panel.resize(700, 600);
        panel.setExpanded(true);
        panel.show();
        QCOMPARE(panel.titleField()->text(), box.title);
        // Read-only follows isFromView alone, so in the form box rows the title still accepts
        // typing.
        QCOMPARE(panel.titleField()->isReadOnly(), o.isFromView);
        QFETCH(bool, rendered);
        // Exactly one of the two description widgets may show, so both are checked against the
        // same flag.
        QCOMPARE(panel.renderedDescription()->isVisibleTo(&panel), rendered);
        QCOMPARE(panel.descriptionField()->isVisibleTo(&panel), !rendered);
        if (rendered) {
            const QString text = panel.renderedDescription()->document()->toPlainText();
            QVERIFY(text.contains(QStringLiteral("도시락")));
            QVERIFY(!text.contains(QStringLiteral("**")));
            // Raw HTML stays text; nothing is loaded for it.
            QVERIFY(text.contains(QStringLiteral("<img")));
            QVERIFY(panel.renderedDescription()->document()->resource(QTextDocument::ImageResource,
                                                                      QUrl(QStringLiteral("http://127.0.0.1:1/x.png"))).isNull());
            QVERIFY(!(panel.renderedDescription()->textInteractionFlags() & Qt::LinksAccessibleByMouse));
            return;
        }
        QCOMPARE(panel.descriptionField()->toPlainText(), desc);
        QCOMPARE(panel.descriptionField()->isReadOnly(), o.isFromView);
        QCOMPARE(panel.descriptionField()->placeholderText(),
                 o.isFromView ? QStringLiteral("내용 없음...") : QStringLiteral("내용 입력..."));
        if (o.isFromView)
            return;
        // Typing goes straight into the document, with the work space off, before any save.
        store->setWorkSpaceOn(true);
        panel.titleField()->setFocus();
        // Moves the cursor to the end without selecting, so the keys append "-2" instead of
        // replacing the title or landing inside it.
        panel.titleField()->end(false);
        QTest::keyClicks(panel.titleField(), QStringLiteral("-2"));
        QCOMPARE(store->boxDocument->title, QStringLiteral("현장체험학습 참가 신청서-2"));
        QVERIFY(!store->workSpaceOn());
        // Typing in the title has just switched the work space off. Without switching it on again,
        // the check after the description edit would pass even if that edit did nothing to it.
        store->setWorkSpaceOn(true);
        panel.descriptionField()->setFocus();
        panel.descriptionField()->moveCursor(QTextCursor::End);
        QTest::keyClicks(panel.descriptionField(), QStringLiteral("!"));
        QCOMPARE(store->boxDocument->desc, desc + QStringLiteral("!"));
        QVERIFY(!store->workSpaceOn());
        // Editing the description must not bring the old title back into its field.
        QCOMPARE(panel.titleField()->text(), QStringLiteral("현장체험학습 참가 신청서-2"));
    }

    // Switches the mode on a living panel, unlike the option given at construction, and checks
    // that both fields follow in each direction.
    void previewMakesItReadOnly() {
        BoxMain box = document(QStringLiteral("30100"), QStringLiteral("설명"));
        store->setDocument(&box);
        BoxDocumentInformationForm panel(QSizeF(1000, 800), {}, nullptr, store, &central);
        panel.setFromView(true);
        QVERIFY(panel.titleField()->isReadOnly());
        QVERIFY(panel.descriptionField()->isReadOnly());
        panel.setFromView(false);
        QVERIFY(!panel.titleField()->isReadOnly());
        QVERIFY(!panel.descriptionField()->isReadOnly());
    }

    void renderPanelExpanded() {
        BoxMain box = document(QStringLiteral("30100"), kMarkdown);
        store->setDocument(&box);
        BoxDocumentInformationForm::Options o;
        o.height = 44;
        o.isFromView = true;
        o.padding = QMargins(32, 2, 32, 2);
        BoxDocumentInformationForm panel(QSizeF(1000, 800), o, nullptr, store, &central);
        panel.show();
        panel.setExpanded(true);
        // The height hint depends on the expanded state, so it is read after setExpanded and again
        // after collapsing.
        panel.resize(700, panel.sizeHint().height());
        QTest::qWait(50);
        vopa_test::saveGrab(&panel, QStringLiteral("information_expanded_markdown"));
        panel.setExpanded(false);
        panel.resize(700, panel.sizeHint().height());
        QCOMPARE(panel.sizeHint().height(), 42);
        vopa_test::saveGrab(&panel, QStringLiteral("information_collapsed"));
    }

    // Of the five boxes loaded, item 2 is a child of item 1 and item 3 lies on page 2, so neither
    // is listed in either row. The filter then drops item 0, leaving 1 (selected) and 4 (focused).
    void attributeScreenFilter_data() {
        QTest::addColumn<bool>("onlySelected");
        QTest::addColumn<QList<int>>("listed");
        QTest::newRow("every top-level item of the page") << false << QList<int>{0, 1, 4};
        QTest::newRow("only selected or focused") << true << QList<int>{1, 4};
    }
    void attributeScreenFilter() {
        store->loadBoxData(1, Json::array({item(0, 1, -1), item(1, 1, -1, true), item(2, 1, 1, true), item(3, 2, -1, true),
                                           item(4, 1, -1, false, true)}),
                           true);
        // Sets the flags again after loading, so the expected lists do not depend on how loading
        // treats them.
        for (const MovableBoxDataPtr& b : store->boxes) {
            b->isselected = b->index == 1 || b->index == 2 || b->index == 3;
            b->focus = b->index == 4;
        }
        store->setVisible_AttributeSelection(FETCH(bool, onlySelected));
        QList<int> indexes;
        for (const MovableBoxDataPtr& b : AttributeScreen::listedItems(*store, 1))
            indexes << int(b->index);
        QCOMPARE(indexes, FETCH(QList<int>, listed));
        AttributeScreen screen(1, nullptr, store);
        QCOMPARE(screen.editors().size(), indexes.size());
        // A notice keeps the editors in place.
        const QList<AttributeBox*> before = screen.editors();
        store->boxRedraw();
        QVERIFY(vopa_test::waitUntil([&] { return screen.editors() == before; }, 2000));
        screen.setPageNumber(-1);
        QVERIFY(screen.editors().isEmpty());
    }

    // With the filter on and nothing selected the screen starts empty. The editor is then polled
    // for, so the case does not require it to appear within the addSelection call.
    void attributeScreenFollowsTheSelection() {
        store->loadBoxData(1, Json::array({item(0, 1, -1), item(1, 1, -1)}), true);
        store->setVisible_AttributeSelection(true);
        AttributeScreen screen(1, nullptr, store);
        QVERIFY(screen.editors().isEmpty());
        store->addSelection(1);
        QVERIFY(vopa_test::waitUntil([&] { return screen.editors().size() == 1; }));
        QCOMPARE(screen.editors().first()->data()->index, 1);
    }

    void propertiesPanel() {
        BoxDocumentPageFrameState frame(BoxPageFrameView::editor, {store, nullptr, nullptr, &central});
        store->loadBoxData(1, Json::array({item(0, 1, -1), item(1, 1, -1)}), true);
        BoxPropertiesPanel panel(frame);
        panel.resize(kBoxSidePanelWidth, 700);
        QCOMPARE(panel.findChild<QLabel*>(QStringLiteral("boxPropertiesTitle"))->text(), QStringLiteral("상세 정보"));
        QVERIFY(panel.selectionSwitch());
        QCOMPARE(panel.selectionSwitch()->accessibleName(), QStringLiteral("선택 입력 보기"));
        // No page loaded: the header alone.
        QVERIFY(!panel.attributeScreen());
        QVERIFY(!panel.body()->isVisibleTo(&panel));
        // These fields are assigned directly, so the changed signal is emitted by hand once both
        // are set. The panel must have built its attribute screen by the time emit returns.
        frame.current_page = BoxPdfPage{1, QSizeF(595, 842)};
        frame.current_PageNumber = 1;
        emit frame.changed();
        QVERIFY(panel.attributeScreen());
        QCOMPARE(panel.attributeScreen()->editors().size(), 2);
        // The click turns on the filter held in the store. Neither box is selected yet, so both
        // editors go, and selecting one box brings a single editor back.
        panel.selectionSwitch()->click();
        QVERIFY(store->isVisible_AttributeSelection());
        QVERIFY(vopa_test::waitUntil([&] { return panel.attributeScreen()->editors().isEmpty(); }));
        store->addSelection(0);
        QVERIFY(vopa_test::waitUntil([&] { return panel.attributeScreen()->editors().size() == 1; }));
        panel.show();
        vopa_test::saveGrab(&panel, QStringLiteral("properties_panel"));
        // A form box: no switch and no editors.
        BoxDocumentPageFrameState form(BoxPageFrameView::editor, {store, nullptr, nullptr, &central});
        form.isFormView = true;
        // The page is set before the panel is built, as no changed signal is sent for this frame.
        form.current_page = frame.current_page;
        BoxPropertiesPanel formPanel(form);
        QVERIFY(!formPanel.selectionSwitch());
        QVERIFY(!formPanel.attributeScreen());
    }

    void receiverPanelTabChangeEmptiesTheChoice() {
        ADMIN_CENTRAL_PROVIDER admin;
        BoxReceiverPanel panel(admin);
        QCOMPARE(panel.treeTabLabels(), (QStringList{QStringLiteral("우리의 방"), QStringLiteral("나만의 방"), QStringLiteral("친구")}));
        // Starts with one chosen room, so the empty list after the tab change shows that the
        // change cleared it. Index 2 is the third label.
        admin.currentSelectionRTreeNodes = {Json{{"roomcode", "31100"}, {"checked", true}}};
        panel.tabController()->setIndex(2);
        QVERIFY(admin.currentSelectionRTreeNodes.isEmpty());
        QVERIFY(panel.tree(2)->isVisibleTo(&panel));
        QVERIFY(!panel.tree(0)->isVisibleTo(&panel));
        panel.resize(kBoxSidePanelWidth, 600);
        panel.show();
        QTest::qWait(100);
        vopa_test::saveGrab(&panel, QStringLiteral("receiver_panel"));
    }
};

// The class with Q_OBJECT is defined in a source file, so its generated moc code has to be
// included here, after the class.
VOPA_TEST_MAIN(TestBoxDocumentInformationForm)
#include "tst_box_document_information_form.moc"
