/*
 * Turns meal articles into what the school life page shows, and sends hearts and photos back.
 * processMealCodes reads the articles into dayEntries and dayEvents; parseMenuDataAndAddToView
 * then picks the selected day out of dayEntries and makes mealCards, so the two run in that order.
 * The entries are shared pointers: a change made through a card is seen in dayEntries too. Uploads
 * and deletions edit the buffered article list and pass it to adoptArticles, which runs both steps
 * again. The coroutines hold a QPointer to the state and test it after waiting, because the page
 * can be gone by then.
 */
#include "views/mobile_main/schoollife/schoollife_view_state.h"

#include "lib_data/file_url.h"
#include "models/model_group_school.h"
#include "lib_data/transfer_helper.h"
#include "library_statusManager/provider/emotionProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_naming.h"
#include "platform/vopa_clock.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <set>

using Json = nlohmann::ordered_json;

namespace {

QString text(const Json& row, const char* key) { return schoolLifeText(row, key); }

// A string comes back without its quotes and other values as their JSON text, so 5 and "5" both
// give 5.
QString itemText(const Json& v) {
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump(-1, ' ', false));
}

// An empty array passes, since all_of is true when there is nothing to test.
bool listOfMaps(const Json& v) {
    return v.is_array() && std::all_of(v.begin(), v.end(), [](const Json& e) { return e.is_object(); });
}

// Why an article cannot become a meal; empty when it can.
QString unreadable(const Json& article, const QStringList& segments) {
    // Anchored at the start alone: text after the eight digits is allowed, and the code below cuts
    // it off with left(8).
    static const QRegularExpression kDate(QStringLiteral("^[0-9]{8}"));
    if (!kDate.match(segments.last()).hasMatch())
        return QStringLiteral("meal code without a date");
    // Eight digits need not be a day: 20240231 passes the pattern and is refused here.
    if (!QDate::fromString(segments.last().left(8), QStringLiteral("yyyyMMdd")).isValid())
        return QStringLiteral("meal code without a date");
    // The menu is required to be an object because its keys are the dish names that
    // processMealCodes and the meal card walk through.
    const auto menu = article.find("override_menu");
    if (menu == article.end() || !menu->is_object())
        return QStringLiteral("override_menu is no map");
    // Both lists may be missing or null. When present they must hold objects, as their items are
    // later read by key.
    for (const char* key : {"override_images", "emotion"}) {
        const auto list = article.find(key);
        if (list != article.end() && !list->is_null() && !listOfMaps(*list))
            return QString::fromLatin1(key) + QStringLiteral(" is no list of maps");
    }
    return {};
}

} // namespace

// The segment is the third part of the meal code. Other values give an empty name.
QString SchoolLifeViewState::mealName(const QString& segment) {
    if (segment == QLatin1String("1"))
        return QStringLiteral("아침");
    if (segment == QLatin1String("2"))
        return QStringLiteral("점심");
    if (segment == QLatin1String("3"))
        return QStringLiteral("저녁");
    return {};
}

// Rebuilds the day entries from nothing. A code such as x.y.2.20240305 splits into the segment 2
// (lunch) and the day 20240305. An article that cannot be read is logged and skipped without
// losing the others.
void SchoolLifeViewState::processMealCodes(const QList<Json>& articles) {
    dayEntries.clear();
    // Written in the same form as the day part of the meal code, so that parseMenuDataAndAddToView
    // can compare the two as text.
    selectedDayText = selectedDate.toString(QStringLiteral("yyyyMMdd"));
    QList<SchoolLifeDayEntry> working;
    const QString myCode = me()->userCode;
    for (const Json& article : articles) {
        const QStringList segments = text(article, "mealcode").split(QLatin1Char('.'));
        // The segments at index 2 and 3 are read below, so a shorter code has to leave here.
        if (segments.size() < 4)
            continue;
        if (const QString why = unreadable(article, segments); !why.isEmpty()) {
            zorvDebugPrint(QStringLiteral("processMealCodes() skipped ") + text(article, "meal_articlecode") +
                           QStringLiteral(": ") + why);
            continue;
        }
        auto entry = std::make_shared<SchoolLifeMealEntry>();
        entry->articlecode = text(article, "meal_articlecode");
        entry->mealcode = text(article, "mealcode");
        entry->usercode = text(article, "usercode");
        entry->description = text(article, "description");
        entry->time_segment = segments.at(2);
        // The article is const, and operator[] on a const object requires the key to exist;
        // unreadable() has made sure of it.
        entry->over_menu = article["override_menu"];
        entry->over_cal = text(article, "override_cal");
        if (const auto it = article.find("override_images"); it != article.end() && it->is_array())
            entry->over_images = *it;
        if (const auto it = article.find("emotion"); it != article.end() && it->is_array())
            entry->emotion = *it;
        // The count is the number of records, whoever they belong to. The user's own record also
        // supplies the code that toggleHeart sends along.
        entry->emotion_count = int(entry->emotion.size());
        for (const Json& r : entry->emotion)
            if (text(r, "usercode") == myCode) {
                entry->user_emotioncode = text(r, "emotioncode");
                entry->user_emotion = true;
                break;
            }
        entry->datetime = QDateTime(QDate::fromString(segments.last().left(8), QStringLiteral("yyyyMMdd")), QTime(0, 0));
        entry->modify_date = text(article, "modifydate");

        const QString day = segments.at(3);
        auto found = std::find_if(working.begin(), working.end(), [&day](const SchoolLifeDayEntry& d) { return d.m_date == day; });
        if (found == working.end()) {
            working.append(SchoolLifeDayEntry{day, entry->datetime, {}});
            // append may move the elements, so the iterator is taken anew instead of reusing the
            // one from the search.
            found = working.end() - 1;
        }
        // The first article of a segment wins and a later one for the same day is dropped. The day
        // itself is already in the working list by now, so its events are still rewritten below.
        if (entry->time_segment.isEmpty() || found->meal(entry->time_segment))
            continue;
        found->m_data.append({entry->time_segment, entry});
        // dayEntries receives the day once it has a meal, and the copy is replaced as further
        // meals join it. A day whose articles all lack a segment therefore stays out of it.
        auto shownDay = std::find_if(dayEntries.begin(), dayEntries.end(),
                                     [&day](const SchoolLifeDayEntry& d) { return d.m_date == day; });
        if (shownDay == dayEntries.end())
            dayEntries.append(*found);
        else
            *shownDay = *found;
    }
    for (const SchoolLifeDayEntry& day : std::as_const(working)) {
        // operator[] creates the list for a new day. Clearing it first keeps a second run over the
        // same articles from doubling the events; days that do not occur in this run are left
        // alone.
        QList<Event>& events = dayEvents[VopaCalendarDay(day.m_datetime)];
        events.clear();
        for (const auto& [segment, meal] : day.m_data) {
            QStringList dishes;
            // ordered_json iterates in insertion order, so the dishes keep the order of the
            // article.
            for (auto it = meal->over_menu.begin(); it != meal->over_menu.end(); ++it) {
                QStringList numbers;
                if (it->is_object())
                    if (const auto list = it->find("allergy_id_list"); list != it->end() && list->is_array())
                        for (const Json& n : *list)
                            numbers << itemText(n);
                dishes << QString::fromStdString(it.key()) + QStringLiteral(": [") + numbers.join(QStringLiteral(", ")) +
                              QLatin1Char(']');
            }
            // A lunch with the dish 국 and the allergens 5 and 6 reads "점심 : {국: [5, 6]}".
            events.append(Event(mealName(segment) + QStringLiteral(" : {") + dishes.join(QStringLiteral(", ")) +
                                QLatin1Char('}')));
        }
    }
}

// Makes the cards of the selected day from the entries that processMealCodes left.
void SchoolLifeViewState::parseMenuDataAndAddToView() {
    mealCards.clear();
    // Asked for before the search, so that a day without meals also clears the cards of the day
    // shown before.
    requestRedraw();
    const auto day = std::find_if(dayEntries.begin(), dayEntries.end(),
                                  [this](const SchoolLifeDayEntry& d) { return d.m_date == selectedDayText; });
    if (day == dayEntries.end())
        return;
    // A copy is sorted, which leaves the order in dayEntries as it was. The segments compare as
    // text: 1, 2, 3 is breakfast, lunch, dinner.
    QList<QPair<QString, SchoolLifeMealEntryPtr>> sorted = day->m_data;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // The hour is that of selectedDate, not of the clock: a day selected at 00:00 keeps its
    // breakfast, one carrying 13:20 hides it. The copy in sorted points to the same entry, so the
    // loop below sees the flag.
    if (selectedDate.time().hour() >= 12)
        if (const SchoolLifeMealEntryPtr breakfast = day->meal(QStringLiteral("1")))
            breakfast->emptied = true;
    bool first = true;
    for (const auto& [segment, meal] : sorted) {
        if (!meal || meal->emptied)
            continue;
        // The date line belongs to the first card that is really shown, so the flag falls here and
        // not when a meal is skipped.
        mealCards.append(SchoolLifeMealCard{meal, first});
        first = false;
    }
    requestRedraw();
}

// Collects the allergen numbers of a menu, ascending and without repeats, through the set. The
// items 5, "5" and "x" give 5 and 9999.
QList<int> SchoolLifeViewState::containedAllergens(const Json& menu) {
    std::set<int> found;
    if (menu.is_object())
        for (const Json& dish : menu) {
            if (!dish.is_object())
                continue;
            const auto list = dish.find("allergy_id_list");
            if (list == dish.end() || !list->is_array())
                continue;
            for (const Json& n : *list) {
                if (n.is_number_integer()) {
                    found.insert(n.get<int>());
                } else {
                    // Text that is no whole number is kept as 9999 instead of being dropped.
                    bool ok = false;
                    const int v = itemText(n).toInt(&ok);
                    found.insert(ok ? v : 9999);
                }
            }
        }
    return QList<int>(found.begin(), found.end());
}

// 국 with the allergens 5 and 6 gives "국 (5, 6)". The result must begin with the unchanged dish
// name: the meal card cuts it off by its length to style the numbers apart.
QString SchoolLifeViewState::dishLine(const QString& dish, const Json& dishMap) {
    QStringList numbers;
    if (dishMap.is_object())
        if (const auto list = dishMap.find("allergy_id_list"); list != dishMap.end() && list->is_array())
            for (const Json& n : *list)
                numbers << itemText(n);
    return numbers.isEmpty() ? dish : dish + QStringLiteral(" (") + numbers.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Adds or withdraws the user's heart. The entry and the cards change after the answer has come,
// not at the tap.
QCoro::Task<void> SchoolLifeViewState::toggleHeart(SchoolLifeMealEntryPtr entry) {
    // A second tap while the first is under way would send the same flag again and count twice.
    if (!entry || m_heartsPending.contains(entry->articlecode))
        co_return;
    QPointer<SchoolLifeViewState> self(this);
    const QString key = entry->articlecode;
    m_heartsPending.insert(key);
    const QString heart = QString::fromLatin1(R"([{"expression":"heart"}])");
    // The flag asks for the opposite of the present state: Y withdraws a heart that is set, N adds
    // one.
    const QString del = QString::fromLatin1(entry->user_emotion ? "Y" : "N");
    const std::optional<QList<Json>> answer = co_await EMOTION_INTERFACE_INSTANCE.setEmotion(
        me()->userCode, entry->articlecode, heart, del, entry->user_emotioncode);
    if (!self)
        co_return;
    // Released before the answer is judged, so that an empty or missing answer still leaves the
    // button usable.
    m_heartsPending.remove(key);
    if (!shown || !answer || answer->isEmpty())
        co_return;
    const Json& first = answer->first();
    // The answer decides the new state, not the flag that was sent.
    entry->user_emotion = text(first, "del_yn") == QLatin1String("N");
    // With 3 hearts an add gives 4 and a withdrawal 2; at 0 a withdrawal stays at 0.
    entry->emotion_count = std::max(0, entry->emotion_count + (entry->user_emotion ? 1 : -1));
    // Keep the server's record, so that a withdrawal right after an add names it.
    if (const QString code = text(first, "emotioncode"); !code.isEmpty())
        entry->user_emotioncode = code;
    Json records = Json::array();
    for (const Json& r : *answer)
        records.push_back(r);
    // The article gets the new records as well, because a later processMealCodes builds fresh
    // entries from the articles and would bring the old heart back.
    for (Json& article : *mealArticles)
        if (text(article, "meal_articlecode") == entry->articlecode)
            article["emotion"] = records;
    // The entry was changed in place, so making the cards again is enough.
    parseMenuDataAndAddToView();
}

// The full picture whatever useFullImages() says, for the media viewer; photoUrl may choose the
// thumbnail for the card.
QString SchoolLifeViewState::fullPhotoUrl(const Json& photo) const {
    return file_url::viewerImageUrl(me()->userCode, u"meal", text(photo, "filename"));
}

QString SchoolLifeViewState::photoUrl(const Json& photo) const {
    return file_url::viewerImageUrl(me()->userCode, useFullImages() ? u"meal" : u"meal_thumb", text(photo, "filename"));
}

Json SchoolLifeViewState::uploadInformation(const QString& path) {
    // The file's own name: a path of either separator never reaches the server.
    const QString name = QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName();
    // The text after the last dot is the extension: a.b.jpg gives jpg. A name without a dot is
    // used whole.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    Json info = Json::object();
    info["content_type"] = "IMAGE";
    info["tag"] = "meal";
    info["filename"] = name.toStdString();
    info["extension"] = (dot < 0 ? name : name.mid(dot + 1)).toStdString();
    info["identifier"] = nullptr;
    info["filesize"] = QFileInfo(path).size();
    info["uploadtime"] = VopaClock::instance().nowUtc().toString(Qt::ISODateWithMs).toStdString();
    return info;
}

// The description of one photo that the media viewer is opened with.
Json SchoolLifeViewState::viewerMap(const SchoolLifeMealEntry& entry, const Json& photo) const {
    Json map = Json::object();
    map["msgcode"] = entry.articlecode.toStdString();
    map["usercode"] = entry.usercode.toStdString();
    // Without a user code there is nobody to look up, and the name is null; a code that finds no
    // user gives an empty name instead.
    if (entry.usercode.isEmpty()) {
        map["userinfomation"] = nullptr;
    } else {
        const UserPtr who = VOPA_INTERFACE_INSTANCE.PickUserFromPool(mealGroupCode, entry.usercode, true);
        map["userinfomation"] = (who ? getUserNameFromInfomation(*who) : QString()).toStdString();
    }
    map["index"] = 1;
    map["file"] = fullPhotoUrl(photo).toStdString();
    map["cachedfile"] = nullptr;
    map["extension"] = text(photo, "extension").toStdString();
    const auto data = photo.find("content_data");
    map["time"] = data != photo.end() && data->is_object() ? text(*data, "uploadtime").toStdString() : std::string();
    return map;
}

// Finds the article in the provider's buffered meal data and returns a pointer into that list. The
// list is handed out with it, and is set on a hit alone, so that the caller can edit the article
// and then adopt the same list. The pointer holds as long as the list is not changed in size.
Json* SchoolLifeViewState::bufferedArticle(const QString& articlecode, SchoolLifeArticles* list) {
    const SchoolLifeArticles data = VOPA_INTERFACE_INSTANCE.mealDataOf(mealGroupCode);
    if (!data)
        return nullptr;
    for (Json& article : *data)
        if (text(article, "meal_articlecode") == articlecode) {
            *list = data;
            return &article;
        }
    return nullptr;
}

// Sends the files one after another, each recorded before the next is uploaded. As recording
// replaces the article's photo, the last recorded file is the one that remains.
QCoro::Task<void> SchoolLifeViewState::sendImages(SchoolLifeMealEntryPtr entry, QStringList paths) {
    QPointer<SchoolLifeViewState> self(this);
    const QString type = QString::fromLatin1("meal");
    const QString kind = QString::fromLatin1("IMAGE");
    for (const QString& path : paths) {
        const QStringList one{path};
        const QList<Json> info{uploadInformation(path)};
        const Json answer = co_await uploadFiles(context.data(), one, type, info, kind);
        if (!self)
            co_return;
        // A failed upload skips this file and goes on with the next.
        if (!answer.is_array() || answer.empty())
            continue;
        co_await recordUploadAnswer(entry, QString::fromStdString(answer.dump(-1, ' ', false)));
        if (!self)
            co_return;
    }
}

QCoro::Task<void> SchoolLifeViewState::recordUploadAnswer(SchoolLifeMealEntryPtr entry, QString images) {
    QPointer<SchoolLifeViewState> self(this);
    const QList<Json> answer =
        co_await setMealArticle(mealGroupCode, me()->userCode, entry->mealcode, entry->articlecode, images);
    if (!self)
        co_return;
    SchoolLifeArticles list;
    // Looked up after the wait, since the buffered list may have been replaced in the meantime.
    if (Json* article = bufferedArticle(entry->articlecode, &list)) {
        if (answer.isEmpty())
            co_return;
        std::optional<Json> stored;
        const QString recorded = text(answer.first(), "override_images");
        // Parsed without exceptions: broken text gives a discarded value, which is no array and so
        // stores nothing.
        const Json parsed = Json::parse(recorded.toStdString(), nullptr, false);
        if (parsed.is_array() && !parsed.empty() && parsed.front().is_object())
            stored = parsed.front();
        // The photo and its owner change together, and the new photo takes the place of the old
        // ones.
        if (stored) {
            (*article)["usercode"] = me()->userCode.toStdString();
            (*article)["override_images"] = Json::array({*stored});
        }
        adoptArticles(list);
    }
    if (showCheckSnack)
        showCheckSnack();
}

// The new list is kept even when the page is not shown; the entries and cards are then left as
// they are.
void SchoolLifeViewState::adoptArticles(SchoolLifeArticles list) {
    mealArticles = std::move(list);
    if (shown) {
        processMealCodes(*mealArticles);
        parseMenuDataAndAddToView();
    }
}

QCoro::Task<void> SchoolLifeViewState::deletePhotos(SchoolLifeMealEntryPtr entry) {
    QPointer<SchoolLifeViewState> self(this);
    zorvDebugPrint(QStringLiteral("showDialog() delete meal image"));
    // Without a dialog to ask, the answer counts as no.
    const bool confirmed = confirmDelete ? co_await confirmDelete() : false;
    if (!self || !confirmed)
        co_return;
    // The text "null" goes out both as the user and as the images.
    const QString none = QString::fromLatin1("null");
    co_await setMealArticle(mealGroupCode, none, entry->mealcode, entry->articlecode, none);
    if (!self)
        co_return;
    SchoolLifeArticles list;
    if (Json* article = bufferedArticle(entry->articlecode, &list)) {
        (*article)["override_images"] = Json::array();
        adoptArticles(list);
    }
    if (showCheckSnack)
        showCheckSnack();
    // Also reached when the article is not buffered and adoptArticles has not asked for a redraw.
    requestRedraw();
}
