/*
 * Builds the widget kit with Korean sample data and saves pictures of it with vopa_test::saveGrab,
 * mostly at page widths of 360 and 720. The usual path is page, caption, widgets, settle,
 * saveGrab. Checks are made only in the snack and menu tests, where tasks have to finish; the rest
 * is judged by eye. Pictures come from GalleryImages, which is installed before the first widget
 * is built and removed at the end. Preferences, timing overrides, the sample people and the locale
 * are process-wide state, so a test sets what it needs before building its widgets.
 */
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/component_vopabuttondesign_a.h"
#include "library_widgets/lib_number_selector.h"
#include "library_widgets/lib_vopa_colorPicker_widget.h"
#include "library_widgets/lib_vopa_list_card.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/lib_vopa_ui.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "lib_data/vopa_localization.h"
#include "models/vopa_chat_data.h"
#include "platform/vopa_image_source.h"
#include "platform/vopa_timing.h"
#include "src/tree_view.h"
#include "views/desktop_main/box/custom_button.h"
#include "views/desktop_main/box/custom_tab.h"
#include "views/mobile_main/calendar_events_example.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <QCoroTimer>

namespace {

// Pictures painted here: a coloured square with an initial; "broken" addresses fail.
class GalleryImages : public VopaImageSource {
public:
    // The address is taken by value because it is used after the suspension, when the caller's
    // string may be gone.
    QCoro::Task<QImage> loadImage(QString url) override {
        // The short wait makes the picture arrive after the widget has been built, as a download
        // would, so the widget also has to handle a late picture.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        // A null image stands for a failed load. Any address containing "broken" triggers it,
        // which is how the tests bring up the default pictures.
        if (url.contains(QLatin1String("broken")))
            co_return QImage();
        QImage img(96, 96, QImage::Format_ARGB32);
        // The remainder is 0 to 359, the range of hues fromHsv accepts. It is taken before the
        // cast to int, since a large hash could turn negative in the cast.
        img.fill(QColor::fromHsv(int(qHash(url) % 360), 120, 220));
        QPainter p(&img);
        p.setPen(Qt::white);
        p.setFont(vopaFont(44, 700));
        p.drawText(img.rect(), Qt::AlignCenter, url.right(1));
        co_return img;
    }
};

// The label belongs to the parent, but the caller still has to add it to a layout.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(vopaFont(12, 500));
    l->setStyleSheet(QStringLiteral("color:#6EA9E6;padding:6px 16px 2px 16px;"));
    return l;
}

// The page has no parent, so the caller owns it and everything placed in it. Only the width is
// fixed; the height follows the content. The layout has to stay a QVBoxLayout, because the tests
// cast w->layout() to that type without a check.
QWidget* page(int width) {
    auto* w = new QWidget;
    // The page paints its own background, so the grabs do not depend on what lies behind it.
    w->setAutoFillBackground(true);
    w->setFixedWidth(width);
    auto* lay = new QVBoxLayout(w);
    lay->setContentsMargins(0, 0, 0, 8);
    lay->setSpacing(2);
    return w;
}

// Call this after the last widget has been added and before the grab.
void settle(QWidget* w) {
    w->adjustSize();
    w->show();
    // The condition is never true, so the wait runs to its limit of 60 and gives the pictures from
    // GalleryImages time to arrive.
    vopa_test::waitUntil([] { return false; }, 60);
    // A late picture may have changed the height the content needs, so the size is worked out
    // again.
    w->adjustSize();
}

} // namespace

class TestKitGallery : public QObject {
    Q_OBJECT
private:
    // Installed by address, so it lives in the test object, which outlasts every test that loads a
    // picture.
    GalleryImages images;
    // One model serves both width runs. The selection test sets the same states each time, so the
    // second run starts out no different.
    VopaListCardModel model;

private slots:
    void initTestCase() {
        // The theme is applied before any widget exists, so the first picture already has it.
        vopaApplyTheme(*qApp);
        VopaImageSource::install(&images);
    }
    // The source must not keep pointing at images once this object is gone.
    void cleanupTestCase() { VopaImageSource::install(nullptr); }

    // The common table of widths. Qt Test looks for the data slot by the name of the test, so each
    // test has its own _data slot that forwards to this one.
    void widths_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("360") << 360;
        QTest::newRow("720") << 720;
    }

    void cards_data() { widths_data(); }
    void cards() {
        QFETCH(int, width);
        // Deleting the page at the end of the run also deletes the widgets built with it as
        // parent, so each width starts with new ones.
        std::unique_ptr<QWidget> w(page(width));
        auto* lay = static_cast<QVBoxLayout*>(w->layout());
        lay->addWidget(caption(QStringLiteral("채팅방 카드 (chatitem, 고정·즐겨찾기·알림 끔)"), w.get()));
        VopaListCardOptions chat;
        chat.badge = 3;
        chat.member_count = 2;
        // All three marks are on at once to show them competing for room with the title and the
        // time.
        chat.pined = chat.favorite = chat.mute = true;
        chat.updatetime = QStringLiteral("오후 3:42");
        chat.roomInfo = VopaListCardRoom{"r1", "g1", "2", "3", {}};
        // The message is much longer than one line of the card, to show how the text is cut or
        // wrapped.
        lay->addWidget(new VopaListCardWidget(QStringLiteral("내일 현장체험학습 준비물 꼭 챙겨 오세요. 도시락과 물, 모자를 준비하고 8시 30분까지 운동장에 모입니다."),
                                              {}, {}, QStringLiteral("https://h/img/김"),
                                              QStringLiteral("김민지 선생님과의 대화"), VopaListCardType::chatitem, chat,
                                              w.get()));
        lay->addWidget(VopaDivider::divider_161grey(w.get()));
        lay->addWidget(caption(QStringLiteral("단체방 카드 (multichatitem, 인원, +999)"), w.get()));
        VopaListCardOptions multi;
        // Above 999, so the badge has to show the short form +999 named in the caption.
        multi.badge = 1200;
        multi.member_count = 27;
        multi.updatetime = QStringLiteral("어제");
        multi.roomInfo = VopaListCardRoom{"r2", "g1", "1", "0", {}};
        lay->addWidget(new VopaListCardWidget(QStringLiteral("교무회의 자료를 공유드립니다."), {}, {},
                                              QStringLiteral("https://h/img/교"), QStringLiteral("3학년 담임 선생님 모임방"),
                                              VopaListCardType::multichatitem, multi, w.get()));
        lay->addWidget(VopaDivider::divider_h1wgrey25(w.get()));
        lay->addWidget(caption(QStringLiteral("그룹 카드 (groupitem, 그림 실패 → 기본 그림)"), w.get()));
        // The address of this card contains "broken", so the load fails and the card has to fall
        // back on its default picture.
        VopaListCardOptions group;
        group.badge = 12;
        lay->addWidget(new VopaListCardWidget(QStringLiteral("서울 보파초등학교"), {}, {},
                                              QStringLiteral("https://h/broken"), QStringLiteral("보파초등학교"),
                                              VopaListCardType::groupitem, group, w.get()));
        lay->addWidget(VopaDivider::divider_h1grey_forever(w.get()));
        lay->addWidget(caption(QStringLiteral("선택 카드 (selectitem, 선택됨 / 선택 안 됨)"), w.get()));
        // u1 is marked as selected and u2 is only registered. Both are done before the cards are
        // built, so the cards find their state in the model.
        model.updateCheckState(QStringLiteral("u1"), true);
        model.initCheckState(QStringLiteral("u2"));
        // The codes are ASCII and the names are UTF-8, hence the two conversions. The first letter
        // of the name ends the picture address and so becomes the initial, 이 for 이서준.
        for (const auto& [code, name] : {std::pair{"u1", "이서준"}, std::pair{"u2", "박하은"}}) {
            VopaListCardOptions sel;
            // Both cards share the model and are told apart only by selectionCode.
            sel.model = &model;
            sel.selectionCode = QString::fromLatin1(code);
            sel.use_checkbutton = true;
            sel.titleColor = QColor::fromRgba(0xFF1E88E5);
            lay->addWidget(new VopaListCardWidget(QStringLiteral("2학년 3반 12번"), {}, {},
                                                  QStringLiteral("https://h/img/") + QString::fromUtf8(name).left(1),
                                                  QString::fromUtf8(name), VopaListCardType::selectitem, sel, w.get()));
        }
        settle(w.get());
        // The width is part of the name, giving cards_360 and cards_720, so the second run does
        // not overwrite the first.
        vopa_test::saveGrab(w.get(), QStringLiteral("cards_%1").arg(width));
    }

    void small_data() { widths_data(); }
    void small() {
        QFETCH(int, width);
        std::unique_ptr<QWidget> w(page(width));
        auto* lay = static_cast<QVBoxLayout*>(w->layout());
        lay->addWidget(caption(QStringLiteral("프로필 그림 · 숫자 배지 · 아이콘 배지"), w.get()));
        // The page layout is vertical, so widgets that belong side by side need a row widget with
        // a layout of its own.
        auto* row = new QWidget(w.get());
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 4, 16, 4);
        VopaProfileThumbOptions p48;
        p48.size = 48;
        // The same options are used twice, once with a picture that loads and once with one that
        // fails, so the two can be compared at one size.
        rl->addWidget(commonProfileThumbImageWidget(QStringLiteral("https://h/img/민"), p48, row));
        rl->addWidget(commonProfileThumbImageWidget(QStringLiteral("https://h/broken"), p48, row));
        // The stretch takes up the spare width; without it the widgets would be spread over the
        // row at width 720.
        rl->addStretch();
        lay->addWidget(row);
        row = new QWidget(w.get());
        rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 4, 16, 4);
        // The values sit at the steps where the label changes: one, two and three digits, and 1000
        // as the first number above 999.
        for (int n : {1, 9, 10, 100, 999, 1000})
            rl->addWidget(new VopaCountLabelWidget(n, QColor::fromRgba(0xFF6EA9E6), true, 1.0, row));
        rl->addStretch();
        lay->addWidget(row);
        row = new QWidget(w.get());
        rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 4, 16, 4);
        rl->addWidget(zorv_badgeIcon_Widget(5, VopaIcons().box_message(Qt::black, QSize(24, 24)), row));
        rl->addWidget(VopaIcons().make_chatroom(QColor::fromRgba(0xFF6EA9E6), row));
        rl->addWidget(VopaShapes().chatbubble_end_effector(QColor::fromRgba(0xFF6EA9E6), row));
        rl->addStretch();
        lay->addWidget(row);
        lay->addWidget(caption(QStringLiteral("이미지 상자 (그림 있음 / 없음)"), w.get()));
        auto* row2 = new QWidget(w.get());
        auto* r2 = new QHBoxLayout(row2);
        r2->setContentsMargins(16, 4, 16, 4);
        // One box has a picture address and the next has none. The second is also given a height
        // of 300 instead of 100, to show what the empty box does with it.
        r2->addWidget(vopa_buildImageContainer(QStringLiteral("https://h/img/사"), QString(), 150, 100, 10, std::nullopt, row2));
        r2->addWidget(vopa_buildImageContainer(QString(), QString(), 150, 300, 10, std::nullopt, row2));
        r2->addStretch();
        lay->addWidget(row2);
        lay->addWidget(caption(QStringLiteral("카드 격자 (dynamic_widgetbuilder)"), w.get()));
        const QStringList schools{QStringLiteral("보파초"), QStringLiteral("한빛중"), QStringLiteral("새솔고"),
                                  QStringLiteral("누리초"), QStringLiteral("다온중")};
        // The builder calls the function with an index and the width of the cell and returns
        // finished rows, which are added to the page one by one. The returned list lives until the
        // loop ends.
        for (QWidget* r : VopaWidgetBuilder::dynamic_widgetbuilder(
                 int(schools.size()),
                 [&](int i, double itemWidth) {
                     auto* l = new QLabel(schools.at(i));
                     l->setAlignment(Qt::AlignCenter);
                     l->setFont(vopaFont(14, 500));
                     // The label takes the width it is handed, not one of its own, so the cells
                     // follow the grid at both page widths. The cast drops the fraction, so a
                     // label is never wider than its cell.
                     l->setFixedSize(int(itemWidth), 48);
                     l->setStyleSheet(QStringLiteral("background:#EEF4FC;border-radius:10px;"));
                     return l;
                 },
                 160, w.get(), w.get()))
            lay->addWidget(r);
        lay->addWidget(caption(QStringLiteral("빈 화면 안내"), w.get()));
        // The text has a line break in it, so the picture also shows how two lines are set.
        VopaEmptyInformationOptions eo;
        eo.processing = true;
        lay->addWidget(vopaEmptyInformationWidget(QStringLiteral("아직 받은 박스가 없습니다.\n새 박스가 오면 여기에 보입니다."), eo, w.get()));
        settle(w.get());
        vopa_test::saveGrab(w.get(), QStringLiteral("small_%1").arg(width));
    }

    void controls_data() { widths_data(); }
    void controls() {
        QFETCH(int, width);
        std::unique_ptr<QWidget> w(page(width));
        w->resize(width, 600);
        auto* lay = static_cast<QVBoxLayout*>(w->layout());
        lay->addWidget(caption(QStringLiteral("탭 (buildCustomTabBar)"), w.get()));
        // The controller is made for four tabs and has to match the four labels passed below. Its
        // index is set before the bar is built, so the bar starts on that tab.
        auto* tabs = new VopaTabController(4, w.get());
        tabs->setIndex(1);
        lay->addWidget(buildCustomTabBar({QStringLiteral("보낸 박스"), QStringLiteral("받은 박스"), QStringLiteral("내 서식"),
                                          QStringLiteral("공유 서식함")},
                                         tabs, 14, width, w.get()));
        lay->addWidget(caption(QStringLiteral("버튼 (buildCustomButton, VopaButtonDesignA)"), w.get()));
        auto* row = new QWidget(w.get());
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 4, 16, 4);
        rl->addWidget(buildCustomButton(QStringLiteral("결재 요청"), {}, row));
        VopaCustomButtonOptions blue;
        // fromRgba reads the number as alpha, red, green, blue, so the alpha byte FF is opaque.
        // The 0x80 used further down means 128 of 255, about half transparent.
        blue.buttonColor = QColor::fromRgba(0xFF6EA9E6);
        blue.textSize = 12;
        rl->addWidget(buildCustomButton(QStringLiteral("승인"), blue, row));
        rl->addWidget(new VopaButtonDesignA(QStringLiteral(" prompt"), {}, QColor::fromRgba(0x80FCFCFE),
                                            QColor::fromRgba(0xFF1E88E5), QColor::fromRgba(0xFF757575), 18,
                                            QStringLiteral(":/icons/command_key.svg"), row));
        rl->addWidget(new TriangleWidget(16, 16, QColor::fromRgba(0xFF6EA9E6), row));
        rl->addStretch();
        lay->addWidget(row);
        lay->addWidget(caption(QStringLiteral("접는 머리줄 (펼침 / 접힘)"), w.get()));
        // The two headers differ in the flag after the icon: true draws the open state and false
        // the folded one, in the order of the caption.
        lay->addWidget(new ZorvSliverPersistentHeaderDelegate(QStringLiteral("보낸 박스"), QStringLiteral(":/icons/star.svg"),
                                                              true, 18, {}, w.get()));
        lay->addWidget(new ZorvSliverPersistentHeaderDelegate(QStringLiteral("받은 박스"),
                                                              QStringLiteral(":/vopa_icons/vopa_box_message.svg"), false,
                                                              18, {}, w.get()));
        lay->addWidget(caption(QStringLiteral("숫자 선택 (NumberSelector)"), w.get()));
        auto* ns = new QWidget(w.get());
        auto* nl = new QHBoxLayout(ns);
        nl->setContentsMargins(16, 4, 16, 4);
        nl->addWidget(new NumberSelector({}, 1.25, ns));
        nl->addStretch();
        lay->addWidget(ns);
        lay->addWidget(caption(QStringLiteral("방 배경색 (VopaColorPicker, 세 번째 선택)"), w.get()));
        // The store is a file in the test sandbox, so the gallery does not touch the real
        // preferences.
        setVopaPreferenceStore(std::make_shared<VopaPreferenceStore>(vopa_test::sandboxDir() + QStringLiteral("/p.ini")));
        // The value is stored under the same keys, g1 and r1, that the picker gets. Presets count
        // from zero, so 2 is the third one, as the caption says.
        setVopaPreferInt("g1", "r1", 2);
        lay->addWidget(new VopaColorPicker({}, VopaColorPicker::roomPresets(), {"g1", "r1"}, w.get()));
        // The store is taken away right after the picker is built, so the choice has to be stored
        // before that line, not after it.
        setVopaPreferenceStore(nullptr);
        settle(w.get());
        vopa_test::saveGrab(w.get(), QStringLiteral("controls_%1").arg(width));
    }

    void members_data() { widths_data(); }
    void members() {
        QFETCH(int, width);
        // Nothing in this class sets the locale back, so the tests that run after this one are
        // drawn with Korean as well.
        setCachedWindowLocale(QLocale(QLocale::Korean, QLocale::SouthKorea));
        VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
        // Makes one sample person. Group, code, type and relations are plain values; the picture
        // address is derived from the name.
        auto user = [](const char* code, const char* type, const char* name, QStringList rel, const char* desc) {
            auto u = std::make_shared<User>();
            u->groupCode = QStringLiteral("100");
            u->userCode = QString::fromLatin1(code);
            u->userType = QString::fromLatin1(type);
            u->userName = QString::fromUtf8(name);
            u->userdesc = QString::fromUtf8(desc);
            u->relationUserCodes = rel;
            // This has to follow the assignment of userName, whose first letter it uses: 김교사 gets
            // an address ending in 김.
            u->userimagethumb = QStringLiteral("https://h/img/") + u->userName.left(1);
            return u;
        };
        auto teacher = user("11", "1", "김교사", {}, "");
        teacher->subject = QStringLiteral("국어");
        // Pupils carry grade, class and number: 이서준 is grade 3, class 2, number 12.
        auto s1 = user("21", "2", "이서준", {}, "");
        s1->usergrade = QStringLiteral("3"), s1->userclass = QStringLiteral("2"), s1->usernumber = QStringLiteral("12");
        auto s2 = user("22", "2", "박하은", {}, "");
        s2->usergrade = QStringLiteral("3"), s2->userclass = QStringLiteral("2"), s2->usernumber = QStringLiteral("7");
        // The people of type 3 cover one relation, several and none. Code 41 of 박다정 belongs to
        // nobody in the pool, so the tile also has to cope with a relation it cannot look up.
        auto g1 = user("31", "3", "이보호", {"21"}, "학부모");
        auto g2 = user("32", "3", "박다정", {"21", "22", "41"}, "");
        auto lone = user("33", "3", "연결없음", {}, "일반회원");
        auto broken = user("34", "1", "최선생", {}, "");
        // Replaces the address the helper has set, so this person's picture fails to load.
        broken->userimagethumb = QStringLiteral("https://h/broken");
        // The pool and the room below hold the same shared objects, so a change to one person
        // shows in both.
        central.userPool = {teacher, s1, s2, g1, g2, lone, broken};
        // The list is drawn from the viewpoint of this user, a member of staff.
        central.currentUser = teacher;
        auto room = std::make_shared<RoomMain>();
        room->roomCode = QStringLiteral("700");
        room->members = {teacher, s1, s2, g1, g2, lone, broken};
        // The chat has no messages; the tiles need it for its room and the members.
        auto chat = std::make_shared<VopaChatData>(QStringLiteral("100"), ChatMessageList{}, room, QStringLiteral("1"));

        std::unique_ptr<QWidget> w(page(width));
        w->resize(width, 400);
        auto* lay = static_cast<QVBoxLayout*>(w->layout());
        lay->addWidget(caption(QStringLiteral("대화 상대 (vopaTinyUserItem, 교직원이 볼 때)"), w.get()));
        // One tile per member of the room. The size passed at the end depends on the page: 360 is
        // below 500 and gives 80, while 720 gives 110.
        for (QWidget* r : VopaWidgetBuilder::dynamic_widgetbuilder(
                 int(room->members.size()),
                 [&](int i, double itemWidth) {
                     // The index refers to the members of the chat's room, so the count passed
                     // above has to come from the same list.
                     QWidget* tile = vopaTinyUserItem(w.get(), chat, i);
                     tile->setFixedWidth(int(itemWidth));
                     return tile;
                 },
                 width < 500 ? 80 : 110, w.get(), w.get()))
            lay->addWidget(r);
        lay->addWidget(caption(QStringLiteral("프로필 그림 (getProfileWidget) · 버전 (appVersionWidget)"), w.get()));
        auto* row = new QWidget(w.get());
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(16, 4, 16, 4);
        // One profile that loads and one that fails, at two sizes.
        rl->addWidget(getProfileWidget(*s1, 48, row));
        rl->addWidget(getProfileWidget(*broken, 34, row));
        rl->addStretch();
        lay->addWidget(row);
        // Version and build number are filled in before the version widget is built.
        central.packageInfo.version = QStringLiteral("1.0.3");
        central.packageInfo.buildNumber = QStringLiteral("352");
        lay->addWidget(appVersionWidget(w.get()));
        settle(w.get());
        vopa_test::saveGrab(w.get(), QStringLiteral("members_%1").arg(width));
        // The shared instance outlives this test, so the sample people are taken out again.
        // currentUser gets a placeholder and not null, so code that reads it still finds a user.
        central.currentUser = std::make_shared<User>(User::placeholder());
        central.userPool.clear();
    }

    void tree_data() { widths_data(); }
    void tree() {
        QFETCH(int, width);
        using namespace vopa_tree;
        // Returns a function that makes the label once it is given a parent. The text is captured
        // by value, because the argument is gone by the time the function is called.
        auto text = [](const QString& t) {
            return [t](QWidget* parent) {
                auto* l = new QLabel(t, parent);
                l->setFont(vopaFont(14));
                return l;
            };
        };
        // Only the root has a key of its own. The other nodes pass nullopt and are reached through
        // issued keys.
        QList<TreeNode> nodes{TreeNode{TreeNodeKey::value(QStringLiteral("tree_main")),
                                       QList<TreeNode>{TreeNode{std::nullopt,
                                                                QList<TreeNode>{TreeNode{std::nullopt, {}, text(QStringLiteral("김민지 (담임)"))},
                                                                                TreeNode{std::nullopt, std::nullopt, text(QStringLiteral("이서준 · 학생"))}},
                                                                text(QStringLiteral("3학년 2반"))},
                                                       TreeNode{std::nullopt,
                                                                QList<TreeNode>{TreeNode{std::nullopt, std::nullopt, text(QStringLiteral("박하은"))}},
                                                                text(QStringLiteral("3학년 3반 (접힘)"))}},
                                       text(QStringLiteral("보파초등학교"))}};
        // Declared before the page, so it is destroyed after it. The TreeView inside the page
        // holds a pointer to this controller.
        TreeController controller;
        // Both nodes are opened before the view is built. Issued key 0 goes to 3학년 2반, the first
        // node without a key, while 3학년 3반 is not expanded and stays folded, as its text says.
        controller.expandNode(TreeNodeKey::value(QStringLiteral("tree_main")));
        controller.expandNode(TreeNodeKey::issued(0));
        std::unique_ptr<QWidget> w(page(width));
        auto* lay = static_cast<QVBoxLayout*>(w->layout());
        lay->addWidget(caption(QStringLiteral("트리 (TreeView)"), w.get()));
        lay->addWidget(new TreeView(nodes, &controller, w.get()));
        settle(w.get());
        vopa_test::saveGrab(w.get(), QStringLiteral("tree_%1").arg(width));
    }

    void calendar_data() { widths_data(); }
    void calendar() {
        QFETCH(int, width);
        // The days have one, five and two events, so the pictures show a single mark, a crowded
        // day and a pair.
        VopaEventMap map;
        map[VopaCalendarDay(QDate(2024, 3, 5))] = {Event(QStringLiteral("점심 : 김치찌개"))};
        map[VopaCalendarDay(QDate(2024, 3, 12))] = {Event(QStringLiteral("아침")), Event(QStringLiteral("점심")),
                                                    Event(QStringLiteral("저녁")), Event(QStringLiteral("간식")),
                                                    Event(QStringLiteral("야식"))};
        map[VopaCalendarDay(QDate(2024, 3, 20))] = {Event(QStringLiteral("a")), Event(QStringLiteral("b"))};
        // The calendar is the whole window here, so it is made on the stack and shown directly,
        // without page and settle. Its date lies in March 2024, the month of the events, so the
        // result does not depend on the current day.
        TableEventsCalendar page(QDate(2024, 3, 5), map, {});
        page.resize(width, 480);
        page.show();
        vopa_test::waitUntil([] { return false; }, 60);
        vopa_test::saveGrab(&page, QStringLiteral("calendar_%1").arg(width));
        // The handler is called directly in place of a mouse selection. The range from the 11th to
        // the 14th takes in the crowded 12th and leaves out the 5th and the 20th.
        page._onRangeSelected(QDate(2024, 3, 11), QDate(2024, 3, 14), QDate(2024, 3, 14));
        vopa_test::waitUntil([] { return false; }, 30);
        vopa_test::saveGrab(&page, QStringLiteral("calendar_range_%1").arg(width));
    }

    void snacks_data() { widths_data(); }
    void snacks() {
        QFETCH(int, width);
        // The text phase is stretched far beyond the length of the test, so it cannot run out
        // between showing the snack and the grab.
        VopaTiming::setOverride(QStringLiteral("snack.textPhase"), 60000);
        QWidget screen;
        screen.setAutoFillBackground(true);
        screen.resize(width, 400);
        auto* l = new QLabel(QStringLiteral("채팅방 화면 위에 안내가 겹쳐 보입니다."), &screen);
        l->setFont(vopaFont(14));
        l->move(16, 16);
        screen.show();
        // The task below is given the address of this object, so it has to live until that task is
        // done.
        VopaCompleter textDone;
        // Subtracting half of the 100 wide box centres it: x is 130 at width 360 and 310 at width
        // 720.
        auto text = showVopaCommonTextSnack(&screen, QStringLiteral("준비 중···"), QSizeF(100, 100),
                                            QPointF(width / 2.0 - 50, 200), &textDone);
        vopa_test::waitUntil([] { return false; }, 30);
        vopa_test::saveGrab(&screen, QStringLiteral("snack_text_%1").arg(width));
        // A fraction between whole percents, 42.1, to show what the ring makes of it.
        VopaProgressNotifier progress(0.421);
        VopaCompleter ringDone;
        auto ring = showVopaCommonTextSnack(&screen, QStringLiteral("downloading"), QSizeF(100, 100),
                                            QPointF(width / 2.0 - 50, 200), &ringDone, &progress);
        vopa_test::waitUntil([] { return false; }, 30);
        vopa_test::saveGrab(&screen, QStringLiteral("snack_progress_%1").arg(width));
        // This snack gets no completer, so nothing in the test has to end it. It is 60 wide, hence
        // 30 in the position.
        auto check = showVopaCommonSnack(&screen, QSizeF(60, 60), QPointF(width / 2.0 - 30, 200));
        vopa_test::waitUntil([] { return false; }, 30);
        vopa_test::saveGrab(&screen, QStringLiteral("snack_check_%1").arg(width));
        // The snack is removed first, so that it does not cover the toast in the next picture.
        removeVopaSnackOverlay();
        toastInfo(QStringLiteral("저장되었습니다."));
        vopa_test::saveGrab(&screen, QStringLiteral("toast_%1").arg(width));
        // The text and progress snacks were started with these completers, so both are completed
        // before their tasks are waited for.
        textDone.complete();
        ringDone.complete();
        // All three tasks have to end before the function returns, because they were given the
        // addresses of the screen, the completers and the progress value, which are local.
        QVERIFY(vopa_test::waitUntil([&] { return text.isReady() && ring.isReady() && check.isReady(); }, 5000));
        // Overrides are process-wide and would otherwise slow down the snacks of later tests.
        VopaTiming::clearOverrides();
    }

    // Runs once and not per width, as the menu is a window of its own and is grabbed alone.
    void menu() {
        QWidget screen;
        screen.resize(360, 300);
        screen.show();
        // The entries cover a label without an icon, a label too long for two lines and a short
        // one with an icon. Each action closes the menu through the global accessor, so the
        // functions capture nothing.
        QList<ZorvPopupMenuItem> items{{[] { vopaContextMenu().close(); }, QStringLiteral("복사하기"), QString()},
                                       {[] { vopaContextMenu().close(); },
                                        QStringLiteral("아주 긴 메뉴 이름은 두 줄까지 보이고 나머지는 줄임표로 잘립니다"),
                                        QStringLiteral(":/icons/star.svg")},
                                       {[] { vopaContextMenu().close(); }, QStringLiteral("삭제"),
                                        QStringLiteral(":/icons/close.svg")}};
        // The position is given in screen coordinates, hence mapToGlobal. The task is kept and not
        // awaited here, since it is meant to end only when the menu closes and the grab needs it
        // open.
        auto task = vopaContextMenu().show(&screen, screen.mapToGlobal(QPoint(40, 40)), items);
        QMenu* m = vopaContextMenu().menu();
        // Stops here if no menu was made, as the grab below needs a valid pointer. The pointer is
        // used only while the menu is open.
        QVERIFY(m);
        vopa_test::waitUntil([] { return false; }, 60);
        vopa_test::saveGrab(m, QStringLiteral("context_menu"));
        vopaContextMenu().close();
        // Closing has to finish the task, and waiting for it keeps the coroutine from outliving
        // the local screen.
        QVERIFY(vopa_test::waitUntil([&] { return task.isReady(); }));
    }
};

VOPA_TEST_MAIN(TestKitGallery)
#include "tst_kit_gallery.moc"
