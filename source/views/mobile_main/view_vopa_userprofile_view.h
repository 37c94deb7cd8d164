#pragma once

#include "models/model_group.h"
#include "models/model_room.h"
#include "models/model_user.h"
#include "views/mobile_main/view_vopa_userprofile.h"
#include "views/mobile_main/view_vopa_userprofile_actions.h"
#include "views/mobile_main/view_vopa_userprofile_rules.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class VopaNavigationBar;
class VopaNetworkImage;

// The profile tile: picture, name and the status text as it was when the tile started.
class ProfileItemWidget : public QWidget {
    Q_OBJECT
public:
    ProfileItemWidget(const User& user, const QString& pictureUrl, std::function<void()> onTap,
                      QWidget* parent = nullptr);
    QString shownStatus() const { return m_userdesc; }

private:
    QString m_username;
    QString m_userdesc;
};

// The action row of the profile panel.
struct ProfileFunctionsActions {
    std::function<void()> conversation;
    std::function<void()> edit;
    std::function<void()> voiceCall;
    std::function<void()> videoCall;
};
class ProfileFunctionsWidget : public QWidget {
    Q_OBJECT
public:
    // `service` null: the process's signal service, whose change notices redraw the call buttons.
    ProfileFunctionsWidget(const User& user, ProfileItemWidgetType type, bool inPrivateRoom,
                           ProfileFunctionsActions actions, VOPA_SOCKETSERVICE_PROVIDER* service = nullptr,
                           QWidget* parent = nullptr);
    // The buttons shown, by label key.
    QStringList buttonKeys() const;
    double callOpacity() const { return m_callOpacity; }

private:
    void refreshCalls();
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
    QList<ProfileFunctionButton> m_buttons;
    QList<QWidget*> m_callButtons;
    double m_callOpacity = 1.0;
};

// One row of the relation panel.
class UserRelationProfileWidget : public QWidget {
    Q_OBJECT
public:
    UserRelationProfileWidget(const ProfileRelationRow& row, ProfileItemWidgetType type,
                              ProfileNavigation navigation, VOPA_SOCKETSERVICE_PROVIDER* service = nullptr,
                              QWidget* parent = nullptr);
    VopaProfileActions* actions() const { return m_actions; }
    QStringList iconNames() const;
    double callOpacity() const { return m_callOpacity; }

private:
    void refreshCalls();
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
    VopaProfileActions* m_actions = nullptr;
    QList<QWidget*> m_callIcons;
    QStringList m_iconNames;
    double m_callOpacity = 1.0;
};

// What the profile view decides and remembers apart from its widgets.
struct VopaProfileViewState {
    User user;
    GroupMain group;
    RoomMainPtr room;
    ProfileItemWidgetType type = ProfileItemWidgetType::group_userprofile;
    QString nameText;   // the name editor
    QString statusText; // the status editor
    ProfilePanel panel;
    double scale = 1;
    double bottomReserve = 96;
    bool editing = false;
    bool busy = false;
    std::optional<QString> pickedPicture;
    std::optional<QString> pickedBackground;
    std::optional<QString> editedName;
    std::optional<QString> editedStatus;

    bool isMe() const;
    bool inPrivateRoom() const { return room && room->privateType != QLatin1String("0"); }
    QList<ProfileRelationRow> relationRows() const;
    double rowsHeight() const { return kProfileRelationRowHeight * relationRows().size(); }
    bool panelMovesBothWays() const;
};

// The outcome of a save, for the user and the tests.
enum class ProfileSaveResult { ignored, emptyName, saved, notAnswered };

class VopaProfileView : public QWidget {
    Q_OBJECT
public:
    VopaProfileView(const User& user, const GroupMain& group, const RoomMainPtr& room, ProfileItemWidgetType type,
                    VopaProfileViewActions openerActions, QWidget* parent = nullptr);
    ~VopaProfileView() override;

    VopaProfileViewState& state() { return m_state; }
    const VopaProfileViewState& state() const { return m_state; }
    VopaProfileActions* actions() const { return m_actions; }
    // Replaces where the actions lead (tests record).
    void setNavigation(ProfileNavigation navigation);
    // Replaces the signal service (tests use their own).
    void setSignalService(VOPA_SOCKETSERVICE_PROVIDER* service);
    // Replaces the dialogs' answers (tests).
    void setAlertHook(std::function<void(QString title, QString text)> hook) { m_alertHook = std::move(hook); }
    // The image picker (tests give a file).
    void setImagePicker(std::function<QCoro::Task<std::optional<QString>>()> picker) { m_picker = std::move(picker); }

    void startEditing();
    QCoro::Task<ProfileSaveResult> save();
    QCoro::Task<void> pickProfileImage();
    QCoro::Task<void> pickBGImage();
    // The block sheet's action; false when the server refused it (nothing changed then).
    QCoro::Task<bool> toggleBlock();
    bool shownUserBlocked() const;
    void openBlockSheet();
    // One vertical drag update.
    void dragPanel(double dy);
    void closeProfile();
    void rebuild();

signals:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void layoutLayers();
    void buildBar();
    void buildHeader();
    void buildPanel();
    void onTapBackground();
    void onTapPicture();
    QCoro::Task<void> pickImage(bool background);
    void viewWhileEditing(bool picture);
    void unfocusTextField();
    void alert(const QString& title, const QString& text);
    void loadBackground();

    VopaProfileViewState m_state;
    VopaProfileViewActions m_openerActions;
    ProfileNavigation m_navigation;
    QPointer<VOPA_SOCKETSERVICE_PROVIDER> m_service;
    VopaProfileActions* m_actions = nullptr;
    std::function<void(QString, QString)> m_alertHook;
    std::function<QCoro::Task<std::optional<QString>>()> m_picker;

    QImage m_background;
    QImage m_blurred;
    double m_blurredFor = -1;
    QPointer<VopaNavigationBar> m_bar;
    QWidget* m_header = nullptr;
    QWidget* m_panel = nullptr;
    QWidget* m_bgEditButton = nullptr;
    QLineEdit* m_nameField = nullptr;
    QPlainTextEdit* m_statusField = nullptr;
    bool m_pressed = false;
    bool m_dragged = false;
    QPointF m_lastPos;
};
