/*
 * Builds and refreshes the settings page of a chat room: a title bar, a scrolling body with the
 * room editor, media strips and color picker, and a bottom bar for leaving. The page owns a
 * ChatInterfaceSetting that holds the edit state and does the server work; button clicks start its
 * coroutines, and its changed signal comes back to rebuild. The constructor makes the state, then
 * the bars, then runs buildBody once, and rebuild fills in what depends on the edit mode. The free
 * functions at the top hold the rules for rights and texts and need no widget.
 */
#include "views/mobile_main/view_vopa_chat_interface_setting.h"

#include "lib_data/file_url.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colorPicker_widget.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "models/model_room.h"
#include "models/vopa_chat_data.h"
#include "views/mobile_main/widgets/view_vopa_room_image_item.h"
#include "views/mobile_main/widgets/view_vopa_room_media_strips.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using ojson = nlohmann::ordered_json;

// ---- rules

bool vopaRoomSettingEditable(bool isGroupAdmin, const RoomMain& room) {
    // The administrator flag counts for type "1" alone: an administrator in a type "2" room with 2
    // members still gets false, while with 3 members everyone gets true. The member count plays no
    // part for type "1".
    if (isGroupAdmin && room.roomType == QLatin1String("1"))
        return true;
    return room.members.size() >= 3 && room.roomType == QLatin1String("2");
}

QString vopaRoomSettingTitle(bool isPrivate, const RoomMain& room) {
    if (isPrivate && room.roomType == QLatin1String("2"))
        return getLocalizedLabel(QStringLiteral("my_room_settings"));
    return getLocalizedLabel(QStringLiteral("chatroom_settings"));
}

QString vopaRoomSettingCountTitle(const QString& labelKey, int count) {
    return getLocalizedLabel(labelKey) + QStringLiteral(" (") + QString::number(count) +
           getLocalizedLabel(QStringLiteral("count_unit")) + QStringLiteral(")");
}

bool vopaRoomRunByGroup(const RoomMain& room) {
    // Either field is enough, so a type "2" room with privateType "1" is also closed to leaving.
    // leaveGreyed and leaveChatRoom both ask this function, which keeps the grey icon and the
    // dialog in step.
    return room.privateType == QLatin1String("1") || room.roomType == QLatin1String("1");
}

QString vopaRoomPictureAddress(const QString& type, const QString& fileName) {
    // section(..., 0, 0) keeps the part before the first dot, so "ab.cd.png" gives "ab"; a name
    // without a dot is passed on whole, and an empty name gives an empty code.
    return file_url::imageUrl(type, fileName.section(QLatin1Char('.'), 0, 0));
}

// ---- the page

namespace {

QFrame* thinLine(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:#EFEFF2;"));
    return line;
}

QPushButton* textButton(const QString& objectName, const QString& text, bool highlighted, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(vopaFont(14, highlighted ? QFont::Bold : QFont::Normal));
    b->setStyleSheet(highlighted ? QStringLiteral("QPushButton{color:#1E6FE8;border:none;padding:4px 8px;}")
                                 : QStringLiteral("QPushButton{color:#303030;border:none;padding:4px 8px;}"));
    return b;
}

double screenWidthOf(const QWidget* w) {
    // Before the page is on a stack its own window is not the one it will show in.
    const QWidget* win = w->parentWidget() ? w->window() : (navigatorKey ? navigatorKey->window() : nullptr);
    // The sources are tried in turn: a window that already has a width, then the screen, then 480,
    // so buildBody has a width for the document cells even before the page is laid out.
    if (win && win->width() > 0)
        return win->width();
    if (const QScreen* s = w->screen())
        return s->geometry().width();
    return 480;
}

} // namespace

// The order matters here: the state must exist before the title, the body and the callbacks read
// it, and the bottom bar with its button and label must exist before rebuild, which uses them
// without a null check.
ChatInterfaceSettingPage::ChatInterfaceSettingPage(VopaChatDataPtr chatData, QList<ojson> images, QList<ojson> videos,
                                                   QList<ojson> documents, bool isPrivate,
                                                   ChatInterfaceSettingPlatform platform, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ChatInterfaceSettingPage"));
    // The state gets this page both as its QObject parent, so it is deleted with the page, and as
    // the widget over which it shows its dialogs.
    m_state = new ChatInterfaceSetting(std::move(chatData), std::move(images), std::move(videos), std::move(documents),
                                       isPrivate, platform, this);
    const RoomMainPtr room = m_state->room();
    m_title = room ? vopaRoomSettingTitle(isPrivate, *room) : getLocalizedLabel(QStringLiteral("chatroom_settings"));
    QVBoxLayout* v = vopaWhitePageColumn(this);
    VopaNavigationBarOptions o;
    QPointer<ChatInterfaceSettingPage> self(this);
    o.onCloseEvent = [self] {
        if (self)
            vopaCloseCurrentPage(self);
    };
    v->addWidget(new VopaNavigationBar(VopaAppBarType::setting, m_title, o, this));

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("roomSettingScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    v->addWidget(m_scroll, 1);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("roomSettingBottomBar"));
    auto* bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(12, 6, 16, 6);
    bar->setSpacing(4);
    m_leaveButton = new QToolButton(m_bottomBar);
    m_leaveButton->setObjectName(QStringLiteral("leaveRoomButton"));
    m_leaveButton->setAutoRaise(true);
    m_leaveButton->setIconSize(QSize(24, 24));
    m_leaveButton->setCursor(Qt::PointingHandCursor);
    connect(m_leaveButton, &QToolButton::clicked, this, [self] {
        if (self)
            vopaSignalDetach(self->m_state->leaveChatRoom(), "CIF setting leaveChatRoom", zorvDebugPrint);
    });
    bar->addWidget(m_leaveButton);
    m_leaveLabel = new QLabel(getLocalizedLabel(QStringLiteral("leave")), m_bottomBar);
    m_leaveLabel->setObjectName(QStringLiteral("leaveRoomLabel"));
    m_leaveLabel->setFont(vopaFont(14, QFont::Bold));
    bar->addWidget(m_leaveLabel);
    bar->addStretch(1);
    bar->addWidget(appVersionWidget(m_bottomBar));
    v->addWidget(thinLine(this));
    v->addWidget(m_bottomBar);

    // Edit mode switches, picked pictures and typed names reach the widgets through this signal.
    // The direct rebuild call below is still needed, as it gives the edit button its first text
    // and the leave button its icon.
    connect(m_state, &ChatInterfaceSetting::changed, this, &ChatInterfaceSettingPage::rebuild);
    buildBody();
    rebuild();

    // After the first frame: the presence record, then the strips to their end.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        QPointer<ChatInterfaceSetting> state = self->m_state;
        // The lambda captures nothing and takes its pointers as parameters, because a coroutine
        // copies its parameters into its frame, while captures would die with the temporary lambda
        // once this statement ends. Both are QPointers, as the page may be closed while the
        // presence record is being sent.
        vopaSignalDetach(
            [](QPointer<ChatInterfaceSettingPage> page, QPointer<ChatInterfaceSetting> s) -> QCoro::Task<void> {
                co_await s->sendPresence();
                if (page)
                    page->update();
            }(self, state),
            "cif_setting_screen presence", zorvDebugPrint);
    });
}

// Makes one heading row and appends it to m_rows, whose order rowTexts reports. The parent is the
// scroll area's widget, so buildBody must call setWidget before the first row is made. A null
// button gives a row with texts only.
QWidget* ChatInterfaceSettingPage::sectionRow(const QString& objectName, const QString& title, const QString& subtitle,
                                              QPushButton* button) {
    auto* row = new QWidget(m_scroll->widget());
    row->setObjectName(objectName);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(18, 14, 10, 6);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* t = new QLabel(title, row);
    // Every row uses the same two label names; rowTexts looks them up inside one row at a time, so
    // a rename here must be made there too.
    t->setObjectName(QStringLiteral("rowTitle"));
    t->setFont(vopaFont(15, QFont::Bold));
    texts->addWidget(t);
    auto* s = new QLabel(subtitle, row);
    s->setObjectName(QStringLiteral("rowSubtitle"));
    s->setFont(vopaFont(12));
    s->setStyleSheet(QStringLiteral("color:#8A8A8E;"));
    s->setVisible(!subtitle.isEmpty());
    texts->addWidget(s);
    h->addLayout(texts, 1);
    if (button) {
        button->setParent(row);
        h->addWidget(button, 0, Qt::AlignVCenter);
    }
    m_rows << row;
    return row;
}

// Runs once, from the constructor. Which sections exist is decided here from the lists and the
// edit right at that time, and rebuild only refreshes what was made; m_editButton, m_editor and
// the strips stay null when their section is left out.
void ChatInterfaceSettingPage::buildBody() {
    auto* body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("roomSettingBody"));
    body->setStyleSheet(QStringLiteral("#roomSettingBody{background:white;}"));
    m_scroll->setWidget(body);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 16);
    m_column->setSpacing(0);
    const RoomMainPtr room = m_state->room();
    const bool editable = m_state->editable();
    QPointer<ChatInterfaceSettingPage> self(this);
    QPointer<ChatInterfaceSetting> state = m_state;

    // Basic settings and the editor.
    if (editable) {
        // Made without text because rebuild sets the label and the color by edit mode, and without
        // a parent because the row that takes it over in sectionRow does not exist yet.
        m_editButton = textButton(QStringLiteral("roomEditButton"), QString(), false, nullptr);
        connect(m_editButton, &QPushButton::clicked, this, [state] {
            if (state)
                vopaSignalDetach(state->setRoomInfomation(), "CIF setting setRoomInfomation", zorvDebugPrint);
        });
    }
    m_column->addWidget(sectionRow(QStringLiteral("row_default_settings"),
                                   getLocalizedLabel(QStringLiteral("default_settings")),
                                   editable ? getLocalizedLabel(QStringLiteral("edit_chatroom_image_title")) : QString(),
                                   m_editButton));
    if (room) {
        m_editor = new RoomImageItemWidget(
            room, RoomImageItemWidgetType::group_userprofile, m_state->editing(), m_state->roomImage(),
            [state](VopaPickedFile file) {
                if (state)
                    state->updateImageBuffer(file);
            },
            [state](QString text) {
                if (state)
                    state->updateRoomNameBuffer(text);
            },
            body);
        m_column->addWidget(m_editor, 0, Qt::AlignHCenter);
        m_editor->setMinimumWidth(240);
    }

    // The strips.
    const double width = screenWidthOf(this);
    // Each strip sits in a holder with a layout of its own; besides the side margins, this lets
    // resizeEvent swap the document strip without having to find its place in the column.
    const auto strip = [this](QWidget* w) {
        auto* holder = new QWidget(m_scroll->widget());
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(18, 4, 18, 8);
        h->addWidget(w);
        m_column->addWidget(holder);
    };
    if (!m_state->images().isEmpty()) {
        QPushButton* open = textButton(QStringLiteral("openImagesButton"), getLocalizedLabel(QStringLiteral("open")),
                                       false, nullptr);
        connect(open, &QPushButton::clicked, this, [self, state] {
            if (!self || !state || state->images().isEmpty())
                return;
            // The whole list goes to the viewer along with the msgcode of its last entry; an entry
            // without that key gives an empty code. The check above comes first because last()
            // must not be called on an empty list.
            const ojson& last = state->images().last();
            openMediaViewer(self.data(), state->images(), 0,
                            QString::fromStdString(last.value("msgcode", std::string())));
        });
        m_column->addWidget(thinLine(body));
        m_column->addWidget(sectionRow(QStringLiteral("row_images"),
                                       vopaRoomSettingCountTitle(QStringLiteral("image"), int(m_state->images().size())),
                                       getLocalizedLabel(QStringLiteral("chatroom_image_list")), open));
        m_imageStrip = new HorizontalImageGridView(
            m_state->images(), vopaMediaStripRows(int(m_state->images().size())),
            [self](QList<ojson> maps, QString msgcode) {
                if (self)
                    openMediaViewer(self.data(), std::move(maps), 0, std::move(msgcode));
            },
            body);
        strip(m_imageStrip);
    }
    if (!m_state->videos().isEmpty()) {
        m_column->addWidget(thinLine(body));
        m_column->addWidget(sectionRow(QStringLiteral("row_videos"),
                                       vopaRoomSettingCountTitle(QStringLiteral("video"), int(m_state->videos().size())),
                                       editable ? getLocalizedLabel(QStringLiteral("chatroom_video_list")) : QString(),
                                       nullptr));
        // Unlike the other two strips, this one takes a pointer to the state's own list, which is
        // why videos() returns a reference that is not const. Pointing it at a local copy would
        // leave it dangling when buildBody returns.
        m_videoStrip = new HorizontalVideoGridView(
            &m_state->videos(), vopaMediaStripRows(int(m_state->videos().size())),
            [self](QList<ojson> maps, QString msgcode) {
                if (self)
                    openMediaViewer(self.data(), std::move(maps), 0, std::move(msgcode));
            },
            [state](ojson map) {
                if (state)
                    vopaSignalDetach(state->openAttachmentData(std::move(map)), "CIF setting openAttachmentData",
                                     zorvDebugPrint);
            },
            m_state->desktop(), body);
        strip(m_videoStrip);
    }
    if (!m_state->documents().isEmpty()) {
        m_column->addWidget(thinLine(body));
        m_column->addWidget(sectionRow(
            QStringLiteral("row_documents"),
            vopaRoomSettingCountTitle(QStringLiteral("document"), int(m_state->documents().size())),
            editable ? getLocalizedLabel(QStringLiteral("chatroom_document_list")) : QString(), nullptr));
        m_documentStrip = makeDocumentStrip(width);
        strip(m_documentStrip);
    }

    // Decoration.
    m_column->addWidget(thinLine(body));
    m_column->addWidget(sectionRow(QStringLiteral("row_decorate_room"), getLocalizedLabel(QStringLiteral("decorate_room")),
                                   editable ? getLocalizedLabel(QStringLiteral("chatroom_background_color")) : QString(),
                                   nullptr));
    const VopaChatDataPtr chat = m_state->chatData();
    auto* picker = new VopaColorPicker(
        [](int index) {
            zorvDebugPrint(QStringLiteral("Selected ColorID: ") + QString::number(index));
            // The color goes to the open room's screen, found through the global key and not
            // through m_state; when no such screen exists, this callback only prints the index.
            if (VopaChatInterfaceState* open = VOPA_INTERFACE_INSTANCE.chatInterfaceKey.currentState()) {
                open->setBackgroundColorIndex(index);
                open->updateBgColor();
            }
        },
        VopaColorPicker::roomPresets(),
        VopaColorPickerRoom{chat ? chat->groupCode : QString(), room ? room->roomCode : QString()}, body);
    picker->setObjectName(QStringLiteral("roomColorPicker"));
    m_column->addWidget(picker);
    m_column->addStretch(1);
}

HorizontalDocumentGridView* ChatInterfaceSettingPage::makeDocumentStrip(double screenWidth) {
    QPointer<ChatInterfaceSetting> state = m_state;
    return new HorizontalDocumentGridView(
        m_state->documents(), vopaDocumentStripRows(int(m_state->documents().size())), vopaDocumentCellSize(screenWidth),
        [state](ojson map) {
            if (state)
                vopaSignalDetach(state->openAttachmentData(std::move(map)), "CIF setting openAttachmentData",
                                 zorvDebugPrint);
        },
        m_state->desktop(), m_scroll->widget());
}

// Replaces the document strip when the screen width gives it another cell size. The sizes are
// floating point, so a difference under 0.01 counts as equal, and a resize that changes the height
// alone keeps the strip.
void ChatInterfaceSettingPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The document cells follow the screen width.
    if (!m_documentStrip || std::abs(m_documentStrip->cellSize() - vopaDocumentCellSize(screenWidthOf(this))) < 0.01)
        return;
    QWidget* holder = m_documentStrip->parentWidget();
    auto* fresh = makeDocumentStrip(screenWidthOf(this));
    fresh->setParent(holder);
    // replaceWidget hands back the old layout item, which the caller must delete, and leaves the
    // old strip itself alive, so that needs a delete of its own. The member must then point at the
    // new strip, because rebuild and update use it.
    delete holder->layout()->replaceWidget(m_documentStrip, fresh);
    delete m_documentStrip;
    m_documentStrip = fresh;
    // setParent leaves a widget hidden, so the new strip needs an explicit show.
    fresh->show();
}

// Brings the existing widgets in line with the state. It adds and removes no section, so it can
// run on each changed signal, typing in the name field included.
void ChatInterfaceSettingPage::rebuild() {
    if (m_editButton) {
        const bool editing = m_state->editing();
        m_editButton->setText(getLocalizedLabel(editing ? QStringLiteral("apply_label") : QStringLiteral("edit")));
        m_editButton->setFont(vopaFont(14, editing ? QFont::Bold : QFont::Normal));
        m_editButton->setStyleSheet(editing ? QStringLiteral("QPushButton{color:#1E6FE8;border:none;padding:4px 8px;}")
                                            : QStringLiteral("QPushButton{color:#303030;border:none;padding:4px 8px;}"));
    }
    if (m_editor)
        m_editor->rebuild(m_state->editing(), m_state->roomImage());
    if (m_documentStrip)
        m_documentStrip->refresh();
    // Grey is black at alpha 0x20, 32 of 255 or about 13 percent. It changes the look only: the
    // button stays enabled, and a tap in a group-run room leads to the dialog in leaveChatRoom
    // that tells why leaving is not possible there.
    const QColor ink = leaveGreyed() ? QColor(0, 0, 0, 0x20) : QColor(Qt::black);
    m_leaveButton->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/door.svg"), ink, QSize(24, 24), devicePixelRatioF())));
    // HexArgb keeps the alpha in the text, "#20000000" for the grey ink; the default name() would
    // drop it and give solid black.
    m_leaveLabel->setStyleSheet(QStringLiteral("color:%1;").arg(ink.name(QColor::HexArgb)));
    m_bottomBar->setVisible(!isKeyboardVisible());
}

bool ChatInterfaceSettingPage::leaveGreyed() const {
    const RoomMainPtr room = m_state->room();
    return room && vopaRoomRunByGroup(*room);
}

bool ChatInterfaceSettingPage::isKeyboardVisible() const {
    // The desktop has no on-screen keyboard; a phone build reads the bottom inset here.
    return false;
}

void ChatInterfaceSettingPage::update() {
    if (m_state->images().isEmpty())
        return;
    // The casts give the three strip types one common type to loop over; a null member stays null
    // through the cast and is skipped below.
    for (VopaMediaStrip* s : {static_cast<VopaMediaStrip*>(m_imageStrip), static_cast<VopaMediaStrip*>(m_videoStrip),
                              static_cast<VopaMediaStrip*>(m_documentStrip)}) {
        if (!s) {
            zorvDebugPrint(QStringLiteral("update(): a strip that is not shown has no position"));
            continue;
        }
        s->jumpToEnd();
    }
}

QList<QPair<QString, QString>> ChatInterfaceSettingPage::rowTexts() const {
    QList<QPair<QString, QString>> out;
    for (QWidget* row : m_rows) {
        const auto* t = row->findChild<QLabel*>(QStringLiteral("rowTitle"));
        const auto* s = row->findChild<QLabel*>(QStringLiteral("rowSubtitle"));
        // isHidden tells whether the label itself was hidden, as sectionRow does for an empty
        // subtitle. The result is therefore right before the page is on screen, when isVisible
        // would be false for every label.
        out << qMakePair(t ? t->text() : QString(), s && !s->isHidden() ? s->text() : QString());
    }
    return out;
}
