#pragma once

#include "library_widgets/lib_desktop_imagepicker.h"
#include "models/vopa_pool_host.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class VOPA_SOCKETSERVICE_PROVIDER;
class HorizontalImageGridView;
class HorizontalVideoGridView;
class HorizontalDocumentGridView;
class RoomImageItemWidget;
struct RoomMain;
struct User;

// ---- the rules of the room settings page

// Administrators edit public rooms; anyone edits a personal room of at least 3 members.
bool vopaRoomSettingEditable(bool isGroupAdmin, const RoomMain& room);
// "내방 설정" for the own conversation opened as private, else "채팅방 설정".
QString vopaRoomSettingTitle(bool isPrivate, const RoomMain& room);
// "이미지 (3개)": the label of `labelKey`, " (", the count, the count unit and ")".
QString vopaRoomSettingCountTitle(const QString& labelKey, int count);
// Rooms run by the group (public, or `private` "1") cannot be left from here.
bool vopaRoomRunByGroup(const RoomMain& room);
// The change map of an apply, before the picture and the name are added.
nlohmann::ordered_json vopaRoomChangeMap(const User& user, const RoomMain& room);
// "https://<host>/getimage?type=<type>&code=<stem>", the stem being the file name up to its first ".".
QString vopaRoomPictureAddress(const QString& type, const QString& fileName);

struct ChatInterfaceSettingPlatform {
    VOPA_SOCKETSERVICE_PROVIDER* service = nullptr; // null: the process's signal service
    bool desktop = true;
};

// The decisions of the page: what shows, what an apply or a leave sends, what an attachment opens.
class ChatInterfaceSetting : public QObject {
    Q_OBJECT
public:
    ChatInterfaceSetting(VopaChatDataPtr chatData, QList<nlohmann::ordered_json> images,
                         QList<nlohmann::ordered_json> videos, QList<nlohmann::ordered_json> documents, bool isPrivate,
                         ChatInterfaceSettingPlatform platform, QWidget* page);

    VopaChatDataPtr chatData() const { return m_chatData; }
    RoomMainPtr room() const;
    bool isPrivate() const { return m_isPrivate; }
    bool desktop() const { return m_desktop; }
    bool editable() const { return m_editable; }
    bool editing() const { return m_editing; }
    bool opening() const { return m_opening; }
    std::optional<QString> pickedImage() const { return m_pickedImage; }
    std::optional<QString> roomNameBuffer() const { return m_nameBuffer; }
    const QList<nlohmann::ordered_json>& images() const { return m_images; }
    QList<nlohmann::ordered_json>& videos() { return m_videos; }
    const QList<nlohmann::ordered_json>& documents() const { return m_documents; }
    // The picture the editor shows.
    QString roomImage() const;

    void updateImageBuffer(const VopaPickedFile& file);
    void updateRoomNameBuffer(const QString& text);

    // The edit button: into the edit mode, or out of it storing the changes. Completes when the
    // server answered (or at once when nothing is sent).
    QCoro::Task<void> setRoomInfomation();
    // The exit button: the group-run dialog, or the confirmation and the leave.
    QCoro::Task<void> leaveChatRoom();
    // Opens one attachment map by its kind.
    QCoro::Task<void> openAttachmentData(nlohmann::ordered_json map);
    // The presence record of the page, sent after its first frame.
    QCoro::Task<void> sendPresence();

signals:
    void changed();
    void presenceSent();
    // The answer of an apply: true when the server took every change.
    void applied(bool ok);
    // The leave ended: true when the room was left.
    void leaveFinished(bool left);
    void attachmentOpened();

private:
    QCoro::Task<void> recordCachedAttachmentfile(ChatMessagePtr message, QString path);
    bool shown() const;

    VopaChatDataPtr m_chatData;
    QList<nlohmann::ordered_json> m_images;
    QList<nlohmann::ordered_json> m_videos;
    QList<nlohmann::ordered_json> m_documents;
    bool m_isPrivate = false;
    bool m_desktop = true;
    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    QPointer<QWidget> m_page;
    bool m_opening = false;
    bool m_editable = false;
    bool m_editing = false;
    std::optional<QString> m_pickedImage;
    std::optional<QString> m_nameBuffer;
};

// The settings page of an open chat room.
class ChatInterfaceSettingPage : public QWidget {
    Q_OBJECT
public:
    ChatInterfaceSettingPage(VopaChatDataPtr chatData, QList<nlohmann::ordered_json> images,
                             QList<nlohmann::ordered_json> videos, QList<nlohmann::ordered_json> documents,
                             bool isPrivate, ChatInterfaceSettingPlatform platform = {}, QWidget* parent = nullptr);

    ChatInterfaceSetting& state() { return *m_state; }
    QString title() const { return m_title; }
    // The strips to their far end, only when the room has images.
    void update();
    // True while an on-screen keyboard takes the bottom of the screen (never on the desktop).
    bool isKeyboardVisible() const;

    QPushButton* editButton() const { return m_editButton; }
    RoomImageItemWidget* roomImageWidget() const { return m_editor; }
    HorizontalImageGridView* imageStrip() const { return m_imageStrip; }
    HorizontalVideoGridView* videoStrip() const { return m_videoStrip; }
    HorizontalDocumentGridView* documentStrip() const { return m_documentStrip; }
    QWidget* bottomBar() const { return m_bottomBar; }
    QToolButton* leaveButton() const { return m_leaveButton; }
    // The visible texts of the rows, top to bottom: title and subtitle ("" when none).
    QList<QPair<QString, QString>> rowTexts() const;
    bool leaveGreyed() const;

    // Rebuilds the page from its state.
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    HorizontalDocumentGridView* makeDocumentStrip(double screenWidth);
    QWidget* sectionRow(const QString& objectName, const QString& title, const QString& subtitle,
                        QPushButton* button);
    void buildBody();

    ChatInterfaceSetting* m_state = nullptr;
    QString m_title;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_column = nullptr;
    QPushButton* m_editButton = nullptr;
    RoomImageItemWidget* m_editor = nullptr;
    HorizontalImageGridView* m_imageStrip = nullptr;
    HorizontalVideoGridView* m_videoStrip = nullptr;
    HorizontalDocumentGridView* m_documentStrip = nullptr;
    QWidget* m_bottomBar = nullptr;
    QToolButton* m_leaveButton = nullptr;
    QLabel* m_leaveLabel = nullptr;
    QList<QWidget*> m_rows;
};
