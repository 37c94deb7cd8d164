/*
 * Draws the head of a room's settings page: a 90 px picture square above the room name, both
 * editable in edit mode. The free functions derive the picture address, the name field's first
 * text and the media viewer's entries from a room. The widget turns its image, the user's pick and
 * the edit flag into one picture kind, and build() creates the child that draws it. The
 * constructor, rebuild() and a successful pick all end in build(), which replaces the picture only
 * when that state changes. Typed names and picked files go out through the two callbacks.
 */
#include "views/mobile_main/widgets/view_vopa_room_image_item.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_files.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_multiple_profile.h"
#include "models/model_user.h"

#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using ojson = nlohmann::ordered_json;

namespace {

// The tap host and the pictures in it share this side, so a picture at the host's origin covers it
// exactly.
constexpr int kSide = 90;

// A picture drawn into a rounded square with a thin grey border, cropped to fill it.
class RoundedPicture : public QWidget {
public:
    RoundedPicture(QPixmap pixmap, QWidget* parent) : QWidget(parent), m_pixmap(std::move(pixmap)) {
        setFixedSize(kSide, kSide);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Half a pixel in on each side puts the 1 px border on pixel centres and keeps it inside
        // the widget: 90 px become 89.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(box, 20, 20);
        p.save();
        p.setClipPath(clip);
        if (!m_pixmap.isNull()) {
            // Expanding keeps the aspect ratio and lets the longer side overflow: 200 × 100 in the
            // 89 px box becomes 178 × 89, and centring it cuts 44.5 px off the left and the right.
            const QSizeF scaled = QSizeF(m_pixmap.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            p.drawPixmap(target, m_pixmap, QRectF(m_pixmap.rect()));
        }
        // Drops the clip before the border is stroked; with it, the outer half of the line would
        // be cut away.
        p.restore();
        p.setPen(QPen(QColor(0xD0, 0xD0, 0xD0), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 20, 20);
    }

private:
    QPixmap m_pixmap;
};

// The members' composite, drawn at 50 px, scaled to fit the square. It stays hidden and is rendered
// here until its pictures have arrived.
class ScaledMultipleProfile : public QWidget {
public:
    ScaledMultipleProfile(const QString& groupcode, const QStringList& membercodes, QWidget* parent)
        : QWidget(parent), m_profile(new MultipleProfile(groupcode, membercodes, this)) {
        setFixedSize(kSide, kSide);
        // Qt does not paint a hidden widget and its own update() calls come to nothing, hence the
        // render() below and the timer that repaints this widget instead.
        m_profile->hide();
        m_poll.setInterval(150);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            // Repaints before testing, so the tick that finds no cell loading still draws the
            // final pictures.
            update();
            if (!m_profile->cellStates().contains(QStringLiteral("loading")))
                m_poll.stop();
        });
        m_poll.start();
    }
    MultipleProfile* profile() const { return m_profile; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The composite is enlarged to fill the square: a width of 50 px gives a factor of 90 / 50
        // = 1.8.
        const double scale = double(kSide) / m_profile->width();
        p.scale(scale, scale);
        m_profile->render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    }

private:
    MultipleProfile* m_profile;
    QTimer m_poll;
};

// The square that opens the viewer when tapped.
class PictureHost : public QWidget {
public:
    explicit PictureHost(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("roomPicture"));
        setFixedSize(kSide, kSide);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A left-button release inside the square counts as the tap; letting go outside it does
    // nothing.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// canRead() looks for a format Qt can handle and does not decode all the pixels, so a picture
// damaged further on can still pass. An empty path gives false.
bool vopaIsPictureFile(const QString& path) {
    QImageReader reader(path);
    return !path.isEmpty() && reader.canRead();
}

QString vopaRoomSettingImage(const RoomMain& room) {
    // An override wins for any room type. The member count is tested before the type, so a type
    // "2" room with 2 codes gives its room picture while one with 5 gives nothing.
    if (!room.overrideRoomImageUrl.isEmpty())
        return room.overrideRoomImageUrl;
    if (room.memberCodes.size() < 3)
        return room.roomImageUrl;
    if (room.roomType == QLatin1String("2"))
        return {};
    return room.roomImageUrl;
}

QString vopaRoomNameFieldText(const RoomMain& room) {
    if (room.roomType == QLatin1String("1"))
        return room.displayRoomName;
    if (room.roomType == QLatin1String("2")) {
        if (!room.overrideRoomName.isEmpty()) {
            zorvDebugPrint(QStringLiteral("overrideRoomName : ") + room.overrideRoomName);
            return room.overrideRoomName;
        }
        return room.displayRoomName;
    }
    // Other room types start with an empty field, where the display name set by build() shows as
    // placeholder.
    return {};
}

QList<ojson> vopaRoomPictureViewerItems(const RoomMain& room, const QString& image, const std::optional<QString>& picked) {
    if (!image.isEmpty()) {
        // In this branch the user's pick goes before the image. The default picture stands in only
        // when the pick is an empty string, as the image is known to be non-empty.
        QString file = picked ? *picked : image;
        if (file.isEmpty())
            file = QStringLiteral("assets/default_profile.png");
        return {ojson{{"index", 1}, {"file", file.toStdString()}}};
    }
    if (room.memberCodes.size() < 3)
        return {};
    QList<ojson> items;
    VOPA_INTERFACE_PROVIDER& c = VOPA_INTERFACE_INSTANCE;
    for (const QString& code : room.memberCodes) {
        // Members missing from the pool or carrying the code "0" are left out. The index counts
        // the kept entries, so it has no gaps: if the first of three is unknown, the other two get
        // 1 and 2.
        const UserPtr user = c.PickUserFromPool(room.groupCode, code);
        if (!user || user->userCode == QLatin1String("0"))
            continue;
        items << ojson{{"index", int(items.size()) + 1},
                       {"file", user->userimage.toStdString()},
                       {"userinfomation", getUserNameFromInfomation(*user).toStdString()}};
    }
    return items;
}

RoomImageItemWidget::RoomImageItemWidget(RoomMainPtr room, RoomImageItemWidgetType, bool editMode, QString image,
                                         std::function<void(VopaPickedFile)> onImage,
                                         std::function<void(QString)> onName, QWidget* parent)
    : QWidget(parent), m_room(std::move(room)), m_edit(editMode), m_image(std::move(image)),
      m_onImage(std::move(onImage)), m_onName(std::move(onName)) {
    setObjectName(QStringLiteral("RoomImageItemWidget"));
    // A null room is accepted: the name stays empty, and build() and tapPicture() return at once.
    if (m_room)
        m_text = vopaRoomNameFieldText(*m_room);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(10);
    m_pictureHost = new PictureHost([this] { tapPicture(); }, this);
    v->addWidget(m_pictureHost, 0, Qt::AlignHCenter);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("roomNameField"));
    m_field->setFrame(false);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setFont(vopaFont(16, QFont::Bold));
    m_field->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border-bottom:1px solid #D0D0D0;}"));
    // Set before the signal is connected, so filling in the first text is not reported as an edit.
    m_field->setText(m_text);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_text = text;
        if (m_onName)
            m_onName(text);
    });
    v->addWidget(m_field);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("roomNameLabel"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(vopaFont(16, QFont::Bold));
    v->addWidget(m_label);
    // Comes last because build() uses the host, the field and the label.
    build();
}

QString RoomImageItemWidget::nameText() const { return m_text; }

QString RoomImageItemWidget::pictureKind() const {
    // The order decides. The composite needs an empty image, no pick and at least three member
    // codes; a pick counts only in edit mode; after that m_image alone chooses between "default"
    // and "url".
    if (m_image.isEmpty() && !m_picked && m_room && m_room->memberCodes.size() > 2)
        return QStringLiteral("multiple");
    if (m_picked && m_edit)
        return QStringLiteral("picked");
    if (m_image.isEmpty())
        return QStringLiteral("default");
    return QStringLiteral("url");
}

void RoomImageItemWidget::rebuild(bool editMode, QString image) {
    // The pick is kept across rebuilds, so returning to edit mode draws it again.
    m_edit = editMode;
    m_image = std::move(image);
    build();
}

void RoomImageItemWidget::build() {
    if (!m_room)
        return;
    const QString kind = pictureKind();
    // Sums up the picture state, for example "url|a.png||1" for an image in edit mode without a
    // pick. While it is unchanged, a rebuild keeps the current picture instead of loading it
    // again.
    const QString key = kind + QLatin1Char('|') + m_image + QLatin1Char('|') + m_picked.value_or(QString()) +
                        QLatin1Char('|') + QString::number(m_edit);
    if (key != m_builtKey) {
        m_builtKey = key;
        // Each branch below assigns a new widget, so the deleted pointer is not left behind.
        delete m_picture;
        if (kind == QLatin1String("multiple")) {
            m_picture = new ScaledMultipleProfile(m_room->groupCode, m_room->memberCodes, m_pictureHost);
        } else if (kind == QLatin1String("picked")) {
            m_picture = new RoundedPicture(QPixmap(*m_picked), m_pictureHost);
        } else if (kind == QLatin1String("default")) {
            m_picture = new RoundedPicture(QPixmap(QStringLiteral(":/default_profile.png")), m_pictureHost);
        } else {
            // The null pixmap makes the frame draw just its border; the loaded picture sits 1 px
            // inside it, 88 px a side.
            auto* frame = new RoundedPicture(QPixmap(), m_pictureHost);
            auto* picture = new VopaCardPicture(m_image, VopaCardPicture::Fit::cover, Qt::AlignCenter, frame);
            picture->setObjectName(QStringLiteral("roomPictureImage"));
            picture->setGeometry(1, 1, kSide - 2, kSide - 2);
            picture->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_picture = frame;
        }
        // Taps are handled by the host, so the picture must let mouse events through.
        m_picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown.
        m_picture->show();
        // The button is made anew after the picture because later siblings are stacked on top; an
        // old one would end up under the new picture.
        delete m_editPhoto;
        m_editPhoto = nullptr;
        const bool canEdit = m_room->members.size() >= 3 || m_room->roomType == QLatin1String("1");
        if (m_edit && canEdit) {
            m_editPhoto = new QToolButton(m_pictureHost);
            m_editPhoto->setObjectName(QStringLiteral("editPhotoButton"));
            m_editPhoto->setAutoRaise(true);
            m_editPhoto->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/edit_photo.svg"), QColor(0x30, 0x30, 0x30),
                                                     QSize(24, 24), devicePixelRatioF())));
            m_editPhoto->setIconSize(QSize(24, 24));
            m_editPhoto->setStyleSheet(QStringLiteral("QToolButton{background:white;border:1px solid #D0D0D0;border-radius:15px;}"));
            m_editPhoto->setGeometry(kSide - 30, kSide - 30, 30, 30);
            m_editPhoto->setCursor(Qt::PointingHandCursor);
            connect(m_editPhoto, &QToolButton::clicked, this, [this] {
                vopaSignalDetach(pickImage(), "room image pickImage", zorvDebugPrint);
            });
            m_editPhoto->show();
        }
    }
    // Runs even when the key is unchanged, because the room's names are not part of it.
    m_field->setVisible(m_edit);
    m_field->setPlaceholderText(m_room->displayRoomName);
    m_label->setVisible(!m_edit);
    const QString shown = m_room->overrideRoomName.isEmpty() ? m_room->displayRoomName : m_room->overrideRoomName;
    // The tooltip also stores the full name for elideName(), which must start from the uncut text
    // at each resize to let the name grow back.
    m_label->setToolTip(shown);
    elideName();
}

void RoomImageItemWidget::elideName() {
    // Takes off the layout's two 16 px margins, so a width of 360 leaves 328; below 112 the floor
    // of 80 applies.
    m_label->setText(QFontMetrics(m_label->font()).elidedText(m_label->toolTip(), Qt::ElideRight, std::max(80, width() - 32)));
}

void RoomImageItemWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    elideName();
}

QCoro::Task<void> RoomImageItemWidget::pickImage() {
    // m_picking stays set while the picker is open, so a second click ends here.
    if (m_picking)
        co_return;
    QPointer<RoomImageItemWidget> self(this);
    m_picking = true;
    zorvDebugPrint(QString::fromUtf8("채팅방 이미지 편집 버튼.."));
    const std::optional<VopaPickedFile> file = co_await desktop_imagePicker(this);
    // The widget can be destroyed during the await; after that no member may be touched.
    if (!self)
        co_return;
    m_picking = false;
    if (!file)
        co_return;
    // A refused file leaves the earlier pick as it was and reaches neither callback.
    if (!vopaIsPictureFile(file->path)) {
        zorvDebugPrint(QString::fromUtf8("pickImage: not a picture, refused: ") + file->path);
        co_return;
    }
    m_picked = file->path;
    if (m_onImage)
        m_onImage(*file);
    // A callback may destroy this widget, so the pointer is tested again after each one.
    if (!self)
        co_return;
    if (m_onName)
        m_onName(m_field->text());
    if (self)
        build();
}

void RoomImageItemWidget::tapPicture() {
    if (!m_room)
        return;
    const QList<ojson> items = vopaRoomPictureViewerItems(*m_room, m_image, m_picked);
    if (items.isEmpty())
        return;
    openMediaViewer(this, items, 0);
}
