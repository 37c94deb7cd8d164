/*
 * Holds the state behind a media viewer: the item list, the shown index, menu visibility, zoom and
 * the thumbnail strip. User input arrives through the tap, wheel and page methods, which change
 * the two controllers it owns and then let checkMenustate decide whether the menu fits the pan
 * position. Changes to an item go through setItemKey, so the caller's own copy follows through the
 * write-back callback. The view supplies hooks such as jumpPager and jumpStrip, which are tested
 * before use. A page change must set currentIndex before scrollToCenter, because the selected
 * thumbnail is taken from it.
 */
#include "views/mobile_main/view_vopa_userprofile_viewer.h"

#include "lib_data/file_url.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "models/model_chat_message_pool.h"
#include "platform/vopa_timing.h"

#include <QEasingCurve>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

// A missing key, a null or a value of another type gives an empty string, so callers need no type
// checks of their own.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An item without details counts as an image. The other keys are present but null, so a lookup
// finds them.
Json defaultInfomation() {
    Json i = Json::object();
    i["content_type"] = "IMAGE";
    i["filename"] = nullptr;
    i["extension"] = nullptr;
    i["identifier"] = nullptr;
    i["filesize"] = nullptr;
    return i;
}

// Either sign is enough here, which is wider than the test in initializeCache, where both must
// hold.
bool isChatItem(const Json& item) {
    return item.contains("msgcode") || textOf(item, "from") == QLatin1String("CHAT");
}

} // namespace

MediaViewerState::MediaViewerState(QList<Json> items, int index, bool desktop,
                                   std::function<void(int, const char*, const Json&)> writeBack, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_desktop(desktop), m_writeBack(std::move(writeBack)) {
    m_zoom = new VopaZoomController(this);
    m_scaleState = new VopaScaleStateController(this);
    // One empty slot per item, so initializeCache can assign by index.
    for (qsizetype i = 0; i < m_items.size(); ++i)
        cachedFiles.append(std::nullopt);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(VopaTiming::ms("mediaViewer.doubleTapZoom", 150));
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The animation drives the controller alone; currentScale is set to the end value when the
    // animation starts.
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_zoom->setScale(v.toDouble()); });
    // A negative index means the last item: -1 with four items gives 3. The next step caps a large
    // one, so 9 also gives 3. An empty list gives 0, which is why hasMsgcode tests the size again.
    currentIndex = index >= 0 ? index : (m_items.isEmpty() ? 0 : int(m_items.size()) - 1);
    if (!m_items.isEmpty())
        currentIndex = std::min(currentIndex, int(m_items.size()) - 1);
    hasMsgcode = currentIndex < m_items.size() && m_items.at(currentIndex).contains("msgcode");
    selectedThumbnail = 0;
}

// Half a pixel of tolerance keeps rounding remains from counting as a pan.
bool MediaViewerState::panned() const {
    const QPointF p = m_zoom->position();
    return std::hypot(p.x(), p.y()) > 0.5;
}

// A single item has no title. Index 2 of five items gives "3/5".
QString MediaViewerState::title() const {
    if (m_items.size() < 2)
        return {};
    return QString::number(currentIndex + 1) + QLatin1Char('/') + QString::number(m_items.size());
}

bool MediaViewerState::isGif(const QString& file) {
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && file.mid(dot).toUpper() == QLatin1String(".GIF");
}

// Changes the local item first and then passes the same key and value to the owner of the list. An
// index out of range changes neither.
void MediaViewerState::setItemKey(int i, const char* key, const Json& value) {
    if (i < 0 || i >= m_items.size())
        return;
    m_items[i][key] = value;
    if (m_writeBack)
        m_writeBack(i, key, value);
}

// This getter can write: an item without a details object receives the default one, locally and
// through the write-back. The item is looked up again for the return value because setItemKey may
// have replaced what the reference saw.
QString MediaViewerState::contentType(int i) {
    if (i < 0 || i >= m_items.size())
        return {};
    const Json& item = m_items.at(i);
    if (!item.contains("infomation") || !item["infomation"].is_object())
        setItemKey(i, "infomation", defaultInfomation());
    return textOf(m_items.at(i)["infomation"], "content_type");
}

// Picks the address in order: the stored thumbnail, else the file itself. A video then gets an
// address built from the code alone, which is also stored in the item. The code found on the way
// is handed out through codeOut if that is given.
QString MediaViewerState::thumbnailUrl(int i, QString* codeOut) {
    if (i < 0 || i >= m_items.size())
        return {};
    const Json& item = m_items.at(i);
    const QString file = textOf(item, "file");
    QString url = textOf(item, "thumb_w128");
    QString code;
    if (url.isEmpty()) {
        url = file;
        code = file_url::codeAfterLastEquals(file);
    } else if (url.contains(QLatin1String("=null"))) {
        // The thumbnail was stored before its code was known: the file's code stands in.
        if (!file.contains(QLatin1Char('='))) {
            // Without a code to insert, the address keeps its "=null" and the code stays empty.
            zorvDebugPrint(QStringLiteral("thumbnailUrl.contains(=null) ") + QStringLiteral("no code in ") + file);
        } else {
            // Just the text after the last '=' is exchanged: "t?c=null" with the file code A7
            // becomes "t?c=A7".
            QStringList parts = url.split(QLatin1Char('='));
            parts.last() = file_url::codeAfterLastEquals(file);
            url = parts.join(QLatin1Char('='));
            code = parts.last();
        }
    } else {
        code = file_url::codeAfterLastEquals(url);
    }
    if (contentType(i) == QLatin1String("VIDEO")) {
        url = file_url::imageUrl(u"video_thumb_w64", code);
        setItemKey(i, "thumb_w64", url.toStdString());
    }
    if (codeOut)
        *codeOut = code;
    return url;
}

// Builds a new object in which absent keys become null instead of being left out. The item's index
// fills both index keys, and its time is renamed to utctime, a key VideoPlayerScreen reads. The
// index must be valid, as it is not checked here.
Json MediaViewerState::videoMap(int i) {
    const Json& item = m_items.at(i);
    auto copy = [&](const char* key) { return item.contains(key) ? item[key] : Json(nullptr); };
    Json v = Json::object();
    v["content_type"] = "VIDEO";
    v["infomation"] = copy("infomation");
    v["msgcode"] = copy("msgcode");
    v["usercode"] = copy("usercode");
    v["userinfomation"] = copy("userinfomation");
    v["index"] = copy("index");
    v["fileindex"] = copy("index");
    v["file"] = copy("file");
    v["thumb_w128"] = nullptr;
    v["thumb_w256"] = nullptr;
    v["filename"] = nullptr;
    v["utctime"] = copy("time");
    return v;
}

bool MediaViewerState::sourceAllowed(int i) const {
    const Json& item = m_items.at(i);
    const QString file = textOf(item, "file");
    if (file.startsWith(QLatin1String("http://")) || file.startsWith(QLatin1String("https://")))
        return true;
    // A message's address is someone else's text: it never names a local file or a resource.
    return !isChatItem(item) && !file.isEmpty();
}

void MediaViewerState::setMenuVisible(bool v) {
    if (isMenuVisible == v)
        return;
    isMenuVisible = v;
    emit changed();
}

// Acts only when menu and pan disagree: a panned picture hides the menu, a centred one brings it
// back. The strip is scrolled after showing, since scrollToCenter does not move it while the menu
// is hidden.
void MediaViewerState::runMenuCheck() {
    if (panned() && isMenuVisible) {
        setMenuVisible(false);
    } else if (!panned() && !isMenuVisible) {
        setMenuVisible(true);
        scrollToCenter(currentIndex);
    }
}

// On the desktop the pan is judged when the timer fires, not when the check was asked for, so a
// movement in between counts.
void MediaViewerState::checkMenustate() {
    if (!m_desktop) {
        runMenuCheck();
        return;
    }
    // The context object drops the check when the viewer is gone.
    QTimer::singleShot(VopaTiming::ms("mediaViewer.menuCheck", 1600), this, [this] { runMenuCheck(); });
}

// On the desktop the two waits add up: with the 600 and 1600 ms passed here, the check comes after
// 2200 ms.
void MediaViewerState::toggleMenu() {
    if (m_desktop)
        QTimer::singleShot(VopaTiming::ms("mediaViewer.scaleEnd", 600), this, [this] { checkMenustate(); });
    else
        checkMenustate();
}

void MediaViewerState::toggleMenu2() { setMenuVisible(!isMenuVisible); }

void MediaViewerState::offMenuVideoMode() {
    if (isMenuVisible)
        setMenuVisible(false);
}

// The state goes first because the active page answers it by resetting scale and pan, so the scale
// read next is the reset one. If the state is already initial, no signal is sent and the scale
// stays.
void MediaViewerState::goBack() {
    m_scaleState->setState(VopaScaleState::initial);
    if (m_zoom->scale())
        currentScale = *m_zoom->scale();
    checkMenustate();
}

// goBack may show the menu and scroll to the old index, so the strip is scrolled again once
// currentIndex holds the new page.
void MediaViewerState::onPageChanged(int page) {
    goBack();
    currentIndex = page;
    scrollToCenter(page);
    emit changed();
}

void MediaViewerState::onThumbnailTap(int i) {
    if (!isMenuVisible || i < 0 || i >= m_items.size())
        return;
    currentIndex = i;
    emit changed();
    if (jumpPager)
        jumpPager(i);
    scrollToCenter(currentIndex);
}

void MediaViewerState::onScreenDoubleTapDown() {
    zorvDebugPrint(QStringLiteral("_onGifDoubleTapDown"));
    if (m_scaleState->state() == VopaScaleState::initial) {
        // The controller's scale is empty until first set, so currentScale stands in. From 1.0 the
        // target is 2.0. The limit of 10 is wider than what VopaZoomPage draws, which ends at 5.
        const double from = m_zoom->scale().value_or(currentScale);
        const double to = std::clamp(from * 2.0, 0.2, 10.0);
        m_animation->stop();
        m_animation->setStartValue(from);
        m_animation->setEndValue(to);
        m_animation->start();
        currentScale = to;
    } else {
        m_scaleState->setState(VopaScaleState::covering);
    }
    if (!isMenuVisible)
        QTimer::singleShot(VopaTiming::ms("mediaViewer.scaleEnd", 600), this, [this] { checkMenustate(); });
}

// A delta of -120 at scale 2.0 gives 3.2. Reading the controller back replaces an unclamped
// currentScale, so 0.5 with a delta of 100 ends at 0.2 and not at -0.5.
void MediaViewerState::wheel(double deltaY) {
    const double s = m_zoom->scale().value_or(currentScale);
    currentScale = s - 0.01 * deltaY;
    m_zoom->setScale(std::clamp(currentScale, 0.2, 10.0));
    if (m_zoom->scale())
        currentScale = *m_zoom->scale();
    checkMenustate();
}

void MediaViewerState::scaleStateChanged(VopaScaleState s) {
    if (m_desktop)
        zorvDebugPrint(QStringLiteral("Scale state changed to ") + vopaScaleStateName(s));
    if (s == VopaScaleState::initial || s == VopaScaleState::zoomedIn)
        checkMenustate();
}

void MediaViewerState::LshowButton() {
    leftButtonOpacity = 1.0;
    emit changed();
}
void MediaViewerState::LhideButton() {
    leftButtonOpacity = 0.3;
    emit changed();
}
void MediaViewerState::RshowButton() {
    rightButtonOpacity = 1.0;
    emit changed();
}
void MediaViewerState::RhideButton() {
    rightButtonOpacity = 0.3;
    emit changed();
}

// Thumbnails are 40 pixels wide, and the offset puts the middle of number i at the middle of the
// strip. With 30 items and a width of 400, item 10 gives 400 - 180 = 220, and item 29 is held at
// the end, 800. A strip narrower than the screen gives a negative value, returned only when the
// current offset is more than a width away; the caller raises it to 0.
std::optional<double> MediaViewerState::centerOffset(int i, int count, double width, double current) {
    double t = i * 40.0 - (width / 2 - 20);
    if (t < 0)
        t = 0;
    if (t > count * 40.0 - width)
        t = count * 40.0 - width;
    if (t >= 0 || std::abs(current - t) > width)
        return t;
    return std::nullopt;
}

void MediaViewerState::scrollToCenter(int i) {
    if (m_items.size() > 1 && isMenuVisible && stripOnScreen && stripOnScreen()) {
        const double w = screenWidth ? screenWidth() : 0.0;
        if (const auto t = centerOffset(i, int(m_items.size()), w, stripOffset ? stripOffset() : 0.0); t && jumpStrip)
            jumpStrip(std::max(0.0, *t));
    }
    // Runs even when the strip could not be moved, and follows currentIndex rather than the
    // argument.
    selectedThumbnail = currentIndex;
    emit thumbnailChanged();
}

// Returns the local path of an item's file, downloading it if no path is stored. The result is
// kept in the item, in cachedFiles and, for a chat item, in the pooled message with the same code.
QCoro::Task<std::optional<QString>> MediaViewerState::initializeCache(int i) {
    zorvDebugPrint(QStringLiteral("_initializeCache(MediaViewer) ") + QString::number(i));
    QPointer<MediaViewerState> self(this);
    if (i < 0 || i >= m_items.size())
        co_return std::nullopt;
    // A copy, because the list may change while the download is awaited.
    const Json item = m_items.at(i);
    const bool chat = item.contains("msgcode") && textOf(item, "from") == QLatin1String("CHAT");
    const QString msgcode = textOf(item, "msgcode");
    auto storeMessage = [&](const std::optional<QString>& path, const char* description) {
        if (!chat)
            return;
        for (const ChatMessagePtr& m : std::as_const(VOPA_INTERFACE_INSTANCE.chatMessages)) {
            if (m && m->code == msgcode) {
                m->cachedFilePath = path;
                ChatMessageList one{m};
                recordMessege(one, QString::fromLatin1(description), true, false, false, true);
                return;
            }
        }
    };
    const QString cached = textOf(item, "cachedfile");
    if (cached.isEmpty()) {
        const QString file = textOf(item, "file");
        // sourceAllowed also accepts local paths of items outside a chat, but those cannot be
        // downloaded, hence the second test.
        if (!sourceAllowed(i) || !(file.startsWith(QLatin1String("http://")) || file.startsWith(QLatin1String("https://"))))
            co_return std::nullopt;
        const std::optional<VopaCachedFile> got = co_await getCachedFileFromUrl(file);
        // The viewer may be destroyed during the wait, so members are touched only after this
        // check.
        if (!self || !got)
            co_return std::nullopt;
        setItemKey(i, "cachedfile", got->path.toStdString());
        cachedFiles[i] = got->path;
        storeMessage(got->path, "_MediaViewerState._initializeCache(#1)");
        co_return got->path;
    }
    if (QFileInfo::exists(cached)) {
        cachedFiles[i] = cached;
        co_return cached;
    }
    // The stored file is gone. Clearing the key makes the next call take the download branch,
    // since a null reads as empty text.
    setItemKey(i, "cachedfile", nullptr);
    storeMessage(std::nullopt, "_MediaViewerState._initializeCache(#2)");
    co_return std::nullopt;
}
