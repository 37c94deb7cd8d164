#pragma once

#include "models/model_group.h"
#include "models/model_user.h"

#include <QCoroTask>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QCheckBox;
class QVBoxLayout;
class VOPA_SOCKETSERVICE_PROVIDER;

enum class GroupEditViewType { edit };

// The centred 16:9 crop of a picture of `size` (halves rounded away from zero).
QRect groupImageCropRect(QSize size);

// The prepared upload: a JPEG file, or the error text when the source is no readable picture.
struct GroupImagePrepared {
    QString file;
    QString error;
};
// Crops the picture to 16:9, resizes it to 512 × 288 and writes "<base>_resized.jpg" into the
// temporary folder. Decoding runs off the UI thread.
QCoro::Task<GroupImagePrepared> cropresizeImageDesktop(QString file);

// The group types of the drop-down, in their order: key and shown name.
const QList<std::pair<QString, QString>>& groupEditTypes();

enum class GroupEditSwitch { voiceCall, videoCall, showWriter };

// The editing state of one group and the set of keys the user changed.
class GroupEditState {
public:
    explicit GroupEditState(const GroupMain& group);

    QString groupType, groupName, groupDesc, groupImage, niceSc, niceOe, homepage;
    bool voiceCall = true, videoCall = false, showWriter = true, useSchedule = true;
    QStringList mealAdminCodes;
    // The record as it was loaded (or last saved).
    nlohmann::ordered_json original;

    QString textOf(const QString& key) const;
    // group_type, group_name, group_desc or homepage.
    void setText(const QString& key, const QString& value);
    bool switchOf(GroupEditSwitch which) const;
    void setSwitch(GroupEditSwitch which, bool on);
    void pickImage(const QString& path);

    const QStringList& changes() const { return m_changes; }
    bool isChanged(const QString& key) const { return m_changes.contains(key); }
    void clearChanges() { m_changes.clear(); }

    // The record to send, its keys in the wire order.
    nlohmann::ordered_json record() const;
    // The keys of the record whose value differs from the loaded one (`properties` by JSON text).
    nlohmann::ordered_json changedBody() const;
    // After a 200: the record takes the sent values; the loaded record becomes the editing state.
    void applySaved(GroupMain& group);

private:
    void mark(const QString& key, bool changed);
    QStringList m_changes;
};

// What a save ended in.
enum class GroupSaveResult { notRun, saved, rejected, failed };

// The group editor: information saved with one request of the changed keys; role changes at once.
class GroupEditPage : public QWidget {
    Q_OBJECT
public:
    // The user picker: the chosen users, empty when cancelled.
    using UserPicker = std::function<QCoro::Task<UserList>(QPointer<QWidget> context, QString groupcode,
                                                           QStringList leaveOutCodes, QStringList leaveOutTypes)>;
    using ImagePicker = std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context)>;
    // Replaced by tests; the defaults are the desktop's.
    static void setUserPicker(UserPicker picker);
    static void setImagePicker(ImagePicker picker);

    GroupEditPage(GroupEditViewType viewType, std::shared_ptr<GroupMain> group,
                  VOPA_SOCKETSERVICE_PROVIDER* service = nullptr, QWidget* parent = nullptr);

    const GroupEditState& state() const { return m_state; }
    std::shared_ptr<GroupMain> group() const { return m_group; }
    const UserList& groupAdmins() const { return m_admins; }
    const UserList& mealAdmins() const { return m_mealAdmins; }
    bool showsMealSection() const;
    bool saving() const { return m_saving; }
    QString pendingImage() const { return m_pendingImage; }
    QString lastSnack() const { return m_lastSnack; }

    QCoro::Task<void> pickImage();
    QCoro::Task<GroupSaveResult> submit();
    // The uploaded file name, empty when nothing was uploaded; none when the picture is unreadable.
    QCoro::Task<std::optional<QString>> uploadGroupImage();
    QCoro::Task<void> loadRoles();
    QCoro::Task<void> revokeRole(QString role, QString usercode);
    QCoro::Task<void> addRoleHolders(QString role);
    // The top bar's close.
    QCoro::Task<void> closePage();

signals:
    void rolesLoaded();
    void rolesChanged();
    void saveFinished(GroupSaveResult result);
    void closeFinished();

private:
    void buildForm();
    void rebuildRoles();
    void refreshChanged();
    void refreshImage();
    void snack(const QString& text);
    QWidget* chip(const UserPtr& user, const QString& role, QWidget* parent);

    std::shared_ptr<GroupMain> m_group;
    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    GroupEditState m_state;
    UserList m_admins;
    UserList m_mealAdmins;
    QString m_pendingImage;
    bool m_saving = false;
    bool m_uploading = false;
    bool m_closing = false;
    QString m_lastSnack;

    QWidget* m_saveButton = nullptr;
    QWidget* m_imageArea = nullptr;
    QComboBox* m_type = nullptr;
    QList<std::pair<QString, QPlainTextEdit*>> m_fields;
    QVBoxLayout* m_rolesHolder = nullptr;
};
