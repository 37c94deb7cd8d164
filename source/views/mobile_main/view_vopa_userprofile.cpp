/*
 * Opens user profiles and the media viewer in general dialogs and hands both openers to the UI kit
 * as callbacks. The image actions of a profile lead back into the media viewer with a one-map
 * list. The viewer shows its own sorted copy of the maps, while an optional pointer to the
 * caller's list lets it write keys back. A process-wide factory picks the profile view at each
 * opening, so setting it affects later dialogs only.
 */
#include "views/mobile_main/view_vopa_userprofile.h"

#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_ui.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "views/mobile_main/view_vopa_chat_interface_screen.h"
#include "views/mobile_main/view_vopa_userprofile_viewer.h"
#include "views/mobile_main/view_vopa_userprofile_view.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

using Json = nlohmann::ordered_json;

namespace {

VopaProfileViewFactory& profileFactory() {
    static VopaProfileViewFactory f;
    return f;
}

// Sort key of a map. Text is trimmed and must be a whole number that fits: " 12 " gives 12, while
// "12a", an overflowing number, a fraction or a missing key gives 0.
long long msgcodeValue(const Json& item) {
    const auto it = item.find("msgcode");
    if (it == item.end())
        return 0;
    if (it->is_number_integer())
        return it->get<long long>();
    if (!it->is_string())
        return 0;
    bool ok = false;
    const long long v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Unlike msgcodeValue this does not trim text, so a lookup has to match character for character;
// the integer 12 and the text "12" still give the same result.
QString msgcodeText(const Json& item) {
    const auto it = item.find("msgcode");
    if (it == item.end())
        return {};
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<long long>());
    return {};
}

} // namespace

QString profileItemWidgetTypeText(ProfileItemWidgetType t) {
    switch (t) {
    case ProfileItemWidgetType::group_userprofile: return QStringLiteral("ProfileItemWidgetType.group_userprofile");
    case ProfileItemWidgetType::home_userprofile: return QStringLiteral("ProfileItemWidgetType.home_userprofile");
    case ProfileItemWidgetType::chatlist_userprofile: return QStringLiteral("ProfileItemWidgetType.chatlist_userprofile");
    }
    return {};
}

// Only the first map is tested for a code. Later maps without a usable one count as 0 and move
// ahead of positive codes: "10", 9, "x" becomes "x", 9, "10". The stable sort keeps equal keys in
// their given order.
void vopaSortMediaItems(QList<Json>& items) {
    if (items.isEmpty() || !items.first().is_object() || !items.first().contains("msgcode"))
        return;
    std::stable_sort(items.begin(), items.end(),
                     [](const Json& a, const Json& b) { return msgcodeValue(a) < msgcodeValue(b); });
}

int vopaMediaStartIndex(const QList<Json>& items, int index, const QString& msgcode) {
    if (msgcode == QLatin1String("undefined"))
        return index;
    for (int i = 0; i < items.size(); ++i)
        if (msgcodeText(items.at(i)) == msgcode)
            return i;
    return -1;
}

QPointer<VopaGeneralDialog> presentMediaViewer(QPointer<QWidget> context, QList<Json> items, int index,
                                               const QString& msgcode, QList<Json>* callerItems) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window || items.isEmpty()) {
        zorvDebugPrint(QStringLiteral("openMediaViewer: nothing to show (") + QString::number(items.size()) +
                       QStringLiteral(" items)"));
        return {};
    }
    // Both lists are sorted before the start is looked up, so index counts places in the sorted
    // list, not in the list as it was passed.
    vopaSortMediaItems(items);
    if (callerItems)
        vopaSortMediaItems(*callerItems);
    const int start = vopaMediaStartIndex(items, index, msgcode);
    // Keys go to the caller's map of the same file and place, found again each time: the caller's
    // list may have grown meanwhile.
    std::function<void(int, const char*, const Json&)> writeBack;
    // Without a caller's list the viewer gets an empty function. With one, the raw pointer is
    // followed only while context lives, so the list must live at least as long as that widget.
    if (callerItems) {
        QPointer<QWidget> owner = context;
        QList<Json> shown = items;
        // i counts in shown, the copy taken before items is moved into the viewer. The keys file,
        // msgcode and index together identify a map; one missing on both sides compares equal as
        // null. Only the first match is written.
        writeBack = [owner, callerItems, shown](int i, const char* key, const Json& value) {
            if (!owner || i < 0 || i >= shown.size())
                return;
            const Json& s = shown.at(i);
            for (Json& c : *callerItems) {
                if (c.value("file", Json()) == s.value("file", Json()) && c.value("msgcode", Json()) == s.value("msgcode", Json()) &&
                    c.value("index", Json()) == s.value("index", Json())) {
                    c[key] = value;
                    return;
                }
            }
        };
    }
    auto* viewer = new MediaViewer(std::move(items), start, std::move(writeBack));
    VopaGeneralDialog::Options o;
    o.barrierColor = QColor::fromRgbF(0, 0, 0, 0.7);
    o.barrierDismissible = true;
    o.pullDownToClose = true;
    o.barrierLabel = QStringLiteral("Dismiss");
    QPointer<VopaGeneralDialog> dialog = new VopaGeneralDialog(viewer, window, o);
    QObject::connect(dialog, &VopaGeneralDialog::closed, [start] {
        zorvDebugPrint(QStringLiteral("Dismissed while on page ") + QString::number(start));
    });
    return dialog;
}

// An empty userimage falls back to the bundled default picture, so file has a value in either
// case.
Json vopaProfileImageItem(const User& user) {
    Json m = Json::object();
    m["index"] = "0";
    m["file"] = user.userimage.isEmpty() ? "assets/default_profile.png" : user.userimage.toStdString();
    m["thumb"] = user.userimagethumb.toStdString();
    m["cachedfile"] = nullptr;
    return m;
}

Json vopaProfileBackgroundItem(const User& user) {
    Json m = Json::object();
    m["index"] = 1;
    m["file"] = user.userimagebg.isEmpty() ? "assets/sample_background2.jpg" : user.userimagebg.toStdString();
    m["thumb"] = user.userimagethumb.toStdString();
    m["cachedfile"] = nullptr;
    return m;
}

// An empty function brings back VopaProfileView, because openUserProfileDialog tests the factory
// before calling it.
void setVopaProfileViewFactory(VopaProfileViewFactory factory) { profileFactory() = std::move(factory); }

QPointer<VopaGeneralDialog> openUserProfileDialog(QPointer<QWidget> context, const GroupMain& group,
                                                  const RoomMainPtr& room, const UserPtr& user,
                                                  ProfileItemWidgetType profileType) {
    QWidget* window = context ? context->window() : nullptr;
    if (!user || !window)
        return {};
    selectionHaptic();
    zorvDebugPrint(QStringLiteral("DEBUG_openUserProfile:: ") + group.groupCode + QLatin1Char(' ') + user->userCode);
    // The image actions run after this function has returned, so they capture a copy: the maps
    // they build show the user as of the opening.
    const User shown = *user;
    VopaProfileViewActions actions;
    actions.onTapProfileImage = [shown](QWidget* profile) {
        zorvDebugPrint(QStringLiteral("DEBUG_onTapUpProfileImage"));
        const Json map = vopaProfileImageItem(shown);
        zorvDebugPrint(QStringLiteral("DEBUG_onTapUpProfileImage / imageData: ") + QString::fromStdString(map.dump(-1, ' ', false)));
        // The text "undefined" switches off the code lookup, so the viewer starts at place 0 of
        // the single map.
        presentMediaViewer(profile, {map}, 0, QStringLiteral("undefined"));
    };
    actions.onTapBackgroundImage = [shown](QWidget* profile) {
        zorvDebugPrint(QStringLiteral("DEBUG_onTapUpProfileBackgroundImage1"));
        const Json map = vopaProfileBackgroundItem(shown);
        zorvDebugPrint(QStringLiteral("DEBUG_onTapUpProfileImage / imageData: ") + QString::fromStdString(map.dump(-1, ' ', false)));
        presentMediaViewer(profile, {map}, 0, QStringLiteral("undefined"));
    };
    QWidget* view = nullptr;
    if (profileFactory()) {
        view = profileFactory()(shown, group, room, profileType, actions);
    } else {
        auto* profile = new VopaProfileView(shown, group, room, profileType, actions);
        // The dialog is created after the view, so it is looked up when the signal fires. A view
        // that comes from the factory gets no such connection here.
        QObject::connect(profile, &VopaProfileView::closeRequested, profile, [profile] {
            if (VopaGeneralDialog* d = VopaGeneralDialog::of(profile))
                d->closeDialog();
        });
        view = profile;
    }
    if (!view)
        return {};
    return new VopaGeneralDialog(view, window, VopaGeneralDialog::Options{});
}

void installVopaUserProfileOpeners() {
    setVopaMediaViewerOpener([](QPointer<QWidget> context, QList<Json> items, int index, QString msgcode) {
        presentMediaViewer(context, std::move(items), index, msgcode);
    });
    setVopaMediaViewerSharedOpener([](QPointer<QWidget> context, QList<Json>* callerItems, int index, QString msgcode) {
        presentMediaViewer(context, *callerItems, index, msgcode, callerItems);
    });
    // The profile type is left out, so profiles opened through the kit's hooks count as
    // group_userprofile.
    installVopaOpenUserProfile([](QWidget* context, const GroupMain& group, const RoomMainPtr& room, const UserPtr& user) {
        openUserProfileDialog(context, group, room, user);
    });
    setVopaUserProfileOpener([](QPointer<QWidget> context, GroupMain group, RoomMainPtr room, UserPtr user) {
        openUserProfileDialog(context, group, room, user);
    });
}
