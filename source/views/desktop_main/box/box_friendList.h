#pragma once

#include "models/model_user.h"
#include "models/model_vopaListCardModel.h"

#include <QCoroTask>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>

class QLineEdit;
class QPushButton;
class VopaLazyRows;
class VopaNavigationBar;

// The row key of the box screens' pickers: the user's group code, "_" and the user code.
QString genCheckStateKey(const QString& groupcode, const QString& usercode);
QString genCheckStateKey(const User& user);

struct BoxFriendRow {
    bool checked = false;
    UserPtr userinfo;
};
using BoxFriendRows = QList<BoxFriendRow>;

// The users the signed-in user may address in the current group: the user first, then the people
// of the user's rooms, then the group's members as the user's type allows; types and codes left out.
BoxFriendRows boxFriendOfferedUsers(const QStringList& excludedUserCodes, const QStringList& filteredUserTypeCodeList);
// The rows matching every word of `text` (split at single blanks), in their order.
BoxFriendRows boxFriendSearch(const BoxFriendRows& whole, const QString& text);

struct BoxFriendRowTexts {
    QString title;
    QString description;
    QColor titleColor = Qt::black;
};
// Title, description and title colour of `row` as `viewer` (the signed-in user) sees it.
BoxFriendRowTexts boxFriendRowTexts(const User& viewer, const User& row);

struct BoxShareToFriendOptions {
    QStringList filteredUserTypeCodeList;
    // Kept; the top bar shows its title and exit control in any case.
    bool visible_exit = true;
    bool visible_title = true;
};

// The people picker of the box screens, embedded in a panel (every change reported) or in a sheet
// with its own top bar (reported on confirm). Reports are {"usercodes": [keys]}.
class BoxShareToFriendView : public QWidget {
    Q_OBJECT
public:
    using Report = std::function<void(nlohmann::ordered_json)>;
    BoxShareToFriendView(bool embedded, QStringList excludedUserCodes, Report onReport, QString title,
                         bool reportOnConfirmOnly, bool singleSelection, BoxShareToFriendOptions options = {},
                         QWidget* parent = nullptr);
    ~BoxShareToFriendView() override;

    const BoxFriendRows& wholeUserData() const { return m_whole; }
    const BoxFriendRows& searchedUserData() const { return m_searched; }
    const QStringList& usercodes() const { return m_usercodes; }
    int selectedCount() const { return m_selectedCount; }
    bool isSelectAll() const { return m_selectAll; }
    bool isLoaded() const { return m_loaded; }
    QLineEdit* searchField() const { return m_searchField; }
    QPushButton* selectAllButton() const { return m_allButton; }
    VopaNavigationBar* bar() const { return m_bar; }
    VopaLazyRows* rows() const { return m_list; }
    VopaListCardModel* checkModel() const { return m_model; }

    // The first-frame step at once (tests; a shown picker runs it after its first frame).
    void startNow();

    // The user's actions.
    void toggleRow(const QString& key);
    void onSelectAll();
    void onClose();
    void onConfirm();
    void onSearchToggle();

    void add_selection(const QString& key);
    void remove_selection(const QString& key);
    void reset_selection();

signals:
    // Closed by its own close or confirm.
    void finished();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void update_userList_wholeData();
    void updateSearched_userData();
    void refresh(bool isInitial = false);
    void report(QStringList keys);
    void uncheck(const BoxFriendRows& rows, bool notify);
    void rebuildBar();
    void setSelectedCount(int count);
    QWidget* buildSearchRow();
    QWidget* makeRow(int index, QWidget* parent);
    void closePicker();

    bool m_embedded;
    QStringList m_excluded;
    Report m_onReport;
    QString m_title;
    bool m_confirmOnly;
    bool m_single;
    BoxShareToFriendOptions m_options;
    QStringList m_usercodes;
    BoxFriendRows m_whole;
    BoxFriendRows m_searched;
    QString m_lastSearch;
    int m_selectedCount = 0;
    bool m_selectAll = true;
    bool m_searchActive = true;
    bool m_loaded = false;
    bool m_started = false;
    QPointer<VopaListCardModel> m_model;
    QLineEdit* m_searchField = nullptr;
    QPushButton* m_allButton = nullptr;
    VopaNavigationBar* m_bar = nullptr;
    QWidget* m_barSlot = nullptr;
    VopaLazyRows* m_list = nullptr;
};

// The picker in the app-wide sheet with its top bar, reporting on confirm; completes when it closed.
QCoro::Task<void> openBoxShareToFriendSheet(QPointer<QWidget> context, QString title, QStringList excludedUserCodes,
                                            bool singleSelection, BoxShareToFriendView::Report onReport);
// The same with every argument of the picker, in the picker's order.
QCoro::Task<void> openBoxShareToFriendSheet(QPointer<QWidget> context, bool hidesTitleBar, QStringList excludedUserCodes,
                                            BoxShareToFriendView::Report onReport, QString title,
                                            bool reportOnConfirmOnly, bool singleSelection,
                                            BoxShareToFriendOptions options = {});
