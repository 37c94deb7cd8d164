/*
 * Builds the page on which a group's picture, type, texts, switches and role holders are edited
 * and saved. The form's signals write into GroupEditState, which compares each value with the
 * loaded record; its list of changes decides whether the save button shows. submit() uploads a
 * waiting picture first, sends only the fields that differ, then writes the saved values into the
 * shared group and the central state. Roles go another way: they are assigned and revoked on the
 * server at once, outside the save. The page's long steps are coroutines that check after each
 * wait whether the page still exists.
 */
#include "views/manage_group/group_edit_view.h"

#include "lib_data/file_url.h"
#include "lib_data/http_helpers/HttpPermissionHelper.h"
#include "lib_data/http_helpers/httpClientWithTimeout.h"
#include "lib_data/http_helpers/utils/http_helper_utils.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/vopa_localization.h"
#include "library_communication/vopa_communication_service_infomation.h"
#include "library_communication/vopa_signal_tasks.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_desktop_imagepicker.h"
#include "library_widgets/lib_vopa_alert_dialog.h"
#include "library_widgets/lib_vopa_bottom_sheet.h"
#include "library_widgets/lib_vopa_components.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "library_widgets/lib_vopa_icons.h"
#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "library_widgets/lib_vopa_page_frame.h"
#include "library_widgets/lib_vopa_ui.h"
#include "library_widgets/lib_vopa_user_components.h"
#include "views/desktop_main/box/custom_button.h"
#include "vopa_main_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPromise>
#include <QScrollArea>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using Json = nlohmann::ordered_json;

// Gives the largest centred 16:9 part of a picture. 1000 by 1000 takes the full width: h = 18016 /
// 32 = 563, x = 0, y = 438 / 2 = 219. 2000 by 900 would need a height of 1125, so the height stays
// 900 and w = 28809 / 18 = 1600 with x = 200. A negative side counts as 0 and gives an empty
// rectangle.
QRect groupImageCropRect(QSize size) {
    // Whole-number arithmetic keeps the halves exact: round(a / b) = (2a + b) / 2b for a, b >= 0.
    const qint64 W = std::max(0, size.width());
    const qint64 H = std::max(0, size.height());
    qint64 w = W;
    qint64 h = (2 * W * 9 + 16) / 32;
    if (h > H) {
        w = (2 * H * 16 + 9) / 18;
        h = H;
    }
    const qint64 x = (W - w + 1) / 2;
    const qint64 y = (H - h + 1) / 2;
    return QRect(int(x), int(y), int(w), int(h));
}

namespace {

GroupImagePrepared prepareGroupImage(const QString& file) {
    QImageReader reader(file);
    // The orientation stored in the photo is applied while reading, so the crop is measured on the
    // upright picture.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return {{}, QStringLiteral("이미지 디코딩 실패")};
    // The cut is 16:9 to within a rounding step, so ignoring the proportions here only evens out
    // that rounding.
    const QImage out = image.copy(groupImageCropRect(image.size()))
                           .scaled(512, 288, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QString target =
        QDir(QDir::tempPath()).filePath(QFileInfo(file).completeBaseName() + QStringLiteral("_resized.jpg"));
    if (!out.save(target, "JPG", 90))
        return {{}, QStringLiteral("이미지 저장 실패")};
    return {target, {}};
}

} // namespace

// Runs prepareGroupImage() on the global thread pool and waits for it without blocking the
// caller's thread. The path is taken by value because it has to outlive the caller's argument, and
// the promise is shared so that the worker can still finish it if the coroutine has gone.
QCoro::Task<GroupImagePrepared> cropresizeImageDesktop(QString file) {
    auto promise = std::make_shared<QPromise<GroupImagePrepared>>();
    QFuture<GroupImagePrepared> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, file] {
        promise->addResult(prepareGroupImage(file));
        promise->finish();
    });
    co_return co_await future;
}

// The key is what the group record stores and the label is what the combo box shows, in this
// order. The list is built on the first call and shared afterwards.
const QList<std::pair<QString, QString>>& groupEditTypes() {
    static const QList<std::pair<QString, QString>> types = {
        {QStringLiteral("SCH_ELEMENTARY"), QStringLiteral("초등학교")},
        {QStringLiteral("SCH_MIDDLE"), QStringLiteral("중학교")},
        {QStringLiteral("SCH_HIGH"), QStringLiteral("고등학교")},
        {QStringLiteral("SCH_ALTERNATIVE"), QStringLiteral("대안학교")},
        {QStringLiteral("SCH_UNIVERSITY"), QStringLiteral("대학교")},
        {QStringLiteral("SCH_INTERNATIONAL"), QStringLiteral("국제학교")},
        {QStringLiteral("SCH_ACADEMY"), QStringLiteral("학원")},
        {QStringLiteral("CORP"), QStringLiteral("기업")},
        {QStringLiteral("CHURCH"), QStringLiteral("교회")},
        {QStringLiteral("COMMUNITY"), QStringLiteral("커뮤니티")},
        {QStringLiteral("FAMILY"), QStringLiteral("가족모임")},
    };
    return types;
}

// ---- editing state ----

namespace {
// Falls back when the map is not an object, the key is missing or the value is of another type; a
// number 1 is not taken for true.
bool boolIn(const Json& map, const char* key, bool fallback) {
    if (!map.is_object())
        return fallback;
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string u8(const QString& s) { return s.toStdString(); }
// A missing key and a value that is not a string both give an empty text, so a null never reaches
// get(), which would throw.
QString textIn(const Json& map, const std::string& key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}
} // namespace

// original is taken from the fields just copied, so a fresh state has no changes. It is the
// yardstick for setText(), setSwitch() and changedBody() until applySaved() replaces it.
GroupEditState::GroupEditState(const GroupMain& group)
    : groupType(group.groupTypeText), groupName(group.groupName), groupDesc(group.groupDesc),
      groupImage(group.groupImage), niceSc(group.groupNoticeUrl.value_or(QString())),
      niceOe(group.groupNewsletterUrl.value_or(QString())), homepage(group.groupHomePage.value_or(QString())),
      voiceCall(group.enable_teethTalk), videoCall(group.enable_faceTalk),
      showWriter(boolIn(group.announcement_properties, "show_writer", true)),
      useSchedule(boolIn(group.permission_properties, "use_schedule", true)) {
    // The role list is not known yet, so the loaded record has no meal administrators.
    original = record();
    // record() does not write this key and changedBody() walks only the keys of record(), so it is
    // never sent.
    original["group_admin"] = Json::array();
}

QString GroupEditState::textOf(const QString& key) const {
    if (key == QLatin1String("group_type"))
        return groupType;
    if (key == QLatin1String("group_name"))
        return groupName;
    if (key == QLatin1String("group_desc"))
        return groupDesc;
    if (key == QLatin1String("homepage"))
        return homepage;
    return {};
}

// Keeps a key at most once and drops it when the value is back to the loaded one. Renaming A to B
// adds group_name; typing A again removes it.
void GroupEditState::mark(const QString& key, bool changed) {
    if (changed && !m_changes.contains(key))
        m_changes.append(key);
    else if (!changed)
        m_changes.removeAll(key);
}

// An unknown key returns before mark(), so it cannot add a change that no field stands behind.
void GroupEditState::setText(const QString& key, const QString& value) {
    if (key == QLatin1String("group_type"))
        groupType = value;
    else if (key == QLatin1String("group_name"))
        groupName = value;
    else if (key == QLatin1String("group_desc"))
        groupDesc = value;
    else if (key == QLatin1String("homepage"))
        homepage = value;
    else
        return;
    mark(key, value != textIn(original, u8(key)));
}

bool GroupEditState::switchOf(GroupEditSwitch which) const {
    switch (which) {
    case GroupEditSwitch::voiceCall: return voiceCall;
    case GroupEditSwitch::videoCall: return videoCall;
    case GroupEditSwitch::showWriter: return showWriter;
    }
    return false;
}

// The three switches share the single key properties, so all of them are compared at each toggle.
// Turning the voice call off and on again clears the key only if the other two also stand as
// loaded.
void GroupEditState::setSwitch(GroupEditSwitch which, bool on) {
    switch (which) {
    case GroupEditSwitch::voiceCall: voiceCall = on; break;
    case GroupEditSwitch::videoCall: videoCall = on; break;
    case GroupEditSwitch::showWriter: showWriter = on; break;
    }
    // The reference is const, and the const operator[] of the JSON library requires the key to
    // exist; record() writes both objects each time.
    const Json& p = original["properties"];
    const bool differs = voiceCall != boolIn(p["communication_method"], "voice_call", true) ||
                         videoCall != boolIn(p["communication_method"], "video_call", false) ||
                         showWriter != boolIn(p["announcement"], "show_writer", true);
    mark(QStringLiteral("properties"), differs);
}

// Only marks the change. groupImage keeps its old value until the upload has given the picture a
// name.
void GroupEditState::pickImage(const QString& path) {
    const QString loaded = textIn(original, "group_image");
    mark(QStringLiteral("group_image"), !(!loaded.isEmpty() && loaded == path));
}

// Builds the full record in the shape that is sent to the server. The key order is fixed here, and
// the text comparison of properties in changedBody() relies on it.
Json GroupEditState::record() const {
    Json codes = Json::array();
    for (const QString& c : mealAdminCodes)
        codes.push_back(u8(c));
    Json r = Json::object();
    r["group_type"] = u8(groupType);
    r["group_name"] = u8(groupName);
    r["group_desc"] = u8(groupDesc);
    r["group_image"] = u8(groupImage);
    r["nice_sc"] = u8(niceSc);
    r["nice_oe"] = u8(niceOe);
    r["homepage"] = u8(homepage);
    Json p = Json::object();
    p["communication_method"] = {{"voice_call", voiceCall}, {"video_call", videoCall}};
    p["available_time"] = {{"start", nullptr}, {"end", nullptr}};
    p["announcement"] = {{"show_writer", showWriter}};
    p["permission"] = {{"meal_admin_codes", codes}, {"use_schedule", useSchedule}};
    r["properties"] = p;
    return r;
}

// Compares by value and not through the list of changes. properties goes whole when any part of it
// differs, so meal administrator codes loaded after the constructor put it into the body even if
// no switch was moved. If only the name changed and no codes came in, the body holds group_name
// alone.
Json GroupEditState::changedBody() const {
    const Json r = record();
    Json body = Json::object();
    for (auto it = r.begin(); it != r.end(); ++it) {
        const auto was = original.find(it.key());
        const bool same = it.key() == "properties"
                              ? was != original.end() && was->dump() == it.value().dump()
                              : was != original.end() && *was == it.value();
        if (!same)
            body[it.key()] = it.value();
    }
    return body;
}

// Writes the accepted values into the group and makes them the new baseline, so right afterwards
// changedBody() is empty.
void GroupEditState::applySaved(GroupMain& group) {
    group.groupTypeText = groupType;
    group.type = getGroupType(groupType);
    group.groupName = groupName;
    group.groupDesc = groupDesc;
    group.groupHomePage = homepage;
    group.groupNoticeUrl = niceSc;
    group.groupNewsletterUrl = niceOe;
    group.enable_teethTalk = voiceCall;
    group.enable_faceTalk = videoCall;
    // Assigning by key into JSON that is neither an object nor null throws, so anything else is
    // replaced by an empty object first. Other entries of an existing object are kept.
    if (!group.announcement_properties.is_object())
        group.announcement_properties = Json::object();
    group.announcement_properties["show_writer"] = showWriter;
    if (!group.permission_properties.is_object())
        group.permission_properties = Json::object();
    group.permission_properties["use_schedule"] = useSchedule;
    Json codes = Json::array();
    for (const QString& c : mealAdminCodes)
        codes.push_back(u8(c));
    group.permission_properties["meal_admin_codes"] = codes;
    // Copies from the group, not to it: submit() may have put the bare upload name into
    // groupImage, while the group has the full address. It has to come before record(), or the
    // next comparison would start from the bare name.
    groupImage = group.groupImage;
    original = record();
    original["group_admin"] = Json::array();
    m_changes.clear();
}

// ---- the page ----

namespace {

// One slot for the whole program, shared by the pages. While it is empty, addRoleHolders() uses
// plannedUserPicker(); the image slot works the same way with desktopImagePicker().
GroupEditPage::UserPicker& userPickerSlot() {
    static GroupEditPage::UserPicker picker;
    return picker;
}
GroupEditPage::ImagePicker& imagePickerSlot() {
    static GroupEditPage::ImagePicker picker;
    return picker;
}

// The room list's user picker is not part of this client yet: its sheet names it and picks nobody.
QCoro::Task<UserList> plannedUserPicker(QPointer<QWidget> context, QString, QStringList, QStringList) {
    if (!context)
        co_return UserList{};
    QWidget* page = vopaPlannedScreen(QStringLiteral("VopaPickUserView"),
                                      QStringLiteral("사용자 선택 (VopaPickUserView)\n그룹의 사용자 목록이 여기에 표시됩니다."));
    if (QWidget* w = context->window())
        page->setMinimumHeight(int(w->height() * 0.95));
    co_await showVopaBottomSheet(context, page);
    co_return UserList{};
}

QCoro::Task<std::optional<QString>> desktopImagePicker(QPointer<QWidget> context) {
    const std::optional<VopaPickedFile> picked = co_await desktop_imagePicker(context);
    co_return picked ? std::optional<QString>(picked->path) : std::nullopt;
}

// Chips flow onto the next line when the row is full.
class ChipFlow : public QLayout {
public:
    explicit ChipFlow(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    ~ChipFlow() override {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return place(QRect(0, 0, w, 0), false); }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        place(r, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    // The widest and the tallest single chip, since the rest can wrap onto further lines.
    QSize minimumSize() const override {
        QSize s;
        for (QLayoutItem* item : m_items)
            s = s.expandedTo(item->minimumSize());
        return s;
    }

private:
    // Walks the chips once and returns the height used; only with apply set does it move them, so
    // measuring and placing follow the same rules. In a width of 200 with chips 30 high and 90, 90
    // and 50 wide, the first two start at 0 and 98, the third would end at 246 and wraps to y 38,
    // and the result is 68.
    int place(const QRect& r, bool apply) const {
        const int gap = 8;
        int x = r.x(), y = r.y(), line = 0;
        for (QLayoutItem* item : m_items) {
            const QSize s = item->sizeHint();
            // The first test keeps a chip wider than the row from leaving an empty line before it.
            // right() is x + width - 1, hence the 1.
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += line + gap;
                line = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + gap;
            line = std::max(line, s.height());
        }
        return y + line - r.y();
    }
    QList<QLayoutItem*> m_items;
};

// The 16:9 picture area; its height follows its width.
class GroupImageArea : public QWidget {
public:
    std::function<void()> onTap;
    // A local file chosen but not yet uploaded, shown ahead of imageUrl. After setting these
    // fields, refresh() has to be called for them to show.
    QString pending;
    QString imageUrl, thumbUrl;
    explicit GroupImageArea(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("groupImageArea"));
        QSizePolicy p(QSizePolicy::Preferred, QSizePolicy::Fixed);
        p.setHeightForWidth(true);
        setSizePolicy(p);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w * 9 / 16; }
    QSize sizeHint() const override { return {480, 270}; }
    // Rebuilds the children from the public fields. A waiting local file is painted by
    // paintEvent(); otherwise a child widget shows the stored picture. The edit button exists only
    // when one of the two is set.
    void refresh() {
        m_shown = {};
        m_pixmap = pending.isEmpty() ? QImage() : QImageReader(pending).read();
        delete m_container;
        m_container = nullptr;
        delete m_edit;
        m_edit = nullptr;
        if (pending.isEmpty() && !imageUrl.isEmpty())
            m_container = vopa_buildImageContainer(imageUrl, thumbUrl, width(), height(), 0, QColor(0xEE, 0xEE, 0xEE), this);
        if (m_container)
            m_container->show();
        if (!pending.isEmpty() || !imageUrl.isEmpty()) {
            m_edit = new QToolButton(this);
            m_edit->setObjectName(QStringLiteral("groupImageEdit"));
            m_edit->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/edit.svg"), Qt::white, QSize(20, 20), 2.0)));
            m_edit->setIconSize(QSize(20, 20));
            m_edit->setFixedSize(36, 36);
            m_edit->setStyleSheet(QStringLiteral("QToolButton{background:rgba(0,0,0,150);border-radius:18px;}"));
            connect(m_edit, &QToolButton::clicked, this, [this] {
                if (onTap)
                    onTap();
            });
            m_edit->show();
        }
        placeChildren();
        update();
    }

protected:
    // The container was built for a fixed width and height, so a new size needs a new one.
    // refresh() records the size in m_shown through placeChildren(), so the same size does not
    // rebuild it again.
    void resizeEvent(QResizeEvent*) override {
        if (m_container && m_shown != size())
            refresh();
        placeChildren();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_pixmap.isNull()) {
            // Cover: fill the area, cut what sticks out.
            const QSize s = m_pixmap.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
            // A picture of 1000 by 1000 in 480 by 270 is drawn at 480 by 480 from y -105, so 105
            // pixels are cut off at the top and at the bottom.
            p.drawImage(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s), m_pixmap);
        } else if (imageUrl.isEmpty()) {
            p.fillRect(rect(), QColor(0xE5, 0xE5, 0xEA));
            p.setPen(QPen(QColor(0x8A, 0x8A, 0x8E), 3));
            const QPoint c = rect().center();
            p.drawLine(c - QPoint(16, 0), c + QPoint(16, 0));
            p.drawLine(c - QPoint(0, 16), c + QPoint(0, 16));
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Only the empty box picks on a tap; a picture picks through its edit button.
        if (e->button() == Qt::LeftButton && pending.isEmpty() && imageUrl.isEmpty() && onTap)
            onTap();
    }

private:
    void placeChildren() {
        if (m_container) {
            m_container->setGeometry(rect());
            m_shown = size();
        }
        // Raised so that it stays above the container, which covers the whole area.
        if (m_edit) {
            m_edit->move(width() - m_edit->width() - 10, height() - m_edit->height() - 10);
            m_edit->raise();
        }
    }
    QImage m_pixmap;
    QPointer<QWidget> m_container;
    QPointer<QToolButton> m_edit;
    QSize m_shown;
};

QLabel* heading(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setPixelSize(15);
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(0, 14, 0, 4);
    return l;
}

// A text field as tall as its text.
class GrowingField : public QPlainTextEdit {
public:
    explicit GrowingField(QWidget* parent) : QPlainTextEdit(parent) {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setTabChangesFocus(true);
        connect(this, &QPlainTextEdit::textChanged, this, &GrowingField::grow);
    }
    // A QPlainTextEdit document gives its height in lines, not pixels, so it is multiplied by the
    // line spacing. Three lines of 18 with a margin of 4 and a frame of 1 give 54 + 8 + 2 + 4 =
    // 68.
    void grow() {
        const int lines = std::max(1, int(document()->size().height()));
        setFixedHeight(lines * fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) + 2 * frameWidth() + 4);
    }

protected:
    // A new width wraps the text differently and so changes the line count. Setting an unchanged
    // height causes no further resize, so this settles.
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        grow();
    }
};

} // namespace

void GroupEditPage::setUserPicker(UserPicker picker) { userPickerSlot() = std::move(picker); }
void GroupEditPage::setImagePicker(ImagePicker picker) { imagePickerSlot() = std::move(picker); }

// Without a group the page edits a new empty one. m_state reads *m_group in the initializer list,
// so m_group has to be declared before it. Loading the roles waits for the event loop, which gives
// the opener time to connect to rolesLoaded() first.
GroupEditPage::GroupEditPage(GroupEditViewType, std::shared_ptr<GroupMain> group, VOPA_SOCKETSERVICE_PROVIDER* service,
                             QWidget* parent)
    : QWidget(parent), m_group(group ? std::move(group) : std::make_shared<GroupMain>()),
      m_service(service ? service : &VOPA_SOCKETSERVICE_INSTANCE()), m_state(*m_group) {
    setObjectName(QStringLiteral("GroupEditPage"));
    buildForm();
    QPointer<GroupEditPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            vopaSignalDetach(self->loadRoles(), "group roles", zorvDebugPrint);
    });
}

// Reads the type of the group itself, not the choice in the combo box: SCH_HIGH shows the section
// and CORP does not, unless the group already has meal administrators.
bool GroupEditPage::showsMealSection() const {
    return m_group->groupTypeText.contains(QLatin1String("SCH")) || !m_mealAdmins.isEmpty();
}

void GroupEditPage::snack(const QString& text) {
    m_lastSnack = text;
    showVopaSnackMessage(this, text);
}

// Sets the initial values before connecting the signals, so filling the form marks nothing as
// changed. The three calls at the end need the save button, the fields, the role holder and the
// picture area, so they come last.
void GroupEditPage::buildForm() {
    QVBoxLayout* v = vopaWhitePageColumn(this);
    QPointer<GroupEditPage> self(this);

    VopaCustomButtonOptions so;
    so.function = [self] {
        if (self)
            vopaSignalDetach(self->submit(), "group save", zorvDebugPrint);
    };
    m_saveButton = buildCustomButton(getLocalizedLabel(QStringLiteral("save")), so);
    m_saveButton->setObjectName(QStringLiteral("groupEditSave"));
    VopaNavigationBarOptions o;
    o.customButtonWidget = m_saveButton;
    o.onCloseEvent = [self] {
        if (self)
            vopaSignalDetach(self->closePage(), "group edit close", zorvDebugPrint);
    };
    const QString title = m_group->groupCode == QLatin1String("0") ? QStringLiteral("그룹 만들기")
                                                                   : QStringLiteral("그룹 정보 변경");
    v->addWidget(new VopaNavigationBar(VopaAppBarType::setting, title, o, this));

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupEditScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* outer = new QHBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(body);
    column->setMaximumWidth(640);
    outer->addWidget(column);
    auto* form = new QVBoxLayout(column);
    form->setContentsMargins(16, 12, 16, 24);
    form->setSpacing(6);

    auto* image = new GroupImageArea(column);
    image->imageUrl = m_group->groupImage;
    image->thumbUrl = m_group->groupImageThumb;
    image->onTap = [self] {
        if (self)
            vopaSignalDetach(self->pickImage(), "group image pick", zorvDebugPrint);
    };
    m_imageArea = image;
    form->addWidget(image);

    form->addWidget(heading(QStringLiteral("그룹 타입"), column));
    m_type = new QComboBox(column);
    m_type->setObjectName(QStringLiteral("groupType"));
    for (const auto& [key, name] : groupEditTypes())
        m_type->addItem(name, key);
    if (m_type->findData(m_state.groupType) < 0)
        m_type->addItem(m_state.groupType, m_state.groupType); // a type the list does not know shows its key
    m_type->setCurrentIndex(m_type->findData(m_state.groupType));
    connect(m_type, &QComboBox::currentIndexChanged, this, [this](int i) {
        m_state.setText(QStringLiteral("group_type"), m_type->itemData(i).toString());
        refreshChanged();
    });
    form->addWidget(m_type);

    // The keys are the ones textOf() and setText() know and also make the object names, such as
    // field_homepage.
    const std::pair<const char*, const char*> fields[] = {
        {"group_name", "그룹명"}, {"group_desc", "그룹 설명"}, {"homepage", "홈페이지"}};
    for (const auto& [key, label] : fields) {
        const QString k = QString::fromLatin1(key);
        form->addWidget(heading(QString::fromUtf8(label), column));
        auto* field = new GrowingField(column);
        field->setObjectName(QStringLiteral("field_") + k);
        field->setPlainText(m_state.textOf(k));
        connect(field, &QPlainTextEdit::textChanged, this, [this, k, field] {
            m_state.setText(k, field->toPlainText());
            refreshChanged();
        });
        m_fields.append({k, field});
        form->addWidget(field);
    }

    // The outer lambda borrows column and runs only within buildForm(); the inner one lives on
    // with the check box and so copies which.
    auto addSwitch = [&](const char* name, const QString& label, GroupEditSwitch which) {
        auto* box = new QCheckBox(label, column);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(m_state.switchOf(which));
        connect(box, &QCheckBox::toggled, this, [this, which](bool on) {
            m_state.setSwitch(which, on);
            refreshChanged();
        });
        form->addWidget(box);
    };
    form->addWidget(heading(QStringLiteral("통화 설정"), column));
    addSwitch("switchVoiceCall", QStringLiteral("음성 통화 허용"), GroupEditSwitch::voiceCall);
    addSwitch("switchVideoCall", QStringLiteral("영상 통화 허용"), GroupEditSwitch::videoCall);
    form->addWidget(heading(QStringLiteral("공지 설정"), column));
    addSwitch("switchShowWriter", QStringLiteral("작성자 표시"), GroupEditSwitch::showWriter);

    // The role sections sit in a widget of their own so that rebuildRoles() can empty it without
    // touching the rest of the form.
    auto* roles = new QWidget(column);
    m_rolesHolder = new QVBoxLayout(roles);
    m_rolesHolder->setContentsMargins(0, 0, 0, 0);
    form->addWidget(roles);
    form->addStretch(1);

    scroll->setWidget(body);
    v->addWidget(scroll, 1);
    rebuildRoles();
    refreshChanged();
    refreshImage();
}

// Shows the save button only while something differs and colours changed fields blue. The form
// calls it after each edit, so a field typed back to its loaded text turns black again.
void GroupEditPage::refreshChanged() {
    m_saveButton->setVisible(!m_state.changes().isEmpty());
    for (const auto& [key, field] : std::as_const(m_fields)) {
        const QString color = m_state.isChanged(key) ? QStringLiteral("#1E63D6") : QStringLiteral("#000000");
        field->setStyleSheet(QStringLiteral("QPlainTextEdit{color:%1;background:#F2F2F4;border:none;border-radius:8px;}").arg(color));
    }
}

void GroupEditPage::refreshImage() {
    auto* area = static_cast<GroupImageArea*>(m_imageArea);
    area->pending = m_pendingImage;
    area->imageUrl = m_group->groupImage;
    area->thumbUrl = m_group->groupImageThumb;
    area->refresh();
}

// The object name serves as the style sheet selector, so the background stays on the chip and does
// not spread to its children. The signed-in user's own chip gets no delete button, so nobody can
// take a role from themselves here.
QWidget* GroupEditPage::chip(const UserPtr& user, const QString& role, QWidget* parent) {
    auto* c = new QFrame(parent);
    c->setObjectName(QStringLiteral("roleChip_") + role + QLatin1Char('_') + user->userCode);
    c->setStyleSheet(QStringLiteral("#%1{background:#EEF2F8;border-radius:16px;}").arg(c->objectName()));
    auto* h = new QHBoxLayout(c);
    h->setContentsMargins(4, 3, 6, 3);
    h->setSpacing(6);
    h->addWidget(getProfileWidget(*user, 26, c));
    auto* name = new QLabel(c);
    const QString full = getUserNameFromInfomation(*user);
    name->setText(name->fontMetrics().elidedText(full, Qt::ElideRight, 140));
    name->setToolTip(full);
    h->addWidget(name);
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const bool mine = central.currentUser && central.currentUser->userCode == user->userCode;
    if (!mine) {
        auto* del = new QToolButton(c);
        del->setObjectName(QStringLiteral("chipDelete"));
        del->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/close.svg"), QColor(0x60, 0x60, 0x60), QSize(16, 16), 2.0)));
        del->setAutoRaise(true);
        QPointer<GroupEditPage> self(this);
        const QString code = user->userCode;
        connect(del, &QToolButton::clicked, this, [self, role, code] {
            if (self)
                vopaSignalDetach(self->revokeRole(role, code), "group role revoke", zorvDebugPrint);
        });
        h->addWidget(del);
    }
    return c;
}

void GroupEditPage::rebuildRoles() {
    // Taking an item out of the layout does not delete its widget, so both are released.
    // deleteLater() lets a button whose click led here finish its handler first.
    while (QLayoutItem* item = m_rolesHolder->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    QWidget* holder = m_rolesHolder->parentWidget();
    QPointer<GroupEditPage> self(this);
    auto section = [&](const QString& title, const QString& role, const UserList& users, const char* name) {
        auto* box = new QWidget(holder);
        box->setObjectName(QString::fromLatin1(name));
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(heading(title, box));
        auto* chips = new QWidget(box);
        auto* flow = new ChipFlow(chips);
        for (const UserPtr& u : users)
            flow->addWidget(chip(u, role, chips));
        auto* add = new QToolButton(chips);
        add->setObjectName(QStringLiteral("addRole_") + role);
        add->setText(QStringLiteral("관리자 추가"));
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add->setIcon(QIcon(vopaTintedSvg(QStringLiteral(":/icons/plus.svg"), QColor(0x1E, 0x63, 0xD6), QSize(16, 16), 2.0)));
        add->setStyleSheet(QStringLiteral("QToolButton{color:#1E63D6;border:1px solid #1E63D6;border-radius:15px;padding:4px 10px;}"));
        connect(add, &QToolButton::clicked, this, [self, role] {
            if (self)
                vopaSignalDetach(self->addRoleHolders(role), "group role add", zorvDebugPrint);
        });
        flow->addWidget(add);
        v->addWidget(chips);
        m_rolesHolder->addWidget(box);
    };
    // The administrator section is built even with no holders, so its add button is there for the
    // first one.
    section(QStringLiteral("그룹 관리자"), QStringLiteral("admin"), m_admins, "groupAdminSection");
    if (showsMealSection())
        section(QStringLiteral("식단 관리자"), QStringLiteral("meal_admin"), m_mealAdmins, "mealAdminSection");
}

// Fetches the roles and sorts the holders into the two lists. The lists are cleared only after the
// reply is in, and there is no wait between clearing and rebuilding, so a half-filled state is
// never shown.
QCoro::Task<void> GroupEditPage::loadRoles() {
    QPointer<GroupEditPage> self(this);
    const QString code = m_group->groupCode;
    const QList<Json> roles = co_await HttpPermissionHelper().fetchGroupRoles(code);
    if (!self)
        co_return;
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    m_admins.clear();
    m_mealAdmins.clear();
    m_state.mealAdminCodes.clear();
    for (const Json& entry : roles) {
        const QString role = textIn(entry, "ROLE");
        const QString usercode = textIn(entry, "USER_CODE");
        const UserPtr user = central.PickUserFromPool(code, usercode);
        if (!user || user->userCode != usercode || user->groupCode != code)
            continue; // not a member the pool knows
        if (role == QLatin1String("admin")) {
            m_admins.append(user);
        } else if (role == QLatin1String("meal_admin")) {
            m_mealAdmins.append(user);
            // Kept in step with m_mealAdmins; record() writes these codes into properties.
            m_state.mealAdminCodes.append(usercode);
        }
    }
    rebuildRoles();
    emit rolesLoaded();
}

// Asks the server first, tells the group, and only then changes the lists, so a refused request
// leaves the chip in place. The arguments are taken by value because they are used after the
// waits.
QCoro::Task<void> GroupEditPage::revokeRole(QString role, QString usercode) {
    QPointer<GroupEditPage> self(this);
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString me = central.currentUser ? central.currentUser->userCode : QStringLiteral("0");
    const QString code = m_group->groupCode;
    const bool ok = co_await HttpPermissionHelper().revokeGroupRole(me, code, role, usercode);
    if (!self || !ok)
        co_return;
    co_await sendTaskSignal4Group(*m_service, code);
    if (!self)
        co_return;
    UserList& list = role == QLatin1String("admin") ? m_admins : m_mealAdmins;
    list.removeIf([&](const UserPtr& u) { return u->userCode == usercode; });
    if (role == QLatin1String("meal_admin"))
        m_state.mealAdminCodes.removeAll(usercode);
    rebuildRoles();
    emit rolesChanged();
}

// Current holders are left out of the pick. Each picked user is assigned by a request of its own:
// if the second of three is refused, the first and the third still get their chips. If the page
// closes midway, the remaining users are not assigned.
QCoro::Task<void> GroupEditPage::addRoleHolders(QString role) {
    QPointer<GroupEditPage> self(this);
    const UserList& holders = role == QLatin1String("admin") ? m_admins : m_mealAdmins;
    QStringList leaveOut;
    for (const UserPtr& u : holders)
        leaveOut << u->userCode;
    const QString code = m_group->groupCode;
    // The picker is copied into the coroutine, so setting another one during the wait does not
    // destroy the one in use.
    UserPicker picker = userPickerSlot() ? userPickerSlot() : UserPicker(&plannedUserPicker);
    QStringList leaveOutTypes;
    leaveOutTypes << QStringLiteral("2") << QStringLiteral("3");
    const UserList picked = co_await picker(QPointer<QWidget>(this), code, leaveOut, leaveOutTypes);
    if (!self)
        co_return;
    const VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    const QString me = central.currentUser ? central.currentUser->userCode : QStringLiteral("0");
    for (const UserPtr& user : picked) {
        if (!user)
            continue;
        const bool ok = co_await HttpPermissionHelper().assignGroupRole(me, code, role, user->userCode);
        if (!self)
            co_return;
        if (!ok)
            continue;
        co_await sendTaskSignal4Group(*m_service, code);
        if (!self)
            co_return;
        if (role == QLatin1String("admin")) {
            m_admins.append(user);
        } else {
            m_mealAdmins.append(user);
            m_state.mealAdminCodes.append(user->userCode);
        }
        rebuildRoles();
        emit rolesChanged();
    }
}

// Only remembers and shows the file; the upload waits for submit(). Closing the picker without a
// choice keeps an earlier pick.
QCoro::Task<void> GroupEditPage::pickImage() {
    if (m_saving)
        co_return;
    QPointer<GroupEditPage> self(this);
    ImagePicker picker = imagePickerSlot() ? imagePickerSlot() : ImagePicker(&desktopImagePicker);
    const std::optional<QString> path = co_await picker(QPointer<QWidget>(this));
    if (!self || !path || path->isEmpty())
        co_return;
    m_pendingImage = *path;
    m_state.pickImage(*path);
    refreshImage();
    refreshChanged();
}

// Has three outcomes for submit(): nullopt stops the save, an empty name lets the other fields go
// without a picture, and a name is sent with them. If the picture cannot be prepared,
// m_pendingImage stays, so a later save tries it again.
QCoro::Task<std::optional<QString>> GroupEditPage::uploadGroupImage() {
    if (m_pendingImage.isEmpty() || m_uploading)
        co_return QString();
    QPointer<GroupEditPage> self(this);
    m_uploading = true;
    const GroupImagePrepared prepared = co_await cropresizeImageDesktop(m_pendingImage);
    if (!self)
        co_return std::nullopt;
    if (!prepared.error.isEmpty()) {
        m_uploading = false;
        zorvDebugPrint(prepared.error, QStringLiteral("uploadGroupImage()"));
        co_return std::nullopt;
    }
    const QString name = co_await uploadFile(this, prepared.file, QStringLiteral("group"));
    if (!self)
        co_return std::nullopt;
    m_uploading = false;
    QFile::remove(prepared.file);
    m_pendingImage.clear();
    if (name.isEmpty()) {
        // The picture stays as it was; the other fields still go.
        m_state.groupImage = textIn(m_state.original, "group_image");
        refreshImage();
        co_return QString();
    }
    m_group->groupImage = file_url::imageUrl(u"group", name);
    m_group->groupImageThumb = file_url::imageUrl(u"groupthumb", name);
    m_state.groupImage = m_group->groupImage;
    refreshImage();
    co_return name;
}

// Runs one save at a time; a second call while one is running returns notRun without a signal. The
// order is picture, changed fields, local copies, signal to the group. The result tells
// closePage() whether the page may go.
QCoro::Task<GroupSaveResult> GroupEditPage::submit() {
    if (m_saving)
        co_return GroupSaveResult::notRun;
    QPointer<GroupEditPage> self(this);
    m_saving = true;
    // Ends the paths past the guard on which the page still exists: it frees m_saving for the next
    // save and emits the result. Returning without it would block further saves.
    auto finish = [&](GroupSaveResult r) {
        if (self) {
            m_saving = false;
            emit saveFinished(r);
        }
        return r;
    };
    // Creating a group is not settled: nothing is sent for the code "0".
    if (m_group->groupCode == QLatin1String("0"))
        co_return finish(GroupSaveResult::notRun);
    if (!m_pendingImage.isEmpty()) {
        const std::optional<QString> name = co_await uploadGroupImage();
        if (!self)
            co_return GroupSaveResult::failed;
        if (!name)
            co_return finish(GroupSaveResult::failed);
        // The request carries the bare name, while uploadGroupImage() has put the full address
        // into the group. applySaved() brings the address back into the state.
        if (!name->isEmpty())
            m_state.groupImage = *name;
    }
    const Json body = m_state.changedBody();
    const QString bodyText = vopa_http::jsonText(body);
    zorvDebugPrint(QStringLiteral("updatedFields: ") + bodyText);
    const QString code = m_group->groupCode;
    const HttpReply reply = co_await HttpClientWithTimeout().sendAndRead(
        vopa_http::jsonRequest(QStringLiteral("/api/group/update/") + code, bodyText.toUtf8()));
    if (!self)
        co_return GroupSaveResult::failed;
    if (reply.synthetic) {
        // An uploaded picture's name stays in the editor, so the next save sends it again.
        zorvDebugPrint(reply.body, QStringLiteral("submit() group update unreachable:"));
        co_return finish(GroupSaveResult::failed);
    }
    // Only 200 counts as saved. For other codes the baseline is untouched, so the edits stay
    // marked and can be sent again.
    if (reply.statusCode != 200) {
        snack(QStringLiteral("오류 발생"));
        refreshChanged();
        co_return finish(GroupSaveResult::rejected);
    }
    m_state.applySaved(*m_group);
    // The central state's copy of the group carries the saved values too.
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    // Comes after applySaved(), because it copies from the updated group. currentGroup is updated
    // separately from the list.
    for (GroupMain& g : central.userGroups)
        if (g.groupCode == code)
            g.setGroupData(*m_group);
    if (central.currentGroup.groupCode == code)
        central.currentGroup.setGroupData(*m_group);
    co_await sendTaskSignal4Group(*m_service, code);
    // The server has taken the values by now, so the result is saved even if the page has closed.
    if (!self)
        co_return GroupSaveResult::saved;
    refreshChanged();
    refreshImage();
    snack(QStringLiteral("저장되었습니다"));
    co_return finish(GroupSaveResult::saved);
}

// Closes at once when nothing changed, without closeFinished(). Otherwise it asks, and m_closing
// keeps a second tap from opening another question.
QCoro::Task<void> GroupEditPage::closePage() {
    if (m_closing)
        co_return;
    QPointer<GroupEditPage> self(this);
    if (m_state.changes().isEmpty()) {
        vopaCloseCurrentPage(this);
        co_return;
    }
    m_closing = true;
    QStringList actions;
    actions << QStringLiteral("아니오") << QStringLiteral("네");
    const int choice = co_await vopaShowAlert(QPointer<QWidget>(this), QStringLiteral("변경사항이 있습니다"),
                                              QStringLiteral("변경된 내용을 저장하시겠습니까?"), actions);
    if (!self)
        co_return;
    // The number is treated as a position in actions: 0 is "아니오" and drops the edits, 1 is "네" and
    // saves first. Other values leave the page open.
    if (choice == 0) {
        m_closing = false;
        vopaCloseCurrentPage(this);
        emit closeFinished();
        co_return;
    }
    if (choice == 1) {
        const GroupSaveResult r = co_await submit();
        if (!self)
            co_return;
        // The edits stay on screen unless the server took them.
        if (r == GroupSaveResult::saved || m_group->groupCode == QLatin1String("0")) {
            m_closing = false;
            vopaCloseCurrentPage(this);
            emit closeFinished();
            co_return;
        }
    }
    // Reached when the question was dismissed or the save did not go through; the page stays and
    // can be closed again later.
    m_closing = false;
    emit closeFinished();
}
