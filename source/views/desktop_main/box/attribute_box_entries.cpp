/*
 * Edits the rows that an attribute card keeps for its item: the named entries of list, radio and
 * format items, and the user codes of approvers and reference users. Rows live in JSON arrays
 * reached through pointers on the record, so handlers change an array in place and the add and
 * remove paths then pass it to the store, add an undo step and ask for a rebuild. Radio entries
 * and approvers are paired by position with child items in the store, so adding or removing such a
 * row does the same to its child. User rows are filled by a replaceable picker that is awaited as
 * a coroutine.
 */
#include "views/desktop_main/box/attribute_box.h"

#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "models/model_json.h"
#include "models/model_user.h"

#include <QCoroSignal>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

// Stands in a user list for a row that has no user yet. It is stored like a code, so a reader has
// to compare against it before looking up a user.
const QString kUndefined = QStringLiteral("UNDEFINED");

// The indent of -1 keeps the JSON on one line, and the false leaves Korean text readable instead
// of escaping it.
QString dumped(const Json& v) { return QString::fromStdString(v.dump(-1, ' ', false)); }

Json childMaps(const QList<MovableBoxDataPtr>& children) {
    Json out = Json::array();
    for (const MovableBoxDataPtr& c : children)
        out.push_back(c->toJson());
    return out;
}

// A null pointer and JSON that is not an array both count as having no rows.
bool isArray(const BoxJsonListPtr& list) { return list && list->is_array(); }

// The user code of a picked "<group>_<user>" code of the signed-in user's group; none otherwise.
std::optional<QString> pickedUserCode(const Json& picked) {
    if (!picked.is_string())
        return std::nullopt;
    const QStringList parts = QString::fromStdString(picked.get<std::string>()).split(QLatin1Char('_'));
    // With "G1" as the signed-in group, "G1_kim" gives "kim", while "G2_kim" and a plain "kim"
    // give none.
    if (parts.size() < 2 || parts.first() != VopaUserDirectory::instance().signedInUser().groupCode)
        return std::nullopt;
    return parts.last();
}

// Entry `row` of a user list; the row after the last one adds an entry.
void setUserEntry(Json& list, int row, const QString& user) {
    // With three rows, 0 to 2 overwrite and 3 appends. A negative row or one past 3 is ignored, so
    // the list gets no gaps.
    if (row >= 0 && row < int(list.size()))
        list[size_t(row)] = user.toStdString();
    else if (row == int(list.size()))
        list.push_back(user.toStdString());
}

// Used while no other picker is installed. It turns the callback of the friend sheet into a
// coroutine result, which stays empty when the awaited sheet completes without having called back.
class FriendSheetPicker : public AttributeBoxUserPicker {
public:
    QCoro::Task<std::optional<Json>> open(QPointer<QWidget> context, bool hidesTitleBar, QStringList excludedUserCodes,
                                          QString title, bool reportOnCompleteOnly, bool singleSelection,
                                          BoxShareToFriendOptions options) override {
        // Shared by this coroutine and the callback, so a copy of the callback that outlives the
        // wait still writes to live memory. If it is called more than once, the last report
        // counts.
        auto report = std::make_shared<std::optional<Json>>();
        // Named before the wait: a lambda made inside a co_await expression is destroyed twice by
        // this compiler, taking the report's count below its holders.
        BoxShareToFriendView::Report onReport = [report](Json r) { *report = std::move(r); };
        co_await openBoxShareToFriendSheet(context, hidesTitleBar, std::move(excludedUserCodes), onReport,
                                           std::move(title), reportOnCompleteOnly, singleSelection, std::move(options));
        co_return *report;
    }
};

AttributeBoxUserPicker* g_picker = nullptr;

} // namespace

// ---- the picker

AttributeBoxUserPicker& AttributeBoxUserPicker::instance() {
    static FriendSheetPicker friendSheet;
    return g_picker ? *g_picker : friendSheet;
}

// Only the pointer is kept, so the installed picker has to outlive its use. Null brings back the
// friend sheet.
void AttributeBoxUserPicker::install(AttributeBoxUserPicker* picker) { g_picker = picker; }

// Notes the arguments it was opened with, then waits until finish supplies the report. m_open is
// the number of calls still waiting.
QCoro::Task<std::optional<Json>> AttributeBoxFakeUserPicker::open(QPointer<QWidget>, bool hidesTitleBar,
                                                                  QStringList excludedUserCodes, QString title,
                                                                  bool reportOnCompleteOnly, bool singleSelection,
                                                                  BoxShareToFriendOptions options) {
    opened.append(Opened{hidesTitleBar, std::move(excludedUserCodes), std::move(title), reportOnCompleteOnly,
                         singleSelection, std::move(options)});
    ++m_open;
    co_await qCoro(this, &AttributeBoxFakeUserPicker::finished);
    --m_open;
    co_return m_report;
}

void AttributeBoxFakeUserPicker::finish(std::optional<Json> report) {
    // Stored before the signal, because a waiting open reads m_report as soon as finished resumes
    // it. With no open waiting, the signal wakes nothing, and a later open waits for the next one.
    m_report = std::move(report);
    emit finished();
}

// ---- list, radio and format entries

BoxJsonListPtr _AttributeBoxState::entries() const {
    // The type alone decides which array the rows come from. Null means that the type has no entry
    // rows, so the result needs a test before it is dereferenced.
    if (data->type == QLatin1String("list"))
        return data->listitems;
    if (data->type == QLatin1String("radio"))
        return data->radioitems;
    if (data->type == QLatin1String("format"))
        return data->formatitems;
    return nullptr;
}

int _AttributeBoxState::entryCount() const {
    const BoxJsonListPtr list = entries();
    return isArray(list) ? int(list->size()) : 0;
}

// Format rows are counted from 1 and padded to two digits: row 0 gives "항목 이름 01" and row 9 gives
// "항목 이름 10".
QString _AttributeBoxState::entryHint(const QString& type, int row) {
    if (type == QLatin1String("format"))
        return QStringLiteral("항목 이름 %1").arg(row + 1, 2, 10, QLatin1Char('0'));
    return QStringLiteral("선택 항목");
}

// One button serves both jobs, and secondButtonAdds picks between them from the row and the row
// count. A new entry goes to the end of the list, whatever row was pressed.
void _AttributeBoxState::entrySecondButton(int row) {
    store().boxDebugPrint(QStringLiteral(" 항목 추가 프로세스"));
    if (secondButtonAdds(row, entryCount()))
        addEntry();
    else
        removeEntry(row);
}

void _AttributeBoxState::entryFirstButton(int row) {
    if (data->type == QLatin1String("radio"))
        store().boxDebugPrint(QStringLiteral(" 항목 삭제 프로세스"));
    removeEntry(row);
}

void _AttributeBoxState::addEntry() {
    const BoxJsonListPtr list = entries();
    if (!list)
        return;
    if (!list->is_array())
        *list = Json::array();
    const bool format = data->type == QLatin1String("format");
    // Each inner pair starts with a string, so nlohmann builds an object here and not an array of
    // arrays. The value is text for a format entry and a flag for the others.
    list->push_back(Json{{"name", ""}, {"value", format ? Json("") : Json(false)}});
    // The checkbox is added before writeEntries, so the store already holds the child that belongs
    // to the entry when the undo step is added and the card is rebuilt.
    if (data->type == QLatin1String("radio"))
        addChild(QStringLiteral("checkbox"));
    writeEntries();
}

void _AttributeBoxState::removeEntry(int row) {
    const BoxJsonListPtr list = entries();
    if (!isArray(list) || row < 0 || row >= int(list->size()))
        return;
    // For a radio item the child at the same position has to go too. Removing row 1 of three
    // leaves entries 0 and 2, which move to rows 0 and 1 and must still face their own checkboxes.
    list->erase(list->begin() + row);
    if (data->type != QLatin1String("format"))
        store().removeChildsAt(data->index, row);
    writeEntries();
}

// The code follows the entry names only while isalterflag is set. Otherwise the current formatcode
// is kept, so one typed by hand survives changes to the entries.
void _AttributeBoxState::composeInto() {
    if (data->type == QLatin1String("format") && data->isalterflag)
        data->formatcode = composeFormatCode(isArray(data->formatitems) ? *data->formatitems : Json::array());
}

// Last step of addEntry and removeEntry. Both return early when entries() is null, so the array
// can be dereferenced here and the final branch can only mean format.
void _AttributeBoxState::writeEntries() {
    MovableBoxChanges c;
    const QString& type = data->type;
    if (type == QLatin1String("list")) {
        c.listItems = data->listitems;
    } else if (type == QLatin1String("radio")) {
        c.radioItems = data->radioitems;
    } else {
        composeInto();
        c.formatItems = data->formatitems;
        c.formatCode = data->formatcode;
    }
    writeBack(c);
    if (store().boxDebugOn()) {
        QString line = dumped(*entries());
        if (type == QLatin1String("radio"))
            line += QStringLiteral(" childrens: ") + dumped(childMaps(store().getChildrens(data->index)));
        store().boxDebugPrint(line);
    }
    undoStep();
    emit rebuildRequested();
}

// Replaces the entry at the row, or appends when the row is outside the list. With two entries,
// row 1 replaces the second and row 2 adds a third.
void _AttributeBoxState::setEntry(int row, const Json& entry) {
    const BoxJsonListPtr list = entries();
    if (!list)
        return;
    if (!list->is_array())
        *list = Json::array();
    if (row >= 0 && row < int(list->size()))
        (*list)[size_t(row)] = entry;
    else
        list->push_back(entry);
}

// For list and radio items only the array changes here; entryEditingComplete does the write-back
// and adds the undo step.
void _AttributeBoxState::entryEdited(int row, const QString& text) {
    if (data->type != QLatin1String("format")) {
        setEntry(row, Json{{"name", text.toStdString()}, {"value", false}});
        return;
    }
    setEntry(row, Json{{"name", text.toStdString()}, {"value", ""}});
    store().boxDebugPrint(text);
    // The composed code contains the names, so it is built again after a name changes. This write
    // passes false for withNotify, unlike the one in entryEditingComplete.
    if (data->isalterflag) {
        composeInto();
        MovableBoxChanges c;
        c.formatItems = data->formatitems;
        c.formatCode = data->formatcode;
        writeBack(c, false);
    }
}

// Changes the array only, with neither a write-back nor an undo step.
void _AttributeBoxState::entrySubmitted(int row, const QString& text) {
    const bool format = data->type == QLatin1String("format");
    setEntry(row, Json{{"name", text.toStdString()}, {"value", format ? Json("") : Json(false)}});
}

void _AttributeBoxState::entryEditingComplete(int row, const QString& text) {
    MovableBoxChanges c;
    // The text is not used for a format item: the array is passed on as entryEdited left it.
    if (data->type == QLatin1String("format")) {
        c.formatItems = data->formatitems;
    } else {
        setEntry(row, Json{{"name", text.toStdString()}, {"value", false}});
        if (data->type == QLatin1String("list"))
            c.listItems = data->listitems;
        else
            c.radioItems = data->radioitems;
    }
    writeBack(c);
    undoStep();
}

QString _AttributeBoxState::entryName(const Json& entry) {
    if (!entry.is_object())
        return {};
    const auto it = entry.find("name");
    // A number is accepted as a name as well. Anything else reads as unnamed, and
    // composeFormatCode then skips the entry.
    if (it == entry.end() || !(it->is_string() || it->is_number()))
        return {};
    return model_json::textOf(*it);
}

QString _AttributeBoxState::composeFormatCode(const Json& formatItems) {
    QString code;
    if (!formatItems.is_array())
        return code;
    // Counts rows, not parts written, so an unnamed row uses up its number and later placeholders
    // still match their rows. The names "A", "" and "B" give "${value1}A ${value3}B ", with a
    // space after each part.
    int number = 0;
    for (const Json& entry : formatItems) {
        ++number;
        const QString name = entryName(entry);
        if (name.isEmpty())
            continue;
        // The name is joined on after arg has run, so a "%1" inside a name is not replaced.
        code += QStringLiteral("${value%1}").arg(number) + name + QLatin1Char(' ');
    }
    return code;
}

// Stores the text without an undo step. formatCodeSubmitted adds the step, so a run of edits ends
// up as one entry in the history.
void _AttributeBoxState::formatCodeEdited(const QString& text) {
    store().boxDebugPrint(QStringLiteral("formatCode: -") + text + QLatin1Char('-'));
    data->formatcode = text;
    MovableBoxChanges c;
    c.formatCode = text;
    writeBack(c);
}

void _AttributeBoxState::formatCodeSubmitted(const QString& text) {
    store().boxDebugPrint(QStringLiteral("onSubmitted formatCode: ") + text);
    undoStep();
}

void _AttributeBoxState::formatCodeFocusLost(const QString& text) {
    data->formatcode = text;
    MovableBoxChanges c;
    c.formatCode = text;
    writeBack(c);
}

// ---- approvers and reference users

BoxJsonListPtr _AttributeBoxState::users(Users which) const {
    // Both lists hold user codes or the UNDEFINED marker, so the row functions below serve either.
    // Only approvers also have signature children to keep in line.
    return which == Users::approvers ? data->targetusercodes : data->forwardsusercodes;
}

int _AttributeBoxState::userCount(Users which) const {
    const BoxJsonListPtr list = users(which);
    return isArray(list) ? int(list->size()) : 0;
}

// An empty result means that there is no user to show, either because the row is outside the list
// or because it holds the marker.
QString _AttributeBoxState::rowUserCode(Users which, int row) const {
    const BoxJsonListPtr list = users(which);
    if (!isArray(list) || row < 0 || row >= int(list->size()))
        return {};
    const QString code = model_json::textOf((*list)[size_t(row)]);
    return code == kUndefined ? QString() : code;
}

QString _AttributeBoxState::rowText(Users which, int row) const {
    const QString code = rowUserCode(which, row);
    if (code.isEmpty())
        return which == Users::approvers ? QStringLiteral("결재대상 등록") : QStringLiteral("참조");
    const VopaUserDirectory& directory = VopaUserDirectory::instance();
    // The lookup is limited to the group of the signed-in user. A code not found there is shown
    // with the unknown-user label rather than as a raw code.
    const UserPtr user = directory.pickUserFromPool(directory.signedInUser().groupCode, code);
    return user ? getUserNameFromInfomation(*user) : getLocalizedLabel(QStringLiteral("unknown_user"));
}

// Empties the row but keeps it, so the rows after it and their signature children stay in
// position. removeUserRow is the one that takes a row out.
void _AttributeBoxState::clearUserRow(Users which, int row) {
    const BoxJsonListPtr list = users(which);
    if (!isArray(list) || row < 0 || row >= int(list->size()))
        return;
    (*list)[size_t(row)] = kUndefined.toStdString();
    if (which == Users::approvers) {
        // The slot would otherwise still name the user taken off the row.
        const QList<MovableBoxDataPtr> signatureSlots = store().getChildrens(data->index);
        // The row was checked against the user list only, and the list of children may be shorter.
        if (row < signatureSlots.size())
            signatureSlots[row]->targetuserid = QStringLiteral("0");
    }
    emit rebuildRequested();
}

void _AttributeBoxState::userSecondButton(Users which, int row) {
    store().boxDebugPrint(which == Users::approvers ? QStringLiteral("결재대상 항목 추가 프로세스")
                                                    : QStringLiteral("참조대상 항목 추가 프로세스"));
    if (secondButtonAdds(row, userCount(which)))
        addUserRow(which);
    else
        removeUserRow(which, row);
}

void _AttributeBoxState::userFirstButton(Users which, int row) { removeUserRow(which, row); }

void _AttributeBoxState::addUserRow(Users which) {
    BoxJsonListPtr list = users(which);
    if (!list->is_array())
        *list = Json::array();
    // The row starts without a user; the picker fills it later.
    list->push_back(kUndefined.toStdString());
    if (which == Users::approvers)
        addChild(QStringLiteral("signature"));
    writeUsers(which);
}

void _AttributeBoxState::removeUserRow(Users which, int row) {
    BoxJsonListPtr list = users(which);
    if (!isArray(list) || row < 0 || row >= int(list->size()))
        return;
    list->erase(list->begin() + row);
    // The signature at the same position goes with the approver. Without this, the later approvers
    // would face the wrong slots.
    if (which == Users::approvers)
        store().removeChildsAt(data->index, row);
    writeUsers(which);
}

void _AttributeBoxState::writeUsers(Users which) {
    const BoxJsonListPtr list = users(which);
    MovableBoxChanges c;
    if (which == Users::approvers)
        c.targetUserCodes = list;
    else
        c.forwardsUserCodes = list;
    writeBack(c);
    // The lists are turned into text only while debug output is on.
    if (store().boxDebugOn()) {
        QString line = dumped(*list);
        if (which == Users::approvers)
            line += QStringLiteral(" childrens: ") + dumped(childMaps(store().getChildrens(data->index)));
        store().boxDebugPrint(line);
    }
    undoStep();
    emit rebuildRequested();
}

// Asks for users for one row and applies the report. isPickerOpen makes a second call return at
// once while the first is waiting, and it is cleared only after the report has been applied.
QCoro::Task<void> _AttributeBoxState::openUserPicker(Users which, int row) {
    if (isPickerOpen)
        co_return;
    isPickerOpen = true;
    // The card can be destroyed while the picker is open. This pointer then becomes null, so it
    // has to be checked after the wait before a member is touched.
    QPointer<_AttributeBoxState> self(this);
    QStringList excluded;
    const BoxJsonListPtr list = users(which);
    bool namesUser = false;
    if (isArray(list)) {
        for (const Json& e : *list) {
            excluded.append(model_json::textOf(e));
            namesUser = namesUser || excluded.last() != kUndefined;
        }
    }
    // Approvers are picked one at a time, since each belongs to one signature slot. Reference
    // users may be picked together only while no row names a user: two UNDEFINED rows allow it,
    // but "kim" and UNDEFINED do not.
    const bool single = which == Users::approvers || namesUser;
    const QString title = which == Users::approvers ? QStringLiteral("결재대상 선택") : QStringLiteral("참조대상 선택");
    BoxShareToFriendOptions options;
    options.visible_title = true;
    options.visible_exit = true;
    std::optional<Json> report =
        co_await AttributeBoxUserPicker::instance().open(m_context, false, excluded, title, true, single, options);
    if (!self)
        co_return;
    onPickerComplete(which, row, single, std::move(report));
    isPickerOpen = false;
}

void _AttributeBoxState::onPickerComplete(Users which, int row, bool single, std::optional<Json> report) {
    const BoxJsonListPtr list = users(which);
    if (!list->is_array())
        *list = Json::array();
    // A missing report, one that is not an object and one without "usercodes" all become an empty
    // array, so the debug line can print them and the checks below leave the rows alone.
    const Json codes = report && report->is_object() ? report->value("usercodes", Json::array()) : Json::array();
    zorvDebugPrint(dumped(*list) + QStringLiteral(" arg: ") + dumped(codes) + QLatin1Char(' ') +
                   (single ? QStringLiteral("false") : QStringLiteral("true")));
    if (!report) {
        emit rebuildRequested();
        return;
    }
    if (!codes.is_array() || codes.empty()) {
        emit rebuildRequested();
        return;
    }
    if (single) {
        const std::optional<QString> user = pickedUserCode(codes.front());
        if (user) {
            zorvDebugPrint(QStringLiteral("____") + dumped(*list) + QLatin1Char(' ') + *user);
            // The whole list is searched, including the row being filled, so picking the user
            // already on that row also leads to the alert.
            const bool listed =
                std::any_of(list->begin(), list->end(), [&](const Json& e) { return model_json::textOf(e) == *user; });
            if (listed) {
                // The alert is not awaited, so the rebuild below does not wait for the user to
                // close it.
                vopaSignalDetach(vopaShowAlert(m_context, QString(), getLocalizedLabel(QStringLiteral("already_registered_user")),
                                               {getLocalizedLabel(QStringLiteral("ok"))}),
                                 "already registered user", zorvDebugPrint);
            } else if (which == Users::approvers) {
                const QList<MovableBoxDataPtr> signatureSlots = store().getChildrens(data->index);
                // The slot and the list entry change together. If the row has no signature child,
                // the entry is left alone too, so the two do not come to name different users.
                if (row >= 0 && row < signatureSlots.size()) {
                    signatureSlots[row]->targetuserid = *user;
                    setUserEntry(*list, row, *user);
                }
            } else {
                setUserEntry(*list, row, *user);
            }
        }
    } else {
        // Users beyond the rows are added as rows of their own rather than dropped.
        for (size_t i = 0; i < codes.size(); ++i) {
            // The position in the report decides the row, even when a code is skipped. With three
            // rows and a second code from another group, rows 0 and 2 are filled and row 1 keeps
            // its entry.
            const std::optional<QString> user = pickedUserCode(codes[i]);
            if (!user)
                continue;
            if (i < list->size())
                (*list)[i] = user->toStdString();
            else
                list->push_back(user->toStdString());
        }
    }
    emit rebuildRequested();
}
