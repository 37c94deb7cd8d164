#pragma once

#include "library_widgets/lib_desktop_imagepicker.h"
#include "models/model_room.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QLineEdit;
class QLabel;
class QToolButton;

enum class RoomImageItemWidgetType { group_userprofile };

// The picture the settings page shows for a room: the override picture, else the room's picture for
// rooms of fewer than 3 member codes, else none for a personal room (the composite avatar shows).
QString vopaRoomSettingImage(const RoomMain& room);
// The name field's first text: public rooms their display name, personal rooms their override name
// (else the display name), other rooms none.
QString vopaRoomNameFieldText(const RoomMain& room);
// The maps the picture opens in the media viewer; empty when a tap does nothing.
QList<nlohmann::ordered_json> vopaRoomPictureViewerItems(const RoomMain& room, const QString& image,
                                                         const std::optional<QString>& pickedPath);

// True when the file reads as a picture; anything else is refused before an upload.
bool vopaIsPictureFile(const QString& path);

// The room's picture and name at the top of the settings page; in edit mode a new picture can be
// picked and the name typed. It stores nothing: both go back to the page through the callbacks.
class RoomImageItemWidget : public QWidget {
    Q_OBJECT
public:
    RoomImageItemWidget(RoomMainPtr room, RoomImageItemWidgetType kind, bool editMode, QString image,
                        std::function<void(VopaPickedFile)> onImage, std::function<void(QString)> onName,
                        QWidget* parent = nullptr);

    // The page's rebuild: the current edit mode and picture.
    void rebuild(bool editMode, QString image);
    QCoro::Task<void> pickImage();
    // Opens the media viewer as a tap on the picture does.
    void tapPicture();

    bool editMode() const { return m_edit; }
    bool picking() const { return m_picking; }
    std::optional<QString> pickedImage() const { return m_picked; }
    QString nameText() const;
    // What the picture square draws: "multiple", "picked", "default" or "url".
    QString pictureKind() const;
    QLineEdit* nameField() const { return m_field; }
    QLabel* nameLabel() const { return m_label; }
    QToolButton* editPhotoButton() const { return m_editPhoto; }
    QWidget* picture() const { return m_picture; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void elideName();

    RoomMainPtr m_room;
    bool m_edit = false;
    QString m_image;
    std::function<void(VopaPickedFile)> m_onImage;
    std::function<void(QString)> m_onName;
    std::optional<QString> m_picked;
    bool m_picking = false;
    QString m_text;
    QWidget* m_pictureHost = nullptr;
    QWidget* m_picture = nullptr;
    QToolButton* m_editPhoto = nullptr;
    QLineEdit* m_field = nullptr;
    QLabel* m_label = nullptr;
    QString m_builtKey;
};
