#pragma once

#include "views/desktop_main/box/box_friendList.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class BOX_INTERFACE_PROVIDER;
class NumberSelector;
class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// The user picker the approver and reference rows open: made with the friend picker's six arguments
// (the callback being the completion of the wait), it completes with the {"usercodes"} map of a
// completed pick, or none when the picker was closed without one.
class AttributeBoxUserPicker {
public:
    virtual ~AttributeBoxUserPicker() = default;
    virtual QCoro::Task<std::optional<nlohmann::ordered_json>>
    open(QPointer<QWidget> context, bool hidesTitleBar, QStringList excludedUserCodes, QString title,
         bool reportOnCompleteOnly, bool singleSelection, BoxShareToFriendOptions options) = 0;

    // The friend picker in the app-wide bottom sheet unless another one is installed.
    static AttributeBoxUserPicker& instance();
    // Not owned; nullptr restores the friend picker.
    static void install(AttributeBoxUserPicker* picker);
};

// Records each opening and stays open until `finish` answers it.
class AttributeBoxFakeUserPicker : public QObject, public AttributeBoxUserPicker {
    Q_OBJECT
public:
    struct Opened {
        bool hidesTitleBar = false;
        QStringList excludedUserCodes;
        QString title;
        bool reportOnCompleteOnly = false;
        bool singleSelection = false;
        BoxShareToFriendOptions options;
    };
    QCoro::Task<std::optional<nlohmann::ordered_json>> open(QPointer<QWidget> context, bool hidesTitleBar,
                                                            QStringList excludedUserCodes, QString title,
                                                            bool reportOnCompleteOnly, bool singleSelection,
                                                            BoxShareToFriendOptions options) override;
    // Closes the open picker with `report` (none: closed without completing).
    void finish(std::optional<nlohmann::ordered_json> report);
    bool isOpen() const { return m_open > 0; }

    QList<Opened> opened;

signals:
    void finished();

private:
    int m_open = 0;
    std::optional<nlohmann::ordered_json> m_report;
};

// The decisions of the attribute editor of one input item: every change of the card written onto the
// item record, handed to the box store as a copy, with its undo step and its reach into the selection.
// The record it holds is the store's: after each write-back it holds the copy the store now keeps.
class _AttributeBoxState : public QObject {
    Q_OBJECT
public:
    using Json = nlohmann::ordered_json;
    enum class Users { approvers, references };

    // `context`: the card, over which the dialogs and the picker open.
    _AttributeBoxState(MovableBoxDataPtr data, BOX_INTERFACE_PROVIDER& store, QWidget* context);

    const QStringList typeList{QStringLiteral("text"),     QStringLiteral("format"),   QStringLiteral("number"),
                               QStringLiteral("phone"),    QStringLiteral("list"),     QStringLiteral("checkbox"),
                               QStringLiteral("radio"),    QStringLiteral("date"),     QStringLiteral("approval"),
                               QStringLiteral("signature")};
    const QStringList alignList{QStringLiteral("CENTER"),        QStringLiteral("CENTER_LEFT"),
                                QStringLiteral("CENTER_RIGHT"),  QStringLiteral("TOP_CENTER"),
                                QStringLiteral("TOP_LEFT"),      QStringLiteral("TOP_RIGHT"),
                                QStringLiteral("BOTTOM_CENTER"), QStringLiteral("BOTTOM_LEFT"),
                                QStringLiteral("BOTTOM_RIGHT")};
    QPointer<BOX_INTERFACE_PROVIDER> BOX_INTERFACE;
    MovableBoxDataPtr data;
    bool isPickerOpen = false;

    // ---- the card
    bool hasApprovalSeq() const;
    static std::int64_t tryInt(const QString& text);
    // The limit field's filter: a leading optional minus sign and the digits after it.
    static QString limitFilter(const QString& text);
    void onHover();
    void offHover();
    // Any field of the card gained or lost the focus.
    void fieldFocusChanged();

    void nameEdited(const QString& text);
    void nameSubmitted(const QString& text);
    void nameFocusLost(const QString& text);
    void colorDoubleClicked();
    // An empty choice, or one made after the card went away, is ignored.
    QCoro::Task<void> typeChosen(std::optional<QString> type);
    void necessityChanged(std::optional<bool> checked);
    void alterFlagChanged(std::optional<bool> checked);
    void fontScaleChanged(double value);
    void alignChosen(std::optional<QString> align);
    void limitEdited(const QString& text);
    QCoro::Task<void> limitEditingComplete();
    // True when the field is to be emptied (a negative limit).
    bool limitFocusLost(const QString& text);

    // ---- list, radio and format entries
    // The entry list of the item's type; nullptr for a type without entries.
    BoxJsonListPtr entries() const;
    int entryCount() const;
    static QString entryHint(const QString& type, int row);
    // Row i of n: the remove button of the last row, and whether the row's other button adds.
    static bool showsLastRowRemove(int row, int count) { return row == count - 1 && row >= 1; }
    static bool secondButtonAdds(int row, int count) { return row == count - 1 || count <= 1; }
    void entrySecondButton(int row);
    void entryFirstButton(int row);
    void addEntry();
    void removeEntry(int row);
    void entryEdited(int row, const QString& text);
    void entrySubmitted(int row, const QString& text);
    void entryEditingComplete(int row, const QString& text);
    // The "name" of an entry map as text; empty when it has none.
    static QString entryName(const Json& entry);
    static QString composeFormatCode(const Json& formatItems);
    // A format item with "자동\n완성" on holds the code composed from its entries (on the record only).
    void composeInto();
    void formatCodeEdited(const QString& text);
    void formatCodeSubmitted(const QString& text);
    void formatCodeFocusLost(const QString& text);

    // ---- approvers and reference users
    BoxJsonListPtr users(Users which) const;
    int userCount(Users which) const;
    // The entry's user code; empty for a row without a user ("UNDEFINED" or no entry).
    QString rowUserCode(Users which, int row) const;
    // The display name, or the placeholder of the list.
    QString rowText(Users which, int row) const;
    // The cancel icon and the secondary click.
    void clearUserRow(Users which, int row);
    void userSecondButton(Users which, int row);
    void userFirstButton(Users which, int row);
    void addUserRow(Users which);
    void removeUserRow(Users which, int row);
    QCoro::Task<void> openUserPicker(Users which, int row);
    void onPickerComplete(Users which, int row, bool single, std::optional<Json> report);

signals:
    // The card is to be built again from the record.
    void rebuildRequested();

private:
    BOX_INTERFACE_PROVIDER& store() const;
    // The write-back: the record's copy with `changes` in its place, optionally the undo step.
    void writeBack(const MovableBoxChanges& changes, bool withNotify = true);
    void undoStep(const char* kind = nullptr);
    // The other items of the selection by their current records.
    QList<MovableBoxDataPtr> otherSelected() const;
    bool isSelectedWithOthers(int atLeast) const;
    void applyToOthers(const std::function<void(MovableBoxData&)>& set);
    QCoro::Task<bool> confirmForSelection();
    void matchChildren(int count, const QString& childType);
    MovableBoxDataPtr addChild(const QString& childType);
    void setEntry(int row, const Json& entry);
    void writeEntries();
    void writeUsers(Users which);

    QPointer<QWidget> m_context;
};

// The attribute editor of one input item of the form editor: the card with the item's colour, name
// and type and the section of its type (entries, approvers, the shared bottom row). It owns no copy
// of the item: it writes the record it was given and hands the store copies to keep.
class AttributeBox : public QWidget {
    Q_OBJECT
public:
    // `store`: none means the store of the window's provider tree.
    explicit AttributeBox(MovableBoxDataPtr data, QWidget* parent = nullptr, BOX_INTERFACE_PROVIDER* store = nullptr);
    ~AttributeBox() override;

    const MovableBoxDataPtr& data() const { return m_state->data; }
    // The current record after a store notice (the host's rebuild); the fields keep their focus.
    void setData(MovableBoxDataPtr data);
    _AttributeBoxState* state() const { return m_state; }
    // Brings the fields in line with the record and builds the section when its shape changed.
    void build();

    QLineEdit* nameField() const { return m_name; }
    QComboBox* typeChooser() const { return m_type; }
    QWidget* swatch() const { return m_swatch; }
    QLineEdit* limitField() const { return m_limit; }
    QPlainTextEdit* formatCodeField() const { return m_formatCode; }
    QComboBox* alignChooser() const { return m_align; }
    NumberSelector* fontScaleSelector() const { return m_fontScale; }
    QAbstractButton* necessityBox() const { return m_necessity; }
    QAbstractButton* alterBox() const { return m_alter; }
    // One field per shown entry row, in order.
    const QList<QLineEdit*>& entryControllers() const { return m_entryControllers; }
    // Row i of a list section: "entryRow<i>", "approverRow<i>" or "referenceRow<i>".
    QWidget* row(const QString& name) const;
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString sectionKey() const;
    void buildSection();
    void syncSection();
    QWidget* bottomRow(QWidget* parent);
    QWidget* entryRows(QWidget* parent);
    QWidget* entryRow(int row, int count, QWidget* parent);
    QWidget* userRows(_AttributeBoxState::Users which, QWidget* parent);
    QWidget* userRow(_AttributeBoxState::Users which, int row, int count, QWidget* parent);
    QAbstractButton* roundButton(bool add, const QString& name, QWidget* parent);
    QWidget* checkWithCaption(QAbstractButton*& check, const QString& caption, QWidget* parent);
    QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent);
    void hoverMoved();
    void fitFormatCode();
    bool alive(quint64 generation) const { return !m_disposed && generation == m_generation; }

    _AttributeBoxState* m_state = nullptr;
    bool m_disposed = false;
    quint64 m_generation = 0;
    QString m_sectionKey;

    QWidget* m_content = nullptr;
    QWidget* m_swatch = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_type = nullptr;
    QVBoxLayout* m_sectionSlot = nullptr;
    QWidget* m_section = nullptr;
    QLineEdit* m_limit = nullptr;
    QPlainTextEdit* m_formatCode = nullptr;
    QComboBox* m_align = nullptr;
    NumberSelector* m_fontScale = nullptr;
    QAbstractButton* m_necessity = nullptr;
    QAbstractButton* m_alter = nullptr;
    QList<QLineEdit*> m_entryControllers;
};
