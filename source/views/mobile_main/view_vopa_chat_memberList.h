#pragma once

#include "models/vopa_chat_data.h"
#include "models/model_user.h"

#include <QCoroTask>

#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class VopaLazyRows;

// The page that lists the members of one room, as a grid of tiles or as a list of cards.
class VopaChatMemberList : public QWidget {
    Q_OBJECT
public:
    VopaChatMemberList(QString title, VopaChatDataPtr chatData, bool isNew, QWidget* parent = nullptr);
    ~VopaChatMemberList() override;

    const UserList& shownMembers() const { return m_shown; }
    bool membersShown() const { return m_membersShown; }
    bool isGrid() const { return m_grid; }
    bool searchBarShown() const { return m_searchBar; }
    QLineEdit* searchField() const { return m_searchField; }
    VopaLazyRows* rows() const { return m_list; }
    VopaChatDataPtr chatData() const { return m_chat; }

    QCoro::Task<void> updateUserList();
    QCoro::Task<void> _refreshList();
    void groupListHide();
    void groupListShow();
    void clickViewChangeGrid();
    void clickViewChangeList();
    void seatchShow();
    void searchHide();
    // Empties the search field and shows every member again.
    void clearSearch();

signals:
    // A member-code reply has been taken in (or refused).
    void membersUpdated();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void rebuild();
    QWidget* buildAppBar();
    QWidget* buildHeader();
    QWidget* buildSearchElemets(QWidget* parent);
    QWidget* buildGroupHeader(QWidget* parent);
    QWidget* _listItem1(int row, QWidget* parent);
    QWidget* _listItem2(int index, QWidget* parent);
    void openProfile(const UserPtr& member);
    UserList roomMembersClean();

    QString m_title;
    VopaChatDataPtr m_chat;
    bool m_isNew = false;
    UserList m_shown;
    bool m_membersShown = true;
    bool m_grid = true;
    bool m_searchBar = false;
    QString m_searchText;
    QString m_lastSearch;
    QLineEdit* m_searchField = nullptr;
    QWidget* m_appBar = nullptr;
    VopaLazyRows* m_list = nullptr;
    int m_gridRowHeight = 0;
};
