/*
 * Downloads one video through the file cache, copies it to the documents folder and plays the copy
 * with its own controls. The phase moves from downloading to preparing to playing, or to failed,
 * and the signal handlers test it so that late or repeated signals have no effect. What is visible
 * is not set along the way but worked out in refresh from the phase, the progress and whether the
 * controls exist. The player is therefore created only after the download, and the controls only
 * after the media has loaded.
 */
#include "views/mobile_main/view_vopa_video_player.h"

#include "lib_data/vopa_file_cache.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_safe_file_name.h"
#include "library_widgets/lib_vopa_navigation_bar.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPainter>
#include <QSlider>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <cmath>

using Json = nlohmann::ordered_json;

namespace {

// Null, another type or a missing key gives empty text. A value that is not an object works too,
// because find then finds nothing.
QString textOf(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Minutes are not split into hours: 125000 ms gives "2:05" and 3725000 ms gives "62:05". A
// negative time shows as "0:00".
QString clock(qint64 ms) {
    const qint64 s = std::max<qint64>(0, ms / 1000);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The style's media icons drawn white, to stand out on the black page.
QIcon whiteIcon(const QStyle* style, QStyle::StandardPixmap which) {
    QPixmap pm = style->standardIcon(which).pixmap(24, 24);
    QPainter p(&pm);
    // SourceIn keeps the icon's transparency and replaces its colour, so the fill whitens the
    // shape and not the whole square.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), Qt::white);
    p.end();
    return QIcon(pm);
}

} // namespace

// ---- ring ----

VopaVideoProgressRing::VopaVideoProgressRing(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("videoProgressRing"));
    setFixedSize(65, 65);
    // The ring lies over other widgets, and clicks on it should reach them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* t = new QTimer(this);
    t->setInterval(40);
    connect(t, &QTimer::timeout, this, [this] {
        // The timer keeps running for the ring's lifetime, but it turns and repaints just a
        // visible spinner.
        if (m_indeterminate && isVisible()) {
            m_angle = (m_angle + 12) % 360;
            update();
        }
    });
    t->start();
}

void VopaVideoProgressRing::setValue(double v) {
    m_value = v;
    update();
}
void VopaVideoProgressRing::setIndeterminate(bool on) {
    m_indeterminate = on;
    update();
}
void VopaVideoProgressRing::setColors(QColor ring, QColor text) {
    m_ring = ring;
    m_text = text;
    update();
}
// A spinner has no number, so its text is empty even if a value was set.
QString VopaVideoProgressRing::text() const { return m_indeterminate ? QString() : VideoPlayerScreen::percentText(m_value); }

void VopaVideoProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the pen width of 5 is left free on each side, or the stroke would be cut off at the
    // edge.
    const QRectF r = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    p.setPen(QPen(m_ring, 5, Qt::SolidLine, Qt::RoundCap));
    if (m_indeterminate) {
        p.drawArc(r, -m_angle * 16, 100 * 16);
        return;
    }
    // The arc starts at twelve o'clock and runs clockwise in sixteenths of a degree: 0.25 gives
    // -1440. The text shows the value without this clamp.
    p.drawArc(r, 90 * 16, -int(std::clamp(m_value, 0.0, 1.0) * 360 * 16));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(m_text);
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- page ----

QString VideoPlayerScreen::percentText(double progress) {
    // Rounds up, so 0.421 gives 43%. The tiny amount taken off first matters for values such as
    // 0.07, whose product is slightly above 7 and would otherwise show as 8%.
    return QString::number(int(std::ceil(progress * 100.0 - 1e-9))) + QLatin1Char('%');
}

VideoPlayerScreen::VideoPlayerScreen(Json videoInfo, bool showTopBar, QWidget* parent)
    : QWidget(parent), m_info(std::move(videoInfo)), m_showTopBar(showTopBar) {
    setObjectName(QStringLiteral("VideoPlayerScreen"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    const User& me = VOPA_INTERFACE_INSTANCE.signedInUser();
    const UserPtr sender = VOPA_INTERFACE_INSTANCE.PickUserFromPool(me.groupCode, textOf(m_info, "usercode"), true);
    // A user code of "0" counts as no user found, and the name then comes from the text sent along
    // with the video.
    m_senderName = sender && sender->userCode != QLatin1String("0") ? getUserNameFromInfomation(*sender)
                                                                     : textOf(m_info, "userinfomation");

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (m_showTopBar) {
        VopaNavigationBarOptions o;
        o.appbarBgcolor = QColor(Qt::black);
        o.appbarSubtitle = m_senderName;
        o.appbarSubtitleColor = Qt::white;
        if (m_info.contains("utctime"))
            o.appbarSubtitle_desc = getLocalTimeFormatString(textOf(m_info, "utctime"));
        o.appbarTitleColor = Qt::white;
        o.icon_color = Qt::white;
        auto* bar = new VopaNavigationBar(VopaAppBarType::exit, QString(), o, this);
        bar->setObjectName(QStringLiteral("videoTopBar"));
        // Hidden until refresh finds the controls, so the bar appears together with the video.
        // Without showTopBar it is never made, which is why refresh tests the pointer.
        bar->hide();
        m_topBar = bar;
        v->addWidget(bar);
    }
    auto* body = new QWidget(this);
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    // Both rings, the failure text and the video share one grid cell and overlap; refresh decides
    // which of them is seen.
    m_ring = new VopaVideoProgressRing(body);
    grid->addWidget(m_ring, 0, 0, Qt::AlignCenter);
    m_failureLabel = new QLabel(body);
    m_failureLabel->setObjectName(QStringLiteral("videoFailure"));
    m_failureLabel->setStyleSheet(QStringLiteral("color: white;"));
    m_failureLabel->setAlignment(Qt::AlignCenter);
    m_failureLabel->setWordWrap(true);
    // Plain text keeps Qt from reading markup into the message.
    m_failureLabel->setTextFormat(Qt::PlainText);
    m_failureLabel->hide();
    grid->addWidget(m_failureLabel, 0, 0);

    m_video = new QVideoWidget(body);
    m_video->setObjectName(QStringLiteral("videoSurface"));
    m_video->hide();
    grid->addWidget(m_video, 0, 0);
    m_overRing = new VopaVideoProgressRing(body);
    m_overRing->setColors(VopaColors::geRandomColor(), Qt::white);
    m_overRing->hide();
    grid->addWidget(m_overRing, 0, 0, Qt::AlignCenter);
    v->addWidget(body, 1);
    // setPhase refreshes only on a change, so the first state has to be applied by hand.
    refresh();
    // Started on the next turn, so whoever made the page can still connect to it.
    QTimer::singleShot(0, this, [this] { initializeOrCacheVideo(); });
}

// Playback ends while the video and audio outputs still exist; as children they are deleted after
// this body has run.
VideoPlayerScreen::~VideoPlayerScreen() {
    if (m_player)
        m_player->stop();
}

// A hidden page must not go on sounding. Showing it again does not resume playback.
void VideoPlayerScreen::hideEvent(QHideEvent*) {
    if (m_player && m_player->playbackState() == QMediaPlayer::PlayingState)
        m_player->pause();
}

void VideoPlayerScreen::setPhase(Phase p) {
    if (m_phase == p)
        return;
    m_phase = p;
    // Widgets are updated before the signal, so a listener finds the page already in its new
    // state.
    refresh();
    emit phaseChanged(p);
}

void VideoPlayerScreen::refresh() {
    // The existence of the controls, not the phase, counts as playing here. setupPlayerController
    // therefore creates them before it changes the phase.
    const bool playing = m_controls != nullptr;
    const bool failed = m_phase == Phase::failed;
    m_failureLabel->setVisible(failed);
    m_failureLabel->setText(m_failure);
    m_ring->setVisible(!playing && !failed);
    // The waiting ring turns without a number until showsRing accepts the progress.
    m_ring->setIndeterminate(!showsRing(m_downloadProgress));
    m_ring->setValue(m_downloadProgress);
    m_video->setVisible(playing);
    if (m_controls)
        m_controls->setVisible(playing);
    if (m_topBar)
        m_topBar->setVisible(playing);
    // After playback has begun, progress is shown by the second ring over the video, since the
    // first one is hidden by then.
    m_overRing->setVisible(playing && showsRing(m_downloadProgress));
    m_overRing->setIndeterminate(false);
    m_overRing->setValue(m_downloadProgress);
}

void VideoPlayerScreen::initializeOrCacheVideo() {
    const QString file = textOf(m_info, "file");
    // Only web addresses are fetched. A local path or an empty text ends in the failed phase
    // without a stream being made.
    if (!file.startsWith(QLatin1String("http://")) && !file.startsWith(QLatin1String("https://"))) {
        applyFailure(QStringLiteral("ERROR downloadAndSaveFile_desktop_with_Caching: not a web address: ") + file,
                     QStringLiteral("동영상을 불러올 수 없습니다."));
        return;
    }
    m_stream = VopaFileCache::defaultInstance().getFileStream(file, this);
    connect(m_stream, &VopaFileStream::progress, this, &VideoPlayerScreen::applyProgress);
    connect(m_stream, &VopaFileStream::file, this, [this](const VopaCachedFile& f, bool) {
        // applyCachedFile leaves this phase at once, so a second file signal does not start a
        // second player.
        if (m_phase == Phase::downloading)
            applyCachedFile(f.path);
    });
    connect(m_stream, &VopaFileStream::failed, this, [this](const QString& error) {
        applyFailure(QStringLiteral("ERROR downloadAndSaveFile_desktop_with_Caching: ") + error,
                     QStringLiteral("동영상을 내려받지 못했습니다."));
    });
}

void VideoPlayerScreen::applyProgress(qint64 downloaded, qint64 total) {
    // An unknown, zero or too small total keeps the last progress, and the zero test also prevents
    // a division by zero. 30 of 120 bytes gives 0.25.
    if (total < 0 || total < downloaded || total == 0)
        return;
    m_downloadProgress = double(downloaded) / double(total);
    refresh();
}

// Takes the finished download, settles on a file name in the documents folder and hands that file
// to a new player. The phase changes first, because the handlers below act only while preparing.
void VideoPlayerScreen::applyCachedFile(const QString& path) {
    setPhase(Phase::preparing);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QDir().mkpath(folder);
    // The details may be null instead of an object; textOf then gives an empty name and the cache
    // file's name is used.
    QString name = textOf(m_info.value("infomation", Json::object()), "filename");
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    // An empty result means no usable path and is treated as a failure below. Whether an existing
    // file is the same video is judged by its size alone.
    QString target = vopa_safe_name::pathInside(folder, name);
    // An earlier copy of the same video is used again; another file of that name stays untouched.
    if (!target.isEmpty() && QFileInfo::exists(target) && QFileInfo(target).size() != QFileInfo(path).size())
        target = vopa_safe_name::freshPathInside(folder, name);
    // An existing target is used as it is, and the copy is skipped; QFile::copy would refuse to
    // overwrite it anyway.
    if (target.isEmpty() || (!QFileInfo::exists(target) && !QFile::copy(path, target))) {
        applyFailure(QStringLiteral("파일 저장 중 오류 발생: ") + (target.isEmpty() ? name : target),
                     QStringLiteral("동영상을 저장하지 못했습니다."));
        return;
    }
    m_target = target;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_player->setVideoOutput(m_video);
    // The player may report one failure through both this signal and InvalidMedia. The first
    // report moves the phase to failed, so the second is ignored.
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& text) {
        if (m_phase == Phase::preparing)
            applyFailure(QStringLiteral("Video Player 초기화 오류: ") + text, QStringLiteral("동영상을 재생할 수 없습니다."));
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus s) {
        if (s == QMediaPlayer::InvalidMedia && m_phase == Phase::preparing)
            applyFailure(QStringLiteral("Video Player 초기화 오류: ") + m_player->errorString(),
                         QStringLiteral("동영상을 재생할 수 없습니다."));
        else if ((s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia) && m_phase == Phase::preparing)
            setupPlayerController();
    });
    // Set last, so that no status change is missed by the handlers above.
    m_player->setSource(QUrl::fromLocalFile(target));
}

// Ends the attempt with one line for the log and another text for the user. The text is stored
// before the phase changes because refresh reads it.
void VideoPlayerScreen::applyFailure(const QString& logLine, const QString& shown) {
    zorvDebugPrint(logLine);
    m_failure = shown;
    if (m_stream)
        m_stream->deleteLater();
    setPhase(Phase::failed);
    // If the phase was already failed, setPhase did nothing, and this call puts up the new text.
    refresh();
}

void VideoPlayerScreen::setupPlayerController() {
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("videoControls"));
    m_controls->setStyleSheet(QStringLiteral("color: white;"));
    auto* row = new QHBoxLayout(m_controls);
    row->setContentsMargins(8, 4, 8, 8);
    m_play = new QToolButton(m_controls);
    m_play->setObjectName(QStringLiteral("videoPlay"));
    m_play->setAutoRaise(true);
    m_play->setIcon(whiteIcon(style(), QStyle::SP_MediaPlay));
    m_play->setAccessibleName(QStringLiteral("재생"));
    // The click only asks the player. The icon follows the player's state, so it is also right
    // after hideEvent has paused or the video has ended.
    connect(m_play, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState s) {
        const bool on = s == QMediaPlayer::PlayingState;
        m_play->setIcon(whiteIcon(style(), on ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
        m_play->setAccessibleName(on ? QStringLiteral("일시 정지") : QStringLiteral("재생"));
    });
    m_position = new QSlider(Qt::Horizontal, m_controls);
    m_position->setObjectName(QStringLiteral("videoPosition"));
    // The slider counts milliseconds. The length may still change after loading, so
    // durationChanged sets the range again.
    m_position->setRange(0, int(m_player->duration()));
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 d) { m_position->setRange(0, int(d)); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 p) {
        // While the user holds the handle, playback must not pull it away; the time text still
        // follows the player.
        if (!m_position->isSliderDown())
            m_position->setValue(int(p));
        m_time->setText(clock(p) + QStringLiteral(" / ") + clock(m_player->duration()));
    });
    // sliderMoved comes from dragging and not from setValue, so position updates do not seek the
    // player in return.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int v) { m_player->setPosition(v); });
    m_time = new QLabel(clock(0) + QStringLiteral(" / ") + clock(m_player->duration()), m_controls);
    m_time->setObjectName(QStringLiteral("videoTime"));
    m_volume = new QSlider(Qt::Horizontal, m_controls);
    m_volume->setObjectName(QStringLiteral("videoVolume"));
    m_volume->setRange(0, 100);
    // The player's volume runs from 0 to 1 and the slider from 0 to 100, so 0.5 becomes 50. The
    // value is set before connecting, so it is not written straight back.
    m_volume->setValue(int(std::lround(m_audio->volume() * 100)));
    m_volume->setFixedWidth(80);
    connect(m_volume, &QSlider::valueChanged, m_audio, [this](int v) { m_audio->setVolume(v / 100.0); });
    auto* speaker = new QLabel(m_controls);
    speaker->setPixmap(whiteIcon(style(), QStyle::SP_MediaVolume).pixmap(16, 16));
    row->addWidget(m_play);
    row->addWidget(m_position, 1);
    row->addWidget(m_time);
    row->addWidget(speaker);
    row->addWidget(m_volume);
    // The layout is the vertical one made in the constructor, so the cast holds. The controls land
    // below the video, which takes all the spare height.
    static_cast<QVBoxLayout*>(layout())->addWidget(m_controls);
    setPhase(Phase::playing);
    refresh();
    // Started last, when refresh has already made the video surface visible.
    m_player->play();
}
