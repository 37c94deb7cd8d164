/*
 * Turns a server status reply into a maintenance or update notice and decides whether it is due. A
 * screen's first show, or a direct call, starts the check; the reply goes to
 * zorvHandleServiceState, which validates the record, consults the stored preferences and hands a
 * new UnderMaintenance to a dialog or a page. The widget reads the same record once more,
 * leniently, to fill its card, and asks to be closed by a signal that its carrier connects.
 * Preferences link separate runs: the handler reads the stop mark that the card's check box
 * writes, under the same show type and code.
 */
#include "views/mobile_main/view_vopa_underMaintenance.h"

#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_localization.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_ui.h"
#include "platform/vopa_settings.h"
#include "platform/vopa_url_opener.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>

using ojson = nlohmann::ordered_json;

// The build flavour is a build setting: -DVOPA_BUILD_FLAVOUR_TEXT="dev" for development builds.
#ifndef VOPA_BUILD_FLAVOUR_TEXT
#define VOPA_BUILD_FLAVOUR_TEXT ""
#endif

namespace {

// Holds the one flavour text in a function-local static, set from the build setting on first use.
// It returns a reference, so setVopaBuildFlavour can overwrite it and later isDev() calls see the
// new text.
QString& flavourSlot() {
    static QString flavour = QString::fromUtf8(VOPA_BUILD_FLAVOUR_TEXT);
    return flavour;
}

// Treats a map that is not an object, a missing key and a JSON null alike, as nullptr. The result
// points into `map`, so it is usable only while that map lives unchanged.
const ojson* member(const ojson& map, const char* key) {
    if (!map.is_object())
        return nullptr;
    auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// The lenient reader for display fields: a value of the wrong type yields the fallback instead of
// an error.
QString text(const ojson& map, const char* key, const QString& fallback) {
    const ojson* v = member(map, key);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : fallback;
}

// A text member that must be a text when present.
QString strictText(const ojson& map, const char* key, const QString& fallback) {
    const ojson* v = member(map, key);
    if (!v)
        return fallback;
    // The exception ends in the catch block of zorvHandleServiceState, so a wrongly typed field
    // suppresses the whole notice.
    if (!v->is_string())
        throw std::runtime_error(std::string("type error: \"") + key + "\" is not a text");
    return QString::fromStdString(v->get<std::string>());
}

// Accepts a whole number or its decimal text: 123 and "123" both give 123. Missing, fractional or
// unparsable values such as "12a" give 0, which is not newer than any build number of 0 or more.
int buildNember(const ojson& record) {
    const ojson* v = member(record, "buildnember");
    if (!v)
        return 0;
    if (v->is_number_integer())
        return int(v->get<qint64>());
    if (v->is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v->get<std::string>()).toInt(&ok);
        return ok ? n : 0;
    }
    return 0;
}

// The match is case-sensitive and finds "dev" anywhere in the text, so "my-dev-build" counts and
// "DEV" does not.
bool isDev() { return vopaBuildFlavour().contains(QLatin1String("dev")); }

// Builds the one-entry map of caption to address that getLinkKey and getLinkValue take apart
// again.
ojson linkEntry(const char* caption, const QString& address) {
    ojson m = ojson::object();
    m[caption] = address.toStdString();
    return m;
}

// The sample record of the test state; its addresses are settings of the client.
ojson sampleBody() {
    ojson data = ojson::object();
    data["task"] = "NEW_VERSION";
    data["code"] = "240320_0001";
    data["showtype"] = "POPUP";
    data["enable_exit"] = true;
    data["buildnember"] = 123;
    // Lists the running platform itself, so the sample passes the handler's platform test on every
    // system. The build number test still applies to it: outside development builds it shows only
    // below build 123.
    data["platform"] = ojson::array({vopaNoticePlatformName().toStdString()});
    data["title"] = "업데이트 알림!";
    data["description"] = "'보파' 새버전이 등록되었습니다.";
    data["information"] = "아래 링크로 이동해 업데이트를 해주세요.";
    data["link1"] = linkEntry("안드로이드 앱 다운로드", qEnvironmentVariable("VOPA_ANDROID_STORE_URL"));
    data["link2"] = linkEntry("  IOS 앱 다운로드  ", qEnvironmentVariable("VOPA_IOS_STORE_URL"));
    data["link3"] = linkEntry("제품 홈페이지 연결", VopaSettings::instance().webBase);
    ojson body = ojson::object();
    body["data"] = data;
    return body;
}

// Falls back to the current screen when the given one is gone. The result can still be null, so
// callers check it.
QWidget* hostFor(QPointer<QWidget> context) { return context ? context.data() : currentScreenContext.data(); }

// Without the exit flag nothing closes the notice: not Esc, not the title bar, not reject().
class NoticeDialog final : public QDialog {
public:
    NoticeDialog(bool exitFlag, QWidget* parent) : QDialog(parent), m_exit(exitFlag) {}
    // Esc arrives here. The notice's own close button goes through accept() instead, which is not
    // overridden.
    void reject() override {
        if (m_exit)
            QDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (m_exit)
            QDialog::closeEvent(event);
        else
            event->ignore();
    }

private:
    bool m_exit;
};

void showAsDialog(QPointer<QWidget> context, UnderMaintenance* screen) {
    // The flag has to come from the screen before the dialog is built, because NoticeDialog fixes
    // it at construction. With no host the dialog has no parent and is sized against the primary
    // screen below.
    auto* dialog = new NoticeDialog(screen->exitFlag(), hostFor(context) ? hostFor(context)->window() : nullptr);
    dialog->setObjectName(QStringLiteral("underMaintenanceDialog"));
    // The screen becomes a child of the dialog below, so closing the dialog frees both.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    // Changing a window flag hides a visible window, so this has to come before open().
    if (!screen->exitFlag())
        dialog->setWindowFlag(Qt::WindowCloseButtonHint, false);
    dialog->setWindowTitle(getLocalizedLabel(QStringLiteral("vopa")));
    auto* v = new QVBoxLayout(dialog);
    v->setContentsMargins(0, 0, 0, 0);
    screen->setParent(dialog);
    v->addWidget(screen);
    QObject::connect(screen, &UnderMaintenance::closeRequested, dialog, &QDialog::accept);
    // As large as the notice, as far as the window (or the screen) allows. A notice that fits has
    // nothing to scroll: the scroll area would otherwise keep a bar from a layout pass made before
    // the dialog had its size.
    QSize room(1280, 960);
    if (QWidget* host = dialog->parentWidget())
        room = host->size();
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        room = s->availableGeometry().size();
    const QSize wanted = screen->contentSize();
    // Leaves 32 pixels of the room free in each direction but never goes below 200 by 200. A
    // notice wanting 352x700 in a 1280x960 window keeps its size; in a 400x500 window it becomes
    // 352x468, and the scroll bar stays available because 468 is less than 700.
    const QSize size = wanted.boundedTo(room - QSize(32, 32)).expandedTo(QSize(200, 200));
    if (auto* scroll = screen->findChild<QScrollArea*>(QStringLiteral("noticeScroll")); scroll && size.height() >= wanted.height())
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    dialog->resize(size);
    // open() does not block, so the handler reports `dialog` while the notice is still on the
    // screen.
    dialog->open();
}

// Prefers the navigator around the host, then the global one, and uses a separate window only when
// there is neither.
void showAsPage(QPointer<QWidget> context, UnderMaintenance* screen) {
    VopaNavigator* nav = hostFor(context) ? VopaNavigator::of(hostFor(context)) : nullptr;
    if (!nav)
        nav = navigatorKey.data();
    if (!nav) {
        // No page stack to cover: the page gets its own window.
        screen->setAttribute(Qt::WA_DeleteOnClose);
        screen->resize(1280, 960);
        screen->show();
        QObject::connect(screen, &UnderMaintenance::closeRequested, screen, &QWidget::close);
        return;
    }
    QPointer<UnderMaintenance> guard(screen);
    // With the navigator as context object, the connection ends when the navigator is destroyed,
    // so the captured raw pointer is not used after that.
    QObject::connect(screen, &UnderMaintenance::closeRequested, nav, [nav, guard] {
        if (guard)
            nav->closePage(guard);
    });
    nav->push(screen);
}

} // namespace

QString vopaBuildFlavour() { return flavourSlot(); }
void setVopaBuildFlavour(const QString& flavour) { flavourSlot() = flavour; }

// The handler compares this text exactly with the entries of the record's "platform" list, so case
// matters. Every system other than Windows and macOS reports LINUX.
QString vopaNoticePlatformName() {
#if defined(Q_OS_WIN)
    return QStringLiteral("WINDOWS");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("MACOS");
#else
    return QStringLiteral("LINUX");
#endif
}

// An ordered_json object keeps insertion order, so the first entry is the one written first, not
// the alphabetically first.
QString getLinkKey(const ojson& link) {
    if (!link.is_object() || link.empty())
        return {};
    return QString::fromStdString(link.begin().key());
}

// An address that is not a text gives an empty result, while getLinkKey still returns the caption
// of the same entry.
QString getLinkValue(const ojson& link) {
    if (!link.is_object() || link.empty() || !link.begin()->is_string())
        return {};
    return QString::fromStdString(link.begin()->get<std::string>());
}

UnderMaintenance::UnderMaintenance(std::optional<ojson> body, QString noticeKey, bool exitFlag, QWidget* parent)
    : QWidget(parent), m_body(std::move(body)), m_key(std::move(noticeKey)), m_exit(exitFlag) {
    setObjectName(QStringLiteral("UnderMaintenance"));
    // Reads m_body, since the parameter has been moved from. This must precede the layout:
    // readRecord sets m_dialog, the texts and the links that the bar and the card are built from.
    if (m_body) {
        if (const ojson* data = member(*m_body, "data"))
            readRecord(*data);
    }
    QVBoxLayout* v = vopaWhitePageColumn(this);
    // Only a closable page gets this bar. A closable popup has its close button inside the card,
    // and a notice without the exit flag has neither.
    if (!m_dialog && m_exit) {
        auto* bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("noticePageBar"));
        bar->setFixedHeight(56);
        auto* h = new QHBoxLayout(bar);
        auto* close = new QToolButton(bar);
        close->setObjectName(QStringLiteral("noticeClose"));
        close->setAccessibleName(getLocalizedLabel(QStringLiteral("close")));
        close->setAutoRaise(true);
        close->setIconSize(QSize(24, 24));
        close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::black, QSize(24, 24), 2.0)));
        connect(close, &QToolButton::clicked, this, &UnderMaintenance::closeRequested);
        h->addWidget(close);
        h->addStretch(1);
        v->addWidget(bar);
        m_bar = bar;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("noticeScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The card has a fixed width; only a short window scrolls, and only up and down.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Created without a parent because QScrollArea::setWidget takes ownership. The stretches
    // around the card keep it centred when the area is larger than the card.
    auto* holder = new QWidget;
    m_content = holder;
    auto* hv = new QVBoxLayout(holder);
    hv->setContentsMargins(16, 16, 16, 16);
    hv->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(buildCard());
    row->addStretch(1);
    hv->addLayout(row);
    hv->addStretch(1);
    scroll->setWidget(holder);
    v->addWidget(scroll, 1);
}

// Used by showAsDialog before the dialog is shown, so the size is computed from the layout rather
// than read from the widget's current geometry.
QSize UnderMaintenance::contentSize() const {
    if (!m_content)
        return {};
    // Measured as drawn: the style (and its sheets) settle the sizes of the buttons and texts. The
    // wrapped texts need the height they take at the card's width, which the plain size hint
    // underestimates.
    m_content->ensurePolished();
    const QSize hint = m_content->sizeHint();
    const int width = std::max(hint.width(), m_content->minimumSizeHint().width());
    // Takes the height at the chosen width when the layout wraps text. The 320 pixel card and the
    // two 16 pixel margins make that width 352 unless the layout asks for more.
    int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
    height = std::max(height, m_content->minimumSizeHint().height());
    // The bar lies outside the scrolled content, so its fixed 56 pixels are added separately.
    if (m_bar)
        height += m_bar->height();
    return {width, height};
}

// Each text field passes its present value as fallback, so what the record omits keeps the default
// from the class. The override step comes last because it replaces the general information text.
void UnderMaintenance::readRecord(const ojson& record) {
    m_code = text(record, "code", m_code);
    // An absent show type or code stays "undefined", the same fallback the handler uses. The two
    // must agree, or the stop mark written by toggleStop would not be found again.
    m_showType = text(record, "showtype", m_showType);
    m_dialog = m_showType == QLatin1String("POPUP");
    m_title = text(record, "title", m_title);
    m_description = text(record, "description", m_description);
    m_image = text(record, "image", m_image);
    m_information = text(record, "information", m_information);
    // Entries that are missing or not objects are skipped, and the rest close up: with link1 and
    // link3 only, the buttons become noticeLink1 and noticeLink2.
    for (const char* key : {"link1", "link2", "link3"})
        if (const ojson* link = member(record, key); link && link->is_object())
            m_links << *link;
    const ojson* overrides = member(record, "override_informations");
    if (!overrides || !overrides->is_object())
        return;
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Without a signed-in user the lookup uses group code "0", so an override under "0" addresses
    // that case.
    const QString mine = central.currentUser ? central.currentUser->groupCode : QStringLiteral("0");
    // An entry for the user's own group settles the matter even if it carries no notice: the
    // general information then stays and the other groups are not consulted.
    if (const ojson* own = member(*overrides, mine.toStdString().c_str())) {
        m_information = text(*own, "notice", m_information);
        return;
    }
    // With no entry for the own group, the notices of all groups in userGroups are gathered in the
    // order of the override map, not of the user's groups.
    QStringList collected;
    for (auto it = overrides->begin(); it != overrides->end(); ++it) {
        const QString code = QString::fromStdString(it.key());
        const bool inMyGroups = std::any_of(central.userGroups.cbegin(), central.userGroups.cend(),
                                            [&code](const GroupMain& g) { return g.groupCode == code; });
        if (!inMyGroups)
            continue;
        const QString notice = text(*it, "notice", QString());
        if (member(*it, "notice") && !notice.isNull() && member(*it, "notice")->is_string())
            collected << notice;
    }
    // Replaces the general text rather than adding to it: notices "A" and "B" show as two lines,
    // and with nothing gathered the general text remains.
    if (!collected.isEmpty())
        m_information = collected.join(QLatin1Char('\n'));
}

// Lays out the card from the fields that readRecord filled, so it reflects the record at
// construction and is not rebuilt later. The card has no parent here; the row layout in the
// constructor gives it one.
QWidget* UnderMaintenance::buildCard() {
    auto* card = new QWidget;
    card->setObjectName(QStringLiteral("noticeCard"));
    // Lets a plain QWidget paint the border and background from its style sheet.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#noticeCard{background:white;border:1px solid #E6E6E6;border-radius:10px;}"));
    // The side margins of 24 leave 272 pixels inside, the width the default picture is scaled to
    // fit.
    card->setFixedWidth(320);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(16);
    shadow->setOffset(0, 2);
    shadow->setColor(QColor(0, 0, 0, 40));
    card->setGraphicsEffect(shadow);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(24, 16, 24, 16);
    v->setSpacing(8);
    if (m_dialog && m_exit) {
        auto* top = new QHBoxLayout;
        top->addStretch(1);
        auto* close = new QToolButton(card);
        close->setObjectName(QStringLiteral("noticeClose"));
        close->setAccessibleName(getLocalizedLabel(QStringLiteral("close")));
        close->setFixedSize(28, 28);
        close->setIconSize(QSize(16, 16));
        close->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), Qt::white, QSize(16, 16), 2.0)));
        close->setStyleSheet(QStringLiteral("QToolButton{background:black;border-radius:14px;border:none;}"));
        connect(close, &QToolButton::clicked, this, &UnderMaintenance::closeRequested);
        top->addWidget(close);
        v->addLayout(top);
    }
    auto label = [card](const QString& t, int size, int weight, const QString& color, const char* name) {
        auto* l = new QLabel(t, card);
        l->setObjectName(QString::fromLatin1(name));
        // Record texts are shown literally, so markup in them appears as characters instead of
        // being interpreted.
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFont(vopaFont(size, weight));
        l->setStyleSheet(QStringLiteral("color:%1;").arg(color));
        return l;
    };
    v->addWidget(label(m_title, 20, QFont::Black, QStringLiteral("#757575"), "noticeTitle"));
    v->addWidget(label(getLocalizedLabel(QStringLiteral("vopa_copy")), 16, QFont::Normal, QStringLiteral("#757575"),
                       "noticeCopy"));
    // Three cases: "none" leaves the picture out, an empty text shows the default picture, and any
    // other text is loaded as an image address with the default picture handed along.
    if (m_image != QLatin1String("none")) {
        QWidget* picture = nullptr;
        if (m_image.isEmpty()) {
            auto* l = new QLabel(card);
            l->setPixmap(VopaDefault::school_default().scaled(QSize(272, 153), Qt::KeepAspectRatio, Qt::SmoothTransformation));
            l->setAlignment(Qt::AlignCenter);
            picture = l;
        } else {
            picture = new VopaNetworkImage(m_image, VopaDefault::school_default(), VopaNetworkImage::Fit::cover, 13, card);
            picture->setFixedHeight(153);
        }
        picture->setObjectName(QStringLiteral("noticeImage"));
        v->addWidget(picture);
    }
    QLabel* desc = label(m_description, 14, QFont::Normal, QStringLiteral("#757575"), "noticeDescription");
    // A fixed width gives the word wrap a definite line length, on which the height measured by
    // contentSize depends.
    desc->setFixedWidth(256);
    v->addWidget(desc, 0, Qt::AlignHCenter);
    v->addSpacing(16);
    QLabel* info = label(m_information, 14, QFont::Normal, QStringLiteral("#757575"), "noticeInformation");
    info->setFixedWidth(256);
    v->addWidget(info, 0, Qt::AlignHCenter);
    int n = 0;
    for (const ojson& link : std::as_const(m_links)) {
        auto* b = new QPushButton(getLinkKey(link), card);
        b->setObjectName(QStringLiteral("noticeLink%1").arg(++n));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(vopaFont(16, QFont::Normal));
        b->setStyleSheet(QStringLiteral("QPushButton{color:#6EA9E6;border:none;background:transparent;}"));
        // The address is copied into the handler, so a click does not depend on the loop variable
        // or on m_links.
        const QString address = getLinkValue(link);
        connect(b, &QPushButton::clicked, this, [address] { vopaOpenWebLink(address); });
        v->addWidget(b, 0, Qt::AlignHCenter);
    }
    if (m_dialog) {
        auto* stop = new QCheckBox(QStringLiteral("그만 보기"), card);
        stop->setObjectName(QStringLiteral("noticeStop"));
        stop->setChecked(m_stop);
        // clicked fires on user action only, unlike toggled, so setting the box from code cannot
        // flip the stored mark.
        connect(stop, &QCheckBox::clicked, this, [this] { toggleStop(); });
        v->addWidget(stop, 0, Qt::AlignRight);
    }
    return card;
}

// Clears the stored stop marks before writing the new state, so only the notice shown last keeps
// one. The mark belongs to a show type and code, so a notice with a new code is not held back by
// it.
void UnderMaintenance::toggleStop() {
    removeVopaPreferByPrefix({QStringLiteral("zorv_service_noti_nomoreshow")});
    m_stop = !m_stop;
    setVopaPreferBool(QStringLiteral("zorv_service_noti_nomoreshow"), m_showType, m_code, m_stop);
}

// Checks the reply step by step and shows at most one notice. Any exception from a malformed
// record is logged and reported as `nothing`, so callers need no error handling for the reply's
// content.
VopaServiceNoticeShown zorvHandleServiceState(QPointer<QWidget> context, const ZorvServiceState& reply) {
    try {
        ZorvServiceStatus state = reply.state;
        std::optional<ojson> body = reply.data;
        // The test state swaps in the sample record and then runs as a real update notice, with
        // all the same checks.
        if (state == ZorvServiceStatus::newversion_test) {
            body = sampleBody();
            state = ZorvServiceStatus::newversion;
        }
        switch (state) {
        case ZorvServiceStatus::running:
            zorvDebugPrint(QStringLiteral("ZorvServiceStatus.running"));
            return VopaServiceNoticeShown::nothing;
        // Maintenance ignores platform, build number and stored marks, so it shows at every check.
        // Its exit flag is always false, whatever the record says, so the notice offers no close
        // button.
        case ZorvServiceStatus::maintenance: {
            zorvDebugPrint(QStringLiteral("ZorvServiceStatus.maintenance"));
            const ojson* data = body ? member(*body, "data") : nullptr;
            // Without a record the show type is empty and matches neither form, so nothing is
            // shown.
            const QString showType = data ? strictText(*data, "showtype", QStringLiteral("undefined")) : QString();
            if (showType == QLatin1String("POPUP")) {
                showAsDialog(context, new UnderMaintenance(body, QString(), false));
                return VopaServiceNoticeShown::dialog;
            }
            if (showType == QLatin1String("FULL_SCREEN")) {
                showAsPage(context, new UnderMaintenance(body, QString(), false));
                return VopaServiceNoticeShown::page;
            }
            return VopaServiceNoticeShown::nothing;
        }
        // Here a missing record is an error, unlike in the maintenance case. Past this test `body`
        // is known to hold a value, which the uses of *body below rely on.
        case ZorvServiceStatus::newversion: {
            const ojson* data = body ? member(*body, "data") : nullptr;
            if (!data)
                throw std::runtime_error("the update notice has no record");
            const ojson* platform = member(*data, "platform");
            if (platform && !platform->is_array())
                throw std::runtime_error("type error: \"platform\" is not a list");
            // One matching entry is enough, and entries that are not texts are skipped. A missing
            // list matches no platform, so such a notice shows only in development builds.
            bool forMe = false;
            if (platform)
                for (const ojson& p : *platform)
                    forMe = forMe || (p.is_string() && QString::fromStdString(p.get<std::string>()) == vopaNoticePlatformName());
            if (!forMe && !isDev())
                return VopaServiceNoticeShown::nothing;
            const ojson* exit = member(*data, "enable_exit");
            if (exit && !exit->is_boolean())
                throw std::runtime_error("type error: \"enable_exit\" is not a boolean");
            // A missing "enable_exit" counts as false: the update notice cannot be closed unless
            // the record allows it.
            const bool exitFlag = exit && exit->get<bool>();
            const QString showType = strictText(*data, "showtype", QStringLiteral("undefined"));
            const QString code = strictText(*data, "code", QStringLiteral("undefined"));
            // Joins the day code and the notice code, so the same notice gets a new key when
            // _todayCode() changes.
            const QString noticeKey = VOPA_INTERFACE_PROVIDER::_todayCode() + QLatin1Char(':') + code;
            // A key different from the last one drops the old read marks before they are consulted
            // below. With the same key they stay, so a popup already shown under it is not
            // repeated.
            if (noticeKey != getVopaPreferString(QStringLiteral("zorv_service_noti_last"), QString(), QString())) {
                setVopaPreferString(QStringLiteral("zorv_service_noti_last"), QString(), QString(), noticeKey);
                removeVopaPreferByPrefix({QStringLiteral("zorv_service_noti_read")});
            }
            VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
            // The comparison is strict: build 122 is offered 123, build 123 is not. Development
            // builds skip it.
            const bool newer = isDev() || central.buildNumber < buildNember(*data);
            const bool read =
                !isDev() && getVopaPreferBool(QStringLiteral("zorv_service_noti_read"), showType, noticeKey);
            // Looked up by code alone, without the day code, so the user's choice lasts beyond the
            // day. It also holds in development builds, which ignore only the read mark.
            const bool stopped = getVopaPreferBool(QStringLiteral("zorv_service_noti_nomoreshow"), showType, code);
            const bool due = !read && !stopped;
            if (showType == QLatin1String("POPUP") && due && newer) {
                // Stores the whole body under "data", so the notice record itself lies one level
                // deeper, at data.data.
                central.serverStatus = ojson::object({{"state", "newversion"}, {"data", *body}});
                // Written before the dialog opens, so another check under the same key finds the
                // popup read even while it is still up.
                setVopaPreferBool(QStringLiteral("zorv_service_noti_read"), showType, noticeKey, true);
                showAsDialog(context, new UnderMaintenance(body, noticeKey, exitFlag));
                return VopaServiceNoticeShown::dialog;
            }
            // No read mark is written here, so the page comes back at later checks for as long as
            // the build is older and no stored mark holds it back.
            if (showType == QLatin1String("FULL_SCREEN") && due && newer) {
                central.serverStatus = ojson::object({{"state", "newversion"}, {"data", *body}});
                showAsPage(context, new UnderMaintenance(body, noticeKey, exitFlag));
                return VopaServiceNoticeShown::page;
            }
            return VopaServiceNoticeShown::nothing;
        }
        default:
            return VopaServiceNoticeShown::nothing;
        }
    } catch (const std::exception& e) {
        zorvDebugPrint(QStringLiteral("zorvServiceCheck() error: ") + QString::fromUtf8(e.what()));
        return VopaServiceNoticeShown::nothing;
    }
}

// The screen can be destroyed while the request is pending. The context is a QPointer held by
// value, so it then turns null and hostFor falls back to the current screen.
QCoro::Task<VopaServiceNoticeShown> zorvServiceCheckTask(QPointer<QWidget> context) {
    const HttpHelper helper;
    const ZorvServiceState state = co_await helper.checkServer();
    co_return zorvHandleServiceState(context, state);
}

// The returned task is dropped on purpose of a fire-and-forget call: a QCoro task runs on without
// its Task object, and the outcome is not reported.
void zorvServiceCheck(QPointer<QWidget> context) { zorvServiceCheckTask(context); }

namespace {
// Runs the check once, when its screen first shows: the screen has started, and its window is
// there to carry the notice.
class ServiceCheckOnStart final : public QObject {
public:
    // As a child of the screen, the filter is freed with it if the screen is never shown.
    explicit ServiceCheckOnStart(QWidget* screen) : QObject(screen) { screen->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            // Removed before the check starts, so a later show of the same screen cannot start a
            // second one.
            watched->removeEventFilter(this);
            zorvServiceCheck(QPointer<QWidget>(static_cast<QWidget*>(watched)));
            // Deletion is deferred because this object is still running its own event filter.
            deleteLater();
        }
        // Returning false passes every event on, so the screen handles its show event as usual.
        return false;
    }
};
} // namespace

// A null screen is ignored. The new object is not leaked, since the screen becomes its parent.
void zorvServiceCheckOnStart(QWidget* screen) {
    if (screen)
        new ServiceCheckOnStart(screen);
}
