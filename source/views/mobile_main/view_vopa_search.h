#pragma once

#include "models/model_group.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;
class VOPA_SOCKETSERVICE_PROVIDER;
class VopaInviteCodeField;

// The results a search shows: the reply without group "0", by group name code unit by code unit.
QList<GroupMain> vopaSearchResults(const QList<GroupMain>& reply);
// Rows of two cards for `count` results.
int vopaSearchRowCount(int count);

// The group search (crew accounts only) and the invite-code entry, opened by the add-group card.
class SearchVopaScreen : public QWidget {
    Q_OBJECT
public:
    explicit SearchVopaScreen(VOPA_SOCKETSERVICE_PROVIDER* service = nullptr, QWidget* parent = nullptr); // null: the process's service
    ~SearchVopaScreen() override;

    QLineEdit* searchField() const { return m_search; }
    VopaInviteCodeField* inviteField() const { return m_invite; }
    bool listOpen() const { return m_listOpen; }
    QString openCloseIcon() const { return m_openCloseIcon; }
    QString lastSearchedText() const { return m_lastSearched; }
    bool busy() const { return m_busy; }
    // Whether the head shows the results (else the invite-code entry).
    bool showsResultsHead() const;
    int shownRowCount() const;

    QCoro::Task<void> updateGroupList();
    void groupListShow();
    void groupListHide();
    // The "complete" button's handler; done when its branch has returned.
    QCoro::Task<void> joinByInviteCode();
    // A tap on the card of `group`.
    QCoro::Task<void> openGroupCard(GroupMain group);

signals:
    void presenceSent();
    void rebuilt();

private:
    QCoro::Task<void> sendPresence();
    void submitSearch();
    void clearSearch();
    void rebuild();
    QWidget* buildGroupList(int row);
    void closeSelf();

    VOPA_SOCKETSERVICE_PROVIDER* m_service = nullptr;
    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QWidget* m_resultsHead = nullptr;
    QWidget* m_inviteHead = nullptr;
    QWidget* m_inviteGap = nullptr;
    QToolButton* m_toggle = nullptr;
    VopaInviteCodeField* m_invite = nullptr;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    bool m_listOpen = true;
    QString m_openCloseIcon = QStringLiteral("assets/icons/group_expand.svg");
    QString m_lastSearched;
    bool m_busy = false;
};
