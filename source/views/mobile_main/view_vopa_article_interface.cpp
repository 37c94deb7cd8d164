/*
 * Shows a room's notices as a list of cards, opens one in a detail view, and runs the menu that
 * copies, shares, posts again, takes down or deletes a notice. Server records go through
 * vopaNoticeEntryOf, which joins each to its chat message, into the shared list m_notices, from
 * which rebuildPage makes the cards. A card's state change goes to the server, then back to the
 * page for a reload and out to the room as a signal. Card and detail view share header, menu and
 * picture loading in VopaArticleBase, where pictures wait until m_cacheDone is set.
 */
#include "views/mobile_main/view_vopa_article_interface.h"

#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_send_pipeline.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "lib_data/lib_vopa_data_shared_preference.h"
#include "library_widgets/lib_Advertisement_Widgets.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_notice_pictures.h"
#include "library_widgets/lib_vopa_popup_menu.h"
#include "library_widgets/vopaMarkDown.h"
#include "models/model_chat_message_pool.h"
#include "models/model_json.h"
#include "models/model_room_notices.h"
#include "platform/vopa_clipboard.h"
#include "platform/vopa_clock.h"
#include "platform/vopa_file_host.h"
#include "platform/vopa_phone_facilities.h"
#include "platform/vopa_url_opener.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"

#include <QApplication>
#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

// ---- entries

QString VopaNoticeEntry::state() const { return vopaNoticeText(contents, "state"); }

// A missing key, a null and an empty text all come back as an empty string, so callers cannot tell
// them apart and need no check of their own.
QString vopaNoticeText(const Json& record, const char* key) {
    const Json* v = model_json::find(record, key);
    return model_json::absentOrNull(v) ? QString() : model_json::textOf(*v);
}

// Gives nothing for a record that is no object, is in state "D", or names a message absent from
// the given list. The record supplies state, codes and date; the message supplies text, link and
// pictures, which is why a notice cannot be built without it.
std::optional<VopaNoticeEntry> vopaNoticeEntryOf(const Json& record, const ChatMessageList& messages,
                                                 const QString& groupcode, bool withThumb) {
    if (!record.is_object() || vopaNoticeText(record, "state") == QLatin1String("D"))
        return std::nullopt;
    const QString msgcode = vopaNoticeText(record, "msgcode");
    const auto found = std::find_if(messages.cbegin(), messages.cend(),
                                    [&](const ChatMessagePtr& m) { return m && m->code == msgcode; });
    if (found == messages.cend())
        return std::nullopt;
    const ChatMessage& m = **found;
    VopaNoticeEntry e;
    e.contents = record;
    // The change date becomes the "time" that the header and the media item read later. The
    // contains test must come first, because reading a missing key through a const nlohmann json
    // object is undefined.
    e.contents["time"] = record.contains("modifydate") ? record["modifydate"] : Json("");
    e.articlecode = vopaNoticeText(record, "articlecode");
    e.msgcode = msgcode;
    e.usercode = vopaNoticeText(record, "usercode");
    const Json* firstLink = m.linkdatas.isEmpty() ? nullptr : &m.linkdatas.first();
    e.link = firstLink ? vopaNoticeText(*firstLink, "url") : QString();
    e.image = m.attachedimages.isEmpty() ? QString() : m.attachedimages.first().file;
    // An attached picture wins over the link's preview. With no attachment and a link whose
    // thumbimage is "t.png", image becomes "t.png" while thumb stays empty, as thumb is taken from
    // attachments only.
    if (firstLink && e.image.isEmpty())
        e.image = vopaNoticeText(*firstLink, "thumbimage");
    if (withThumb)
        e.thumb = m.attachedimages.isEmpty() ? QString() : m.attachedimages.first().thumb_w128;
    // A non-empty "override" in the record replaces the text of the chat message.
    const QString override_ = vopaNoticeText(record, "override");
    e.description = override_.isEmpty() ? m.message : override_;
    e.owner = VOPA_INTERFACE_INSTANCE.PickUserFromPool(groupcode, e.usercode, true);
    e.time = vopaNoticeText(record, "modifydate");
    return e;
}

// Any state other than "N" and "D", an empty one included, counts as a registration.
QString vopaNoticeTaskCode(const QString& state) {
    if (state == QLatin1String("N"))
        return QStringLiteral("notice_disable");
    if (state == QLatin1String("D"))
        return QStringLiteral("notice_delete");
    return QStringLiteral("notice_registration");
}

// The limit counts UTF-16 units: a text of 100 stays whole, one of 101 becomes its first 100 plus
// three dots, 103 in all.
QString vopaNoticeCardText(const QString& description) {
    return description.size() > 100 ? description.left(100) + QStringLiteral("...") : description;
}

// Hides site icons that came in as a link's preview, for example "img/favicon.ico". Only the
// display is affected: the entry keeps the address, and sharing still uses it.
bool vopaNoticeShowsImage(const QString& image) {
    return !image.isEmpty() && !image.contains(QLatin1String("favicon"));
}

// Without a notice only copy and share are offered. State "N" adds posting again and "Y" adds
// taking down, never both. Deleting is offered only when the record's usercode equals the
// signed-in one; an empty signed-in code matches nothing, not even a record without a usercode.
QList<VopaNoticeMenuEntry> vopaNoticeMenuEntries(const VopaNoticeEntry* n, const QString& signedIn) {
    QList<VopaNoticeMenuEntry> out;
    out.append({QStringLiteral("복사하기"), QStringLiteral(":/icons/content_copy.svg"), QStringLiteral("copy")});
    if (n && n->state() == QLatin1String("N"))
        out.append({QStringLiteral("재공지하기"), QStringLiteral(":/icons/plus.svg"), QStringLiteral("set_notification")});
    if (n && n->state() == QLatin1String("Y"))
        out.append({QStringLiteral("공지 내리기"), QStringLiteral(":/icons/minus.svg"),
                    QStringLiteral("remove_notification")});
    out.append({getLocalizedLabel(QStringLiteral("share")), QStringLiteral(":/icons/share_outline.svg"),
                QStringLiteral("share")});
    if (n && !signedIn.isEmpty() && vopaNoticeText(n->contents, "usercode") == signedIn)
        out.append({QStringLiteral("삭제하기"), QStringLiteral(":/icons/delete.svg"),
                    QStringLiteral("delete_notification")});
    // Each entry but the last gets a divider, so the menu does not end in a line.
    for (qsizetype i = 0; i + 1 < out.size(); ++i)
        out[i].dividerBelow = true;
    return out;
}

namespace {

QString signedInCode() {
    const UserPtr& me = VOPA_INTERFACE_INSTANCE.currentUser;
    return me ? me->userCode : QString();
}

// Prefers the width of the window that holds the widget, then the primary screen, then 480 when
// there is no screen. A null widget goes straight to the screen.
double screenWidthOf(const QWidget* w) {
    if (const QWidget* win = w ? w->window() : nullptr; win && win->width() > 0)
        return win->width();
    const QScreen* s = QApplication::primaryScreen();
    return s ? s->availableSize().width() : 480;
}

QLabel* plainLabel(const QString& text, int px, QWidget* parent, int weight = 400) {
    auto* l = new QLabel(parent);
    // Names and notice texts are written by users; plain format shows any tags in them as typed
    // instead of rendering them.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(vopaFont(px, weight));
    return l;
}

} // namespace

// ---- the list page

VopaArticleListView::VopaArticleListView(VopaChatDataPtr chatData_, Articletype articletype_, QString title_,
                                         std::shared_ptr<VopaNoticeEntries> notices, QWidget* parent)
    : QWidget(parent), chatData(std::move(chatData_)), articletype(articletype_), title(std::move(title_)),
      m_notices(notices ? std::move(notices) : std::make_shared<VopaNoticeEntries>()) {
    // When the caller passes a list, it is shared, so a reload here also changes what the caller
    // holds; a null pointer gives the page a list of its own.
    setObjectName(QStringLiteral("VopaArticleListView"));
    setAutoFillBackground(true);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 0, 12, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("articleListBack"));
    back->setAutoRaise(true);
    back->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/arrow_back.svg"), Qt::black, QSize(24, 24),
                                      devicePixelRatioF())));
    back->setIconSize(QSize(24, 24));
    connect(back, &QToolButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    h->addWidget(back);
    // The page shows its fixed title whatever the caller passed.
    QLabel* titleLabel = plainLabel(QStringLiteral("공지 목록"), 17, bar, 700);
    titleLabel->setObjectName(QStringLiteral("articleListTitle"));
    h->addWidget(titleLabel, 1);
    v->addWidget(bar);
    v->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("articleListScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHost = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(8);
    // This stretch stays the last item of the layout and pushes the cards to the top. rebuildPage
    // counts on it being there.
    m_list->addStretch();
    scroll->setWidget(m_listHost);
    v->addWidget(scroll, 1);
    // Shows the entries handed in by the caller right away; the server's answer replaces them when
    // the detached update below finishes.
    rebuildPage();
    vopaSignalDetach(updateAricleView(QStringLiteral("init")), "VopaArticleListView init", zorvDebugPrint);
}

// The layout also holds the advertisement frame and the stretch. The stretch has no widget and the
// frame fails the cast, so only cards remain, in the order shown.
QList<QWidget*> VopaArticleListView::articleWidgets() const {
    QList<QWidget*> out;
    for (int i = 0; i < m_list->count(); ++i)
        if (QWidget* w = m_list->itemAt(i)->widget(); w && qobject_cast<VopaArticleItem*>(w))
            out << w;
    return out;
}

// Fetches the room's notices, refills m_notices and rebuilds the cards. The text arguments are
// taken by value so that they outlive the caller across the wait; the first is used for the log
// only and the second is ignored. Without a room it ends before any rebuild, and reloaded is not
// emitted.
QCoro::Task<void> VopaArticleListView::updateAricleView(QString where, QString) {
    QPointer<VopaArticleListView> self(this);
    const RoomMainPtr room = chatData ? chatData->getRoomInfo() : nullptr;
    zorvDebugPrint(QStringLiteral("VopaArticleListView / updateAricleView() where:") + where + QLatin1Char(' ') +
                   (room ? room->roomCode : QString()));
    if (!room)
        co_return;
    const QList<Json> records = co_await updateArticles(room);
    // The page may have been closed while the server answered, and no member may be touched then.
    if (!self)
        co_return;
    // An empty answer keeps the entries already held; the page is still rebuilt and reloaded is
    // still emitted.
    if (!records.isEmpty()) {
        m_notices->clear();
        for (const Json& r : records) {
            std::optional<VopaNoticeEntry> e = vopaNoticeEntryOf(r, chatData->messages, chatData->groupCode, false);
            if (!e)
                continue;
            // Active notices go to the front and the rest to the back. Records in the order N1,
            // Y1, N2, Y2 end up as Y2, Y1, N1, N2, so among active ones the last received stands
            // first.
            if (e->state() == QLatin1String("Y"))
                m_notices->prepend(std::move(*e));
            else
                m_notices->append(std::move(*e));
        }
        // Finds the foremost active notice, Y2 in the order above, and saves its article code
        // under this group and room.
        const auto active = std::find_if(m_notices->cbegin(), m_notices->cend(),
                                         [](const VopaNoticeEntry& e) { return e.state() == QLatin1String("Y"); });
        if (active != m_notices->cend()) {
            setVopaPreferBool(QStringLiteral("notice_enabled"), chatData->groupCode, room->roomCode, true);
            setVopaPreferBool(QStringLiteral("notice_visible"), chatData->groupCode, room->roomCode, false);
            setVopaPreferString(QStringLiteral("notice_articlecode"), chatData->groupCode, room->roomCode,
                                active->articlecode);
        }
    }
    ++m_reloads;
    rebuildPage();
    emit reloaded();
}

void VopaArticleListView::rebuildPage() {
    // Stops at one item, which is the trailing stretch.
    while (m_list->count() > 1) {
        QLayoutItem* item = m_list->takeAt(0);
        // Deleting a layout item does not delete its widget. The old card is hidden at once but
        // destroyed only from the event loop, because the reload may have been started by that
        // very card while its own code is still running.
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    int at = 0;
    // The advertisement goes in at index 0, and each card follows at the next index, always ahead
    // of the stretch.
    m_list->insertWidget(at++, ADVERTISEMENT_FRAME_STD(VOPA_INTERFACE_INSTANCE.currentGroup.groupTypeText, m_listHost));
    QPointer<VopaArticleListView> self(this);
    for (const VopaNoticeEntry& e : std::as_const(*m_notices)) {
        // vopaNoticeEntryOf already drops deleted records, but a list passed in by the caller need
        // not have come through it.
        if (e.state() == QLatin1String("D"))
            continue;
        auto* card = new VopaArticleItem(
            Articletype::notification, e.state() == QLatin1String("Y"), e.owner, chatData, e, e.description,
            [self](QString where, QString code) {
                // The card keeps this callback and may call it after a long server wait, so the
                // page is reached through a guarded pointer.
                if (self)
                    vopaSignalDetach(self->updateAricleView(where, code), "VopaArticleListView reload", zorvDebugPrint);
            },
            m_listHost);
        m_list->insertWidget(at++, card);
    }
}

// ---- common part of cards and the detail view

VopaArticleBase::VopaArticleBase(Articletype articletype_, VopaNoticeEntry notice, QString description_,
                                 UserPtr owner_, QWidget* parent)
    : QWidget(parent), articletype(articletype_), m_notice(std::move(notice)), description(std::move(description_)),
      owner(std::move(owner_)) {}

// Describes the notice's picture for the media viewer. The index is 0 because callers pass a list
// of this one item, and "time" is the value that vopaNoticeEntryOf wrote into the contents.
Json VopaArticleBase::mediaItem() const {
    Json item = Json::object();
    item["msgcode"] = vopaNoticeText(m_notice.contents, "msgcode").toStdString();
    item["usercode"] = vopaNoticeText(m_notice.contents, "usercode").toStdString();
    item["userinfomation"] = ownerName().toStdString();
    item["index"] = 0;
    item["file"] = m_notice.image.toStdString();
    item["cachedfile"] = nullptr;
    item["time"] = vopaNoticeText(m_notice.contents, "time").toStdString();
    return item;
}

QString VopaArticleBase::ownerName() const { return owner ? getUserNameFromInfomation(*owner) : QString(); }

QList<VopaNoticeMenuEntry> VopaArticleBase::menuEntries() const {
    return vopaNoticeMenuEntries(menuNotice(), signedInCode());
}

// Fetches the picture into the file cache and works out whether it is a GIF. m_cacheDone is set at
// the end whether or not a file was obtained, because pictureLabel waits for that flag and not for
// a path. Only if the view is gone does the method leave without setting it.
QCoro::Task<void> VopaArticleBase::_initializeCache(QString url, QString logName) {
    QPointer<VopaArticleBase> self(this);
    zorvDebugPrint(QStringLiteral("_initializeCache(") + logName + QLatin1Char(')'));
    std::optional<QString> mime;
    if (!cachedFilePath) {
        if (vopaIsWebImageAddress(url)) {
            const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(url);
            if (!self)
                co_return;
            if (file)
                cachedFilePath = file->path;
        }
    } else if (!QFileInfo::exists(*cachedFilePath)) {
        // A remembered path whose file has vanished is dropped, and this call does not fetch it
        // again; the picture is then shown with an empty path.
        cachedFilePath.reset();
    }
    if (cachedFilePath) {
        // The type is judged by the name alone and the file is not read. An address ending in
        // "a.gif?x=1" has the file name "a.gif", so it counts as a GIF even if the cached file
        // carries another suffix.
        const QMimeType type = QMimeDatabase().mimeTypeForFile(QUrl(url).fileName(), QMimeDatabase::MatchExtension);
        m_isGIF = QFileInfo(*cachedFilePath).suffix().toUpper().contains(QLatin1String("GIF")) ||
                  (type.isValid() && !type.isDefault() && type.name().toUpper().contains(QLatin1String("GIF")));
    }
    m_cacheDone = true;
}

// Returns the label at once with a spinner in it; the picture follows when _initializeCache is
// through. A constructor that calls this must therefore have started the cache or set m_cacheDone
// itself, or the spinner would stay.
QLabel* VopaArticleBase::pictureLabel(QSize size, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QStringLiteral("articleImage"));
    l->setFixedSize(size);
    l->setAlignment(Qt::AlignCenter);
    vopaShowNoticeSpinner(l, 50);
    QPointer<QLabel> label(l);
    QPointer<VopaArticleBase> self(this);
    // The lambda captures nothing on purpose: a coroutine keeps copies of its parameters, whereas
    // captures would die with the lambda object when pictureLabel returns. It looks at the flag
    // every 30 ms and gives up once the view or the label is destroyed.
    auto waitAndShow = [](QPointer<VopaArticleBase> self, QPointer<QLabel> label, QSize size) -> QCoro::Task<void> {
        while (self && !self->m_cacheDone)
            co_await QCoro::sleepFor(std::chrono::milliseconds(30));
        if (!self || !label)
            co_return;
        vopaShowNoticePicture(label, size, self->cachedFilePath.value_or(QString()), self->m_isGIF);
    };
    vopaSignalDetach(waitAndShow(self, label, size), "VopaArticle picture", zorvDebugPrint);
    return l;
}

// Builds the row with avatar, name, time and, if asked, the menu button. It works without an
// owner: the name is then empty and the avatar keeps its placeholder.
QWidget* VopaArticleBase::buildHeader(QWidget* parent, bool showMenu) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("articleHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(12, 8, 4, 8);
    auto* avatar = new QLabel(header);
    avatar->setFixedSize(32, 32);
    // Called with an empty path first so that the avatar has something to show until, or unless,
    // the download succeeds.
    vopaShowNoticePicture(avatar, QSize(32, 32), QString(), false);
    h->addWidget(avatar);
    QString address = owner ? owner->userimagethumb : QString();
    if (vopaIsWebImageAddress(address)) {
        QPointer<QLabel> target(avatar);
        auto load = [](QPointer<QLabel> target, QString address) -> QCoro::Task<void> {
            const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(address);
            if (target && file)
                vopaShowNoticePicture(target, QSize(32, 32), file->path, false);
        };
        vopaSignalDetach(load(target, address), "VopaArticle avatar", zorvDebugPrint);
    }
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    QLabel* name = plainLabel(ownerName(), 14, header, 700);
    name->setObjectName(QStringLiteral("articleOwner"));
    name->setMaximumWidth(250);
    name->setWordWrap(true);
    column->addWidget(name);
    auto* line = new QHBoxLayout;
    QLabel* time = plainLabel(getLocalTimeFormatString(vopaNoticeText(m_notice.contents, "time")), 11, header);
    time->setObjectName(QStringLiteral("articleTime"));
    time->setStyleSheet(QStringLiteral("color: grey;"));
    line->addWidget(time);
    // Only the notification type carries the mark. It is set when the header is built, so a
    // changed state shows up once the list has been rebuilt with new cards.
    if (articletype == Articletype::notification && m_notice.state() == QLatin1String("Y")) {
        QLabel* mark = plainLabel(QStringLiteral("[공지]"), 11, header, 700);
        mark->setObjectName(QStringLiteral("articleActiveMark"));
        line->addWidget(mark);
    }
    line->addStretch();
    column->addLayout(line);
    h->addLayout(column, 1);
    if (showMenu) {
        auto* more = new QToolButton(header);
        more->setObjectName(QStringLiteral("articleMenuButton"));
        more->setAutoRaise(true);
        more->setText(QStringLiteral("⋯"));
        more->setFont(vopaFont(20, 700));
        more->setFixedSize(36, 36);
        // The menu opens as soon as the pointer goes down.
        connect(more, &QToolButton::pressed, this, [this, more] {
            _showPopupMenu(more->mapToGlobal(QPoint(more->width() / 2, more->height() / 2)));
        });
        h->addWidget(more);
    }
    return header;
}

// The entries are worked out at each opening, so a state changed since the last time gives the
// matching choices.
void VopaArticleBase::_showPopupMenu(QPoint globalPosition) {
    QList<ZorvPopupMenuItem> items;
    QPointer<VopaArticleBase> self(this);
    for (const VopaNoticeMenuEntry& e : menuEntries()) {
        // Each action holds its own copy of the value. It closes the shared menu first, and then
        // runs only if the view that opened it still exists.
        const QString value = e.value;
        items.append({[self, value] {
                          vopaContextMenu().close();
                          if (self)
                              vopaSignalDetach(self->runMenuValue(value), "notice menu", zorvDebugPrint);
                      },
                      e.label, e.icon, e.dividerBelow});
    }
    vopaSignalDetach(vopaContextMenu().show(this, globalPosition, items), "notice menu", zorvDebugPrint);
}

// Copies the full text, not the version that vopaNoticeCardText cuts for the card.
void VopaArticleBase::_copyToClipboard() { VopaClipboard::instance().setText(description); }

void VopaArticleBase::_ShareToClipboard() { VopaClipboard::instance().setText(description); }

void VopaArticleBase::_shareMessage(const QString& text) {
    if (!VopaPhoneFacilities::instance().shareText(text))
        zorvDebugPrint(QStringLiteral("공유 실패 : ") + QStringLiteral("the share sheet refused the text"));
}

// Puts a copy of the cached picture under a readable name in the temporary folder and shows it in
// the file manager. Any failed step ends the method silently: an address that is not a web
// picture, no cached file, no usable target path, or a failed copy.
QCoro::Task<void> VopaArticleBase::_shareImage(QString url, QString ownerName_, QString text) {
    zorvDebugPrint(QStringLiteral("_shareImage() url:") + url + QStringLiteral(" owner:") + ownerName_ +
                   QStringLiteral(" desc:") + text);
    // Only web pictures, through the file cache and its size cap; never opened or run.
    if (!vopaIsWebImageAddress(url))
        co_return;
    const std::optional<VopaCachedFile> file = co_await getCachedFileFromUrl(url);
    if (!file)
        co_return;
    const QString stamp = getLocalTimeFormatString(VopaClock::instance().now().toString(Qt::ISODateWithMs));
    const QString name = QStringLiteral("ZORV_") + ownerName_ + QStringLiteral("_[") + stamp + QStringLiteral("].png");
    const QString target = normalizeNFD2NFC(vopa_safe_name::freshPathInside(QDir::tempPath(), name));
    if (target.isEmpty())
        co_return;
    // QFile::copy refuses to overwrite, so a file left under the same name has to go first.
    QFile::remove(target);
    if (!QFile::copy(file->path, target))
        co_return;
    VopaFileHost::instance().revealFile(target);
}

// Carries out one menu value. Copy and share also work without a notice, state changes need one,
// and an unknown value does nothing.
QCoro::Task<void> VopaArticleBase::runMenuValue(QString value) {
    QPointer<VopaArticleBase> self(this);
    const VopaNoticeEntry* n = menuNotice();
    if (value == QLatin1String("copy")) {
        _copyToClipboard();
    } else if (value == QLatin1String("share")) {
        // The text reaches the clipboard before the owner is checked, so share has this effect
        // even where it stops on the next line.
        _ShareToClipboard();
        if (!sharesWithoutOwner() && !owner)
            co_return;
        if (!n || n->image.isEmpty())
            _shareMessage(description);
        else
            co_await _shareImage(n->image, ownerName(), description);
    } else if (n && (value == QLatin1String("set_notification") || value == QLatin1String("remove_notification") ||
                     value == QLatin1String("delete_notification"))) {
        // Maps the menu value to the state sent to the server: posting again gives "Y", taking
        // down "N" and deleting "D".
        const QString state = value == QLatin1String("set_notification")      ? QStringLiteral("Y")
                              : value == QLatin1String("remove_notification") ? QStringLiteral("N")
                                                                                : QStringLiteral("D");
        // The codes are read out as separate strings before the wait, so the call does not depend
        // on the notice staying in place. It reaches the implementation of the card or of the
        // detail view, which differ in what they do after the reply.
        const Json& c = n->contents;
        co_await _setChatNotify(vopaNoticeText(c, "roomcode"), vopaNoticeText(c, "msgcode"),
                                vopaNoticeText(c, "articlecode"), state);
    }
    Q_UNUSED(self);
}

// ---- the card

VopaArticleItem::VopaArticleItem(Articletype articletype_, bool isActive, UserPtr owner_, VopaChatDataPtr chatData_,
                                 VopaNoticeEntry notice, QString description_, VopaArticleUpdated onUpdated_,
                                 QWidget* parent)
    : VopaArticleBase(articletype_, std::move(notice), std::move(description_), std::move(owner_), parent),
      m_isActive(isActive), chatData(std::move(chatData_)), onUpdated(std::move(onUpdated_)) {
    // The name is what the style sheet's selector below matches. The constructor's parameters have
    // been moved into members by now, so the body must read the members.
    setObjectName(QStringLiteral("VopaArticleItem"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#VopaArticleItem { background: white; border-radius: 8px; }"));
    vopaSignalDetach(_initializeCache(m_notice.image, QStringLiteral("VopaArticleItem")), "_initializeCache(VopaArticleItem)",
                     zorvDebugPrint);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 8);
    v->setSpacing(0);
    v->addWidget(buildHeader(this, true));
    v->addWidget(VopaDivider::divider_h1wgrey25_forever(this));
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("articleBody"));
    body->installEventFilter(this);
    body->setCursor(Qt::PointingHandCursor);
    auto* b = new QVBoxLayout(body);
    b->setContentsMargins(16, 8, 16, 0);
    QLabel* text = plainLabel(vopaNoticeCardText(description), 14, body);
    text->setObjectName(QStringLiteral("articleText"));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Lets clicks on the text fall through to the body, whose event filter opens the detail view.
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    b->addWidget(text);
    if (vopaNoticeShowsImage(m_notice.image)) {
        // The window width less the 16 pixel margin on either side, at least 40, in a 16:9 shape:
        // a window of 480 gives 448 by 252.
        const int w = std::max(40, int(screenWidthOf(parent) - 32));
        QLabel* image = pictureLabel(QSize(w, int(w * 0.5625)), body);
        image->installEventFilter(this);
        b->addWidget(image);
    }
    v->addWidget(body);
}

// Handles left-button releases on the picture and on the body. Returning true for the picture also
// keeps the release from going on to the body, which would open the detail view as well.
bool VopaArticleItem::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (watched->objectName() == QLatin1String("articleImage")) {
            const QPoint global = me->globalPosition().toPoint();
            const QWidget* win = window();
            // Converted to window coordinates because tapImageAt compares it with half the
            // window's width, not half the picture's.
            const double x = win ? win->mapFromGlobal(global).x() : global.x();
            // Queued so that the viewer or sheet opens after the mouse event has been fully
            // delivered. With the card as context, the call is dropped if the card is destroyed
            // first.
            QMetaObject::invokeMethod(this, [this, x] { tapImageAt(x, screenWidthOf(this)); }, Qt::QueuedConnection);
            return true;
        }
        if (watched->objectName() == QLatin1String("articleBody")) {
            QMetaObject::invokeMethod(this, [this] { openDetailView(); }, Qt::QueuedConnection);
            return true;
        }
    }
    return VopaArticleBase::eventFilter(watched, event);
}

// The right half of the window leads to the detail view, the left half to the link or, without
// one, to the picture viewer. At a width of 480, x = 240 opens the details and x = 239 the link.
void VopaArticleItem::tapImageAt(double x, double screenWidth) {
    if (x >= screenWidth / 2) {
        openDetailView();
        return;
    }
    if (!m_notice.link.isEmpty()) {
        vopaOpenWebLink(m_notice.link);
        return;
    }
    openMediaViewer(this, QList<Json>{mediaItem()});
}

void VopaArticleItem::openDetailView() {
    // The null argument is the chat data, so a state change made from this sheet is not announced
    // to the room by the view.
    auto* view = new VopaArticleView(Articletype::notification, m_notice, description, owner, nullptr,
                                     QStringLiteral("자세히 보기"));
    vopaSignalDetach(showVopaBottomSheet(this, view), "VopaArticleView", zorvDebugPrint);
}

// Asks the server to change the state, then updates the card's own entry, has the page reload, and
// signals the room, in that order. An empty reply or a destroyed card gives false and changes
// nothing here.
QCoro::Task<bool> VopaArticleItem::_setChatNotify(QString roomcode, QString msgcode, QString articlecode, QString state) {
    QPointer<VopaArticleItem> self(this);
    zorvDebugPrint(QStringLiteral("_setChatNotify() in VopaArticleItem class"));
    const QList<Json> reply = co_await setChatArticle(QStringLiteral("modify"), roomcode, signedInCode(), msgcode,
                                                      QString(), state, articlecode);
    if (!self || reply.isEmpty())
        co_return false;
    // The server's record says what changed and when; the local clock does not.
    const Json& first = reply.first();
    // If the reply names no state, the requested one is taken.
    m_notice.contents["state"] = first.contains("state") ? first["state"] : Json(state.toStdString());
    if (first.contains("modifydate"))
        m_notice.contents["modifydate"] = first["modifydate"];
    // Starts the page's reload, which replaces this card. rebuildPage only schedules the deletion,
    // so the members used below are still there.
    if (onUpdated)
        onUpdated(QStringLiteral("modify ") + articlecode + QLatin1Char(' ') + state, articlecode);
    // Detached: the result does not wait for the signal, and true only says that the server
    // replied.
    if (chatData)
        vopaSignalDetach(orvaneSignal_About_Article(api_chatDrive::signalService(), chatData, first,
                                                    vopaNoticeTaskCode(state)),
                         "OrvaneSignal_About_Article", zorvDebugPrint);
    co_return true;
}

// ---- the detail view

VopaArticleView::VopaArticleView(Articletype articletype_, VopaNoticeEntry notice, QString description_, UserPtr owner_,
                                 VopaChatDataPtr chatDriver_, QString titlelabel_, QWidget* parent)
    : VopaArticleBase(articletype_, std::move(notice), std::move(description_), std::move(owner_), parent),
      chatDriver(std::move(chatDriver_)), titlelabel(std::move(titlelabel_)) {
    // Builds the full view of one notice or chat message: title bar, optional header, scrolling
    // text with picture, and an advertisement below the scroll area.
    setObjectName(QStringLiteral("VopaArticleView"));
    setAutoFillBackground(true);
    if (!m_notice.image.isEmpty())
        vopaSignalDetach(_initializeCache(m_notice.image, QStringLiteral("VopaArticleView")),
                         "_initializeCache(VopaArticleView)", zorvDebugPrint);
    else
        m_cacheDone = true;
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setFixedHeight(48);
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(4, 0, 12, 0);
    auto* close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("articleViewClose"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(QStringLiteral(":/icons/icon_pop.svg")));
    close->setIconSize(QSize(24, 24));
    connect(close, &QToolButton::clicked, this, [this] { vopaCloseCurrentPage(this); });
    h->addWidget(close);
    QLabel* title = plainLabel(titlelabel, 16, bar, 700);
    title->setObjectName(QStringLiteral("articleViewTitle"));
    h->addWidget(title, 1);
    v->addWidget(bar);
    // The menu button sits in the header, so a view without an owner has no menu either.
    if (owner)
        v->addWidget(buildHeader(this, true));
    v->addWidget(VopaDivider::divider_h1wgrey25_forever(this));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(16, 12, 16, 12);
    auto* body = new QTextEdit(content);
    body->setObjectName(QStringLiteral("articleViewBody"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    body->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Decided once from the text. Both branches use the same document class and font and allow
    // selection; they differ in whether markup is rendered or shown as written.
    m_markdown = globalMarkdownPatternRegistry().isMarkdown(description);
    if (m_markdown) {
        // Links are not tappable here; the text can be selected.
        auto* doc = new VopaMarkdownDocument(body);
        doc->setDefaultFont(vopaFont(14));
        vopaSetMarkdown(*doc, description);
        body->setDocument(doc);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    } else {
        auto* doc = new VopaMarkdownDocument(body);
        doc->setDefaultFont(vopaFont(14));
        doc->setPlainText(description);
        body->setDocument(doc);
        body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        body->setCursorWidth(1);
    }
    // Shrink-wrapped: the text's own height at the width it gets.
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height depends on the width, so each resize must lead to another fitBody.
    body->installEventFilter(this);
    m_bodyText = body;
    fitBody();
    c->addWidget(body);
    if (vopaNoticeShowsImage(m_notice.image)) {
        // A view made without a parent, as openDetailView does, takes the primary screen's width
        // here.
        const int w = std::max(40, int(screenWidthOf(parent) - 32));
        QLabel* image = pictureLabel(QSize(w, int(w * 0.5625)), content);
        image->installEventFilter(this);
        c->addWidget(image);
    }
    c->addStretch();
    scroll->setWidget(content);
    v->addWidget(scroll, 1);
    v->addWidget(ADVERTISEMENT_FRAME_STD(VOPA_INTERFACE_INSTANCE.currentGroup.groupTypeText, this));
}

// Gives the text box the height of its content, so that the outer scroll area does the scrolling;
// the box's own scroll bars are switched off.
void VopaArticleView::fitBody() {
    if (!m_bodyText)
        return;
    // A box of 60 pixels or less is taken as not laid out yet, and the window width less the side
    // margins stands in for it.
    const double w = m_bodyText->width() > 60 ? m_bodyText->viewport()->width() : screenWidthOf(this) - 32;
    m_bodyText->document()->setTextWidth(std::max(40.0, w));
    // The fraction is cut off and 8 pixels are added: a document 100.6 high gives a box of 108.
    m_bodyText->setFixedHeight(int(m_bodyText->document()->size().height()) + 8);
}

bool VopaArticleView::eventFilter(QObject* watched, QEvent* event) {
    // Setting the height causes another resize event, but at an unchanged width the second pass
    // finds the same height and the chain ends.
    if (watched == m_bodyText && event->type() == QEvent::Resize)
        fitBody();
    // The whole picture opens the viewer here; it is not split into halves as on the card.
    if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == QLatin1String("articleImage")) {
        openMediaViewer(this, QList<Json>{mediaItem()});
        return true;
    }
    return VopaArticleBase::eventFilter(watched, event);
}

// Sends the change and gives false if the reply is empty or the view was closed during the wait.
// There is no page callback as on the card.
QCoro::Task<bool> VopaArticleView::_setChatNotify(QString roomcode, QString msgcode, QString articlecode, QString state) {
    QPointer<VopaArticleView> self(this);
    zorvDebugPrint(QStringLiteral("_setChatNotify() in VopaArticleView class"));
    const QList<Json> reply = co_await setChatArticle(QStringLiteral("modify"), roomcode, signedInCode(), msgcode,
                                                      QString(), state, articlecode);
    if (!self || reply.isEmpty())
        co_return false;
    // Only a view given the room's chat data announces the change.
    if (chatDriver)
        vopaSignalDetach(orvaneSignal_About_Article(api_chatDrive::signalService(), chatDriver, reply.first(),
                                                    vopaNoticeTaskCode(state)),
                         "OrvaneSignal_About_Article", zorvDebugPrint);
    co_return true;
}

// Makes the detail view available to the chat as its full-text view, so it has to run before the
// chat asks for one.
void installVopaArticleViews() {
    setVopaChatFullTextViewFactory([](Json contents, QString description, User owner, VopaChatDataPtr chatDriver) {
        VopaNoticeEntry entry;
        // Only the inner "contents" object is kept, or an empty object if there is none. No image
        // is set, so the view shows text only and starts no download.
        entry.contents = contents.contains("contents") ? contents["contents"] : Json::object();
        // The owner is copied to the heap because the view keeps a shared pointer beyond this
        // call. As it is never null, the header with its menu is built, and the message type
        // leaves out the notice mark.
        return new VopaArticleView(Articletype::message, entry, description, std::make_shared<User>(owner),
                                   chatDriver);
    });
}
