#pragma once

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "models/model_group.h"
#include "models/model_user.h"
#include "models/model_vopaListCardModel.h"

#include <QCoroTask>

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;
class QToolButton;

// One candidate of a user picker. The mark is never kept here: it lives in the shared check model.
struct VopaPickerCandidate {
    bool checked = false;
    UserPtr userinfo;
};
using VopaPickerCandidates = QList<VopaPickerCandidate>;

// Every user the signed-in user may pick in `group`: members of the group's rooms first, then the
// group's members as the viewer's type allows; the support account sees every pool user of the group.
VopaPickerCandidates vopaCollectPickerCandidates(const GroupMain& group);

// Keeps the entries matching every word of `text` (split at single blanks), in their order.
VopaPickerCandidates vopaPickerSearch(const VopaPickerCandidates& whole, const QString& text);
// The same, with the lower-cased texts of each record kept in `index` between keystrokes.
struct VopaPickerSearchIndex;
VopaPickerCandidates vopaPickerSearch(const VopaPickerCandidates& whole, const QString& text,
                                      VopaPickerSearchIndex& index);
// The same rule over users (the member list).
UserList vopaUserSearch(const UserList& users, const QString& text);

// Title, description and colours of a user row as `viewer` sees `member`.
struct VopaUserRowTexts {
    QString title;
    QString description;
    QColor titleColor = Qt::black;
    QColor descriptionColor = QColor::fromRgba(0xBA000000);
};
VopaUserRowTexts vopaUserRowTexts(const User& viewer, const User& member);

// The check model of the window `context` is in; outside a window with providers, the one model
// of the process (so marks are still shared between pickers).
VopaListCardModel* vopaCheckModelOf(const QObject* context);

// The search row of the pickers: the "전체" control and the search field with its hint.
struct VopaPickerSearchRow {
    QWidget* row = nullptr;
    QPushButton* all = nullptr;
    QLineEdit* field = nullptr;
};
VopaPickerSearchRow vopaPickerSearchRow(const QString& hint);
// Puts `bar` into the layout of `slot` in place of `current`, which goes, and makes it current.
void vopaReplaceBarInSlot(QWidget* slot, VopaNavigationBar*& current, VopaNavigationBar* bar);

// A vertical list that builds only the rows in view: a header widget on top, then `count` rows of
// one height, each made by the row factory when it scrolls into view and dropped when it leaves.
class VopaLazyRows : public QScrollArea {
    Q_OBJECT
public:
    using RowFactory = std::function<QWidget*(int index, QWidget* parent)>;
    explicit VopaLazyRows(QWidget* parent = nullptr);

    // White from the palette instead of the list's style sheet (for pages with no style sheet above).
    void usePaletteWhite();
    void setHeader(QWidget* header);
    QWidget* header() const { return m_header; }
    // Shows `count` rows of `rowHeight` px in place of the built ones. With `keyOf`, a built row whose
    // key comes back in view is kept instead of being made again.
    using RowKey = std::function<QString(int index)>;
    void reset(int count, int rowHeight, RowFactory factory, RowKey keyOf = {});
    int count() const { return m_count; }
    int rowHeight() const { return m_rowHeight; }
    // A blank of `px` below the last row.
    void setFooterSpace(int px);
    // The rows built now, by index.
    QList<QWidget*> builtRows() const;
    QWidget* builtRow(int index) const { return m_rows.value(index); }
    // Builds the rows in view at once (tests and benchmarks; a shown list does it when laid out).
    void layoutRows();

signals:
    // The view was pulled past its top (wheel or drag at the start of the list).
    void pulledAtTop();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void placeContent();
    // Deletes the kept rows but the `keep` latest.
    void dropSpare(qsizetype keep);
    static constexpr int kSpareScreens = 6;

    QWidget* m_content = nullptr;
    QWidget* m_header = nullptr;
    int m_count = 0;
    int m_rowHeight = 60;
    int m_footer = 0;
    RowFactory m_factory;
    RowKey m_keyOf;
    QHash<int, QWidget*> m_rows;
    QHash<int, QString> m_rowKeys;
    QHash<QString, QWidget*> m_spare;
    QStringList m_spareOrder; // oldest first
};

// The template of the three user pickers: a bar with the count and "완료", the "전체" control and
// the search field, and one check row per shown candidate.
class VopaUserPickerBase : public QWidget {
    Q_OBJECT
public:
    ~VopaUserPickerBase() override;

    const GroupMain& groupInfo() const { return m_group; }
    const VopaPickerCandidates& wholeUserData() const { return m_whole; }
    const VopaPickerCandidates& searchedUserData() const { return m_searchedIsWhole ? m_whole : m_searched; }
    const QStringList& selectedUserCodes() const { return m_selectedUserCodes; }
    int selectedCount() const { return m_selectedCount; }
    bool isAllReleased() const { return m_isAllReleased; }
    VopaListCardModel* checkModel() const { return m_checkModel; }
    QLineEdit* searchField() const { return m_searchField; }
    VopaNavigationBar* bar() const { return m_bar; }
    VopaLazyRows* rows() const { return m_list; }
    bool isLoaded() const { return m_loaded; }

    // The first-frame step at once (tests; a shown picker runs it after its first frame).
    void startNow();

    // The user actions: a row's toggle, the "전체" control, the close button and the completion.
    void rowToggle(const QString& code);
    void toggleAll();
    void onClose();
    virtual QCoro::Task<void> complete() = 0;

    void add_selection(const QString& code);
    void remove_selection(const QString& code);
    // Unchecks the entries in one batch (one notice).
    void uncheckEntries(const VopaPickerCandidates& entries);

signals:
    // The picker has finished (closed, completed or routed away).
    void finished();

protected:
    VopaUserPickerBase(GroupMain group, QString title, QWidget* parent);

    // The screen's own removal after collecting.
    virtual void removeCandidates(VopaPickerCandidates& whole) { Q_UNUSED(whole); }
    virtual void afterLoad() {}
    // What the close button does to the marks before closing.
    virtual void closeReset() { uncheckEntries(m_whole); }
    virtual void onRowTapped(const QString& code, bool nowChecked) {
        Q_UNUSED(code);
        Q_UNUSED(nowChecked);
    }

    void update_userList_wholeData();
    void updateSearched_userData();
    void refresh();
    void closePicker();
    void clearSelection() { m_selectedUserCodes.clear(); }

    void showEvent(QShowEvent* e) override;

    GroupMain m_group;

private:
    void widget_setup();
    QWidget* buildSearchElemets();
    QWidget* makeRow(int index, QWidget* parent);
    void rebuildBar();
    void setSelectedCount(int count);

    QString m_title;
    VopaPickerCandidates m_whole;
    VopaPickerCandidates m_searched;
    std::unique_ptr<VopaPickerSearchIndex> m_searchIndex;
    bool m_searchedIsWhole = true;
    QStringList m_selectedUserCodes;
    int m_selectedCount = 0;
    bool m_isAllReleased = true;
    bool m_loaded = false;
    bool m_started = false;
    QPointer<VopaListCardModel> m_checkModel;
    QLineEdit* m_searchField = nullptr;
    VopaNavigationBar* m_bar = nullptr;
    VopaLazyRows* m_list = nullptr;
    QWidget* m_barSlot = nullptr;
};

// The generic picker: hands the picked users back in list order and clears its marks.
class VopaPickUserView : public VopaUserPickerBase {
    Q_OBJECT
public:
    VopaPickUserView(GroupMain groupInfo, std::function<void(UserList)> onComplete, QStringList excludedUserCodes,
                     QStringList excludedUserTypes, QWidget* parent = nullptr);

    void flushCheckState();
    QCoro::Task<void> complete() override { return _completion(); }
    QCoro::Task<void> _completion();

protected:
    void removeCandidates(VopaPickerCandidates& whole) override;
    void afterLoad() override { flushCheckState(); }
    void closeReset() override { flushCheckState(); }

private:
    std::function<void(UserList)> m_onComplete;
    QStringList m_excludedUserCodes;
    QStringList m_excludedUserTypes;
};

// The group editor's role picker in its sheet (95 % of the window's height); the picked users, none
// when it was closed without them.
QCoro::Task<UserList> vopaPickUsersSheet(QPointer<QWidget> context, QString groupcode, QStringList excludedUserCodes,
                                         QStringList excludedUserTypes);

// Installs the pickers and the member list where the chat room and the group editor open them.
void installVopaUserPickers();
