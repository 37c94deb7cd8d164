#pragma once

#include "library_communication/vopa_send_files.h"
#include "models/model_chat_message.h"
#include "models/model_user.h"
#include "models/model_vopaListCardModel.h"
#include "models/vopa_chat_data.h"

#include <nlohmann/json.hpp>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QStackedWidget;
class VopaLazyRows;
class VopaNavigationBar;
class VopaTabController;

// The share target screen and its two pickers: people ("친구") and rooms ("채팅방").

// ---- the rules, apart from the widgets

// The people the signed-in user may share to: the own record first, then, group by group, the
// members of the group's rooms and the group's members as the viewer's type allows. The support
// account sees every pool entry (once per group). `isOnlyCurrentGroup` keeps the current group only.
UserList vopaShareFriendCandidates(bool isOnlyCurrentGroup);
// `<group>_<user>`: the same person in two groups has two keys.
QString vopaShareFriendKey(const User& user);

// Title, description and colours of a friend row.
struct VopaShareRowTexts {
    QString title;
    QString description;
    QColor titleColor = Qt::black;
    QColor descriptionColor = QColor::fromRgba(0xBA000000);
    QColor baseColor = Qt::transparent;
};
VopaShareRowTexts vopaShareFriendRowTexts(const User& viewer, const User& row);

// The rooms of the user's groups (or the current group only), each once; the support conversation
// is left out only when it is the room the message comes from. Ordered by group code, then by the
// number in the title.
QList<VopaChatDataPtr> vopaShareRoomCandidates(const QString& sourceRoomCode, bool isOnlyCurrentGroup);
// Newest message first; rooms without messages last.
void vopaShareSortByRecent(QList<VopaChatDataPtr>& rooms);
QString vopaShareRoomKey(VopaChatData& chat);
// The whole number the text holds; 9999 otherwise.
int vopaShareSafeParse(const QString& text);
VopaShareRowTexts vopaShareRoomRowTexts(VopaChatData& chat);
// Keeps the rooms matching every word (split at single blanks), in their order.
QList<VopaChatDataPtr> vopaShareRoomSearch(const QList<VopaChatDataPtr>& rooms, const QString& text);
// The same for people (the rule of the user pickers, without sorting).
UserList vopaShareFriendSearch(const UserList& users, const QString& text);

// A selection key split at its first and last "_": none (and a log line) for a key without "_"
// or with an empty part.
struct VopaShareKeyParts {
    QString groupcode;
    QString code;
};
std::optional<VopaShareKeyParts> vopaShareSplitKey(const QString& key);

// ---- the pickers

using ojson = nlohmann::ordered_json;
// The count of checked rows; answers whether the completion is now disabled.
using VopaShareCountCallback = std::function<bool(int)>;
// The whole selection: {"usercodes": [...]} or {"chatdriver": [...]}.
using VopaShareSelectionCallback = std::function<void(const ojson&)>;

// What both pickers share: the search row above the rows, "전체"/"해제", the row toggle and the
// reports to the screen after every change.
class VopaSharePickerBase : public QWidget {
    Q_OBJECT
public:
    ~VopaSharePickerBase() override;

    const QStringList& selectedCodes() const { return m_selected; }
    int selectedCount() const { return m_selectedCount; }
    bool isAllReleased() const { return m_isAllReleased; }
    bool isLoaded() const { return m_loaded; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* allButton() const { return m_allButton; }
    VopaLazyRows* rows() const { return m_list; }
    VopaListCardModel* checkModel() const { return m_checkModel; }
    // The keys of the candidates and of the shown rows, in order.
    virtual QStringList wholeKeys() const = 0;
    virtual QStringList shownKeys() const = 0;

    // The first-frame step at once (tests; a shown picker runs it after its first frame).
    void startNow();
    void rowToggle(const QString& key);
    void toggleAll();
    void reset_selection();

protected:
    VopaSharePickerBase(QString selectionName, QString hint, VopaShareCountCallback onCount,
                        VopaShareSelectionCallback onSelection, QWidget* parent);

    virtual void collect() = 0;
    virtual void search(const QString& text) = 0;
    // Sorts the shown list in place before its rows are built.
    virtual void sortShown() {}
    virtual int shownCount() const = 0;
    virtual QWidget* makeRow(int index, QWidget* parent) = 0;
    // Whether a reset calls the count callback again after its batch.
    virtual bool countAfterReset() const { return true; }

    void add_selection(const QString& key);
    void remove_selection(const QString& key);
    void refresh(bool isInitial = false);
    void reportCount();
    void reportSelection();
    // The release step: the marks of every candidate and shown row, cleared without a notice.
    void clearMarksQuietly();

    void showEvent(QShowEvent* e) override;

    QPointer<VopaListCardModel> m_checkModel;

private:
    void widget_setup(bool isInitial);
    QWidget* buildSearchElemets(const QString& hint);
    void updateAllText();

    QString m_selectionName;
    VopaShareCountCallback m_onCount;
    VopaShareSelectionCallback m_onSelection;
    QStringList m_selected;
    int m_selectedCount = 0;
    bool m_isAllReleased = true;
    bool m_loaded = false;
    bool m_started = false;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_allButton = nullptr;
    VopaLazyRows* m_list = nullptr;
};

// The "친구" tab.
class VopaShareToFriendView : public VopaSharePickerBase {
    Q_OBJECT
public:
    VopaShareToFriendView(bool isOnlyCurrentGroup, VopaShareCountCallback onCount,
                          VopaShareSelectionCallback onSelection, QWidget* parent = nullptr);
    ~VopaShareToFriendView() override { clearMarksQuietly(); }

    const UserList& wholeUserData() const { return m_whole; }
    const UserList& searchedUserData() const { return m_searchedIsWhole ? m_whole : m_searched; }
    QStringList wholeKeys() const override;
    QStringList shownKeys() const override;

protected:
    void collect() override;
    void search(const QString& text) override;
    int shownCount() const override;
    QWidget* makeRow(int index, QWidget* parent) override;

private:
    bool m_isOnlyCurrentGroup;
    UserList m_whole;
    UserList m_searched;
    bool m_searchedIsWhole = true;
};

// The "채팅방" tab.
class VopaShareToRoomView : public VopaSharePickerBase {
    Q_OBJECT
public:
    VopaShareToRoomView(QString sourceRoomCode, bool isOnlyCurrentGroup, VopaShareCountCallback onCount,
                        VopaShareSelectionCallback onSelection, QWidget* parent = nullptr);
    ~VopaShareToRoomView() override { clearMarksQuietly(); }

    const QList<VopaChatDataPtr>& wholeChatData() const { return m_whole; }
    const QList<VopaChatDataPtr>& searchedChatData() const { return m_searchedIsWhole ? m_whole : m_searched; }
    QStringList wholeKeys() const override;
    QStringList shownKeys() const override;

protected:
    void collect() override;
    void search(const QString& text) override;
    void sortShown() override;
    int shownCount() const override;
    QWidget* makeRow(int index, QWidget* parent) override;
    bool countAfterReset() const override { return false; }

private:
    QString m_sourceRoomCode;
    bool m_isOnlyCurrentGroup;
    QList<VopaChatDataPtr> m_whole;
    QList<VopaChatDataPtr> m_searched;
    bool m_searchedIsWhole = true;
    QString m_lastSearch;
};

// ---- the screen

// Where the shared content goes. It sends nothing: it closes with the chosen people or rooms.
class VopaReceiveSharingIntentView : public QWidget {
    Q_OBJECT
public:
    VopaReceiveSharingIntentView(bool isChatMessage, std::optional<ChatMessage> message, QWidget* parent = nullptr);
    ~VopaReceiveSharingIntentView() override;

    bool isOnlyCurrentGroup() const { return m_isOnlyCurrentGroup; }
    bool isCompleteDisabled() const { return m_completeDisabled; }
    int checkedCount() const { return m_count; }
    const UserList& chosenUsers() const { return m_users; }
    const QList<VopaChatDataPtr>& chosenRooms() const { return m_rooms; }
    VopaShareToFriendView* friendPicker() const { return m_friends; }
    VopaShareToRoomView* roomPicker() const { return m_rooms_view; }
    VopaTabController* tabController() const { return m_tabs; }
    VopaNavigationBar* bar() const { return m_bar; }
    QWidget* externalShareBar() const { return m_externalBar; }
    // The map the screen closed with; none while open or after a back gesture.
    const std::optional<api_chatDrive::VopaShareChoice>& result() const { return m_result; }
    bool isClosed() const { return m_closed; }

    bool onChangedCheckSateCount(int count);
    void onCompleteEvent(const ojson& map);
    void onPageChanged();
    // The three ways of closing with a map, and the back gesture (no map).
    void onTapCompleteEvent();
    void onCloseEvent();
    void onExternalShare();
    void onBack();

signals:
    void closed();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void rebuildBar();
    void closeWith(std::optional<api_chatDrive::VopaShareChoice> result);

    bool m_isChatMessage;
    std::optional<ChatMessage> m_message;
    bool m_isOnlyCurrentGroup = false;
    VopaTabController* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    VopaShareToFriendView* m_friends = nullptr;
    VopaShareToRoomView* m_rooms_view = nullptr;
    QWidget* m_barSlot = nullptr;
    VopaNavigationBar* m_bar = nullptr;
    QWidget* m_externalBar = nullptr;
    UserList m_users;
    QList<VopaChatDataPtr> m_rooms;
    bool m_completeDisabled = true;
    int m_count = 0;
    std::optional<api_chatDrive::VopaShareChoice> m_result;
    bool m_closed = false;
};

// The share screen on the main window's navigator; the choice it closed with.
class VopaShareScreen : public api_chatDrive::VopaShareScreenHost {
public:
    QCoro::Task<std::optional<api_chatDrive::VopaShareChoice>> pushShareScreen(
        bool hasMessage, std::optional<ChatMessage> message) override;
};

// Installs the share screen where the send pipeline asks for it.
void installVopaShareScreen();
