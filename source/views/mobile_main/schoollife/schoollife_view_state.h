#pragma once

#include "models/model_user.h"
#include "views/mobile_main/calendar_utils.h"

#include <QCoroTask>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

enum class TimetableType { teacher, classroom };

// A member of a server row as text: texts as they are, other values in their JSON form, missing or
// null as the empty text.
QString schoolLifeText(const nlohmann::ordered_json& row, const char* key);

// A class that can be picked; options of related users carry that user and a description.
struct SchoolLifeClassOption {
    QString label;
    QString dept;
    QString grade;
    QString class_n;
    std::optional<User> userinfo;
    std::optional<QString> description;
};

struct SchoolLifeSubject {
    QString per;
    QString subject;
};

// One weekday of the shown week.
struct SchoolLifeDayRecord {
    QString date; // yyyyMMdd
    QString weekday;
    QList<SchoolLifeSubject> subjects;
};

// One meal of one day, built from its article.
struct SchoolLifeMealEntry {
    QString articlecode;
    QString mealcode;
    QString usercode;
    QString description;
    QString time_segment;
    nlohmann::ordered_json over_menu = nlohmann::ordered_json::object();
    QString over_cal;
    nlohmann::ordered_json over_images = nlohmann::ordered_json::array();
    nlohmann::ordered_json emotion = nlohmann::ordered_json::array();
    int emotion_count = 0;
    QString user_emotioncode;
    bool user_emotion = false;
    QDateTime datetime;
    QString modify_date;
    // Emptied in place (breakfast from noon on): gives no card.
    bool emptied = false;
};
using SchoolLifeMealEntryPtr = std::shared_ptr<SchoolLifeMealEntry>;

struct SchoolLifeDayEntry {
    QString m_date;
    QDateTime m_datetime;
    QList<QPair<QString, SchoolLifeMealEntryPtr>> m_data; // time segment -> meal, insertion order
    SchoolLifeMealEntryPtr meal(const QString& segment) const;
};

struct SchoolLifeMealCard {
    SchoolLifeMealEntryPtr entry;
    bool showDate = false;
};

using SchoolLifeArticles = std::shared_ptr<QList<nlohmann::ordered_json>>;

// The decisions of the school-life tab: which week and day, which class or teacher, the loaded
// timetables and meals, and what a tap sends. The view draws from it and re-reads it on `redraw`.
class SchoolLifeViewState : public QObject {
    Q_OBJECT
public:
    explicit SchoolLifeViewState(QObject* parent = nullptr);
    ~SchoolLifeViewState() override;

    // ---- fields ----
    bool loading = false;
    QDateTime today;
    QDateTime selectedDate;
    QDateTime weekStart;
    QDateTime startWeek;
    QString selectedDayText;
    QString dept;
    QString grade;
    QString classNumber;
    QList<SchoolLifeClassOption> classOptions;
    QStringList classLabels;
    QString selectedClassLabel;
    QList<nlohmann::ordered_json> timetableRows;
    QList<nlohmann::ordered_json> teacherTimetables;
    QStringList teacherNames;
    QString selectedTeacher;
    TimetableType timetableMode = TimetableType::classroom;
    QList<SchoolLifeDayRecord> weekDays;
    int subjectCount = 0;
    bool hasTimetable = false;
    // A timetable block was drawn, and whether it carries the chat chip.
    bool timetableDrawn = false;
    std::optional<QString> chipLabel;
    std::optional<User> chipUser;
    bool teacherPickerBuilt = false;
    bool classPickerBuilt = false;
    double fontScale = 1.0;
    bool weekCovered = true;
    QString mealGroupCode = QStringLiteral("0");
    SchoolLifeArticles mealArticles = std::make_shared<QList<nlohmann::ordered_json>>();
    QList<SchoolLifeDayEntry> dayEntries;
    QList<SchoolLifeMealCard> mealCards;
    VopaEventMap dayEvents;
    bool mealAdmin = false;
    std::optional<double> screenWidth;
    bool zoomed = false;

    static const QStringList& allergenNames();
    static QDateTime weekStartOf(const QDateTime& d);
    static int safeParse(const QString& text);
    static bool sameDay(const QDateTime& a, const QDateTime& b);

    // The view is up: redraws and state changes after answers happen only then.
    bool shown = true;
    // The window width the timetable font scale and the photo choice follow.
    double windowWidth = 390;

    // ---- start and load ----
    // Start steps 2 to 5 (the caller starts the load).
    void start();
    QCoro::Task<void> loadDataAndPrint();
    QCoro::Task<void> loadData();
    // Load step 7: general departments, class options from the rows, their order, the week days.
    void applyTimetableRows();
    QCoro::Task<void> _updateDate(QDateTime date);
    void _refresh();
    // The today chip's tap.
    QCoro::Task<void> todayChipTapped();
    bool selectedIsToday() const;
    // The date chip's text for a window width.
    QString dateChipText(double width) const;
    // The week line: "이번 주" or the Monday-to-Friday range.
    QString weekLineText() const;
    bool isThisWeek() const;
    QString noMealText() const;

    // ---- timetable ----
    int processTimetableCodes(const QList<nlohmann::ordered_json>& rows, const QString& dept, const QString& grade,
                              const QString& class_n);
    QString getSubjectForPeriodAndDay(int period, int dayIndex) const;
    static QString getWeekdayNameByIndex(int index);
    int getMaxPerCountOfWeek() const;
    void buildTimetableGridView(std::optional<QString> label = std::nullopt, std::optional<User> user = std::nullopt);
    void redrawTimeTable(const QString& dept, const QString& grade, const QString& class_n,
                         std::optional<QString> description, std::optional<User> user);
    void _updateTimeTable(TimetableType mode);
    // Whether the pickers exist at all (group and user conditions).
    bool classPickerAvailable() const;
    bool teacherPickerAvailable() const;
    void chooseClassLabel(const QString& label);
    void chooseTeacher(const QString& name);
    bool teacherMode() const;
    // A teacher cell: the main text, the department (empty when none) and whether it is bold.
    struct TeacherCell {
        QString main;
        QString dept;
    };
    TeacherCell teacherCell(int period, int column) const;
    const SchoolLifeClassOption* optionWithLabel(const QString& label) const;
    static QColor timeSequenceColor(int period);
    static QColor weeklySequenceColor(int column);

    // ---- meals ----
    void processMealCodes(const QList<nlohmann::ordered_json>& articles);
    void parseMenuDataAndAddToView();
    static QString mealName(const QString& segment);
    static QList<int> containedAllergens(const nlohmann::ordered_json& menu);
    static QString dishLine(const QString& dish, const nlohmann::ordered_json& dishMap);
    QCoro::Task<void> toggleHeart(SchoolLifeMealEntryPtr entry);
    bool heartPending(const QString& articlecode) const { return m_heartsPending.contains(articlecode); }

    // ---- photos ----
    bool useFullImages() const { return screenWidth && *screenWidth > 400; }
    QString photoUrl(const nlohmann::ordered_json& photo) const;
    QString fullPhotoUrl(const nlohmann::ordered_json& photo) const;
    static nlohmann::ordered_json uploadInformation(const QString& path);
    // The viewer's list for a tap on one photo of the entry.
    nlohmann::ordered_json viewerMap(const SchoolLifeMealEntry& entry, const nlohmann::ordered_json& photo) const;
    QCoro::Task<void> sendImages(SchoolLifeMealEntryPtr entry, QStringList paths);
    QCoro::Task<void> deletePhotos(SchoolLifeMealEntryPtr entry);

    // Screen hooks: where overlays and dialogs open, the confirm dialog and the check snack.
    QPointer<QWidget> context;
    std::function<QCoro::Task<bool>()> confirmDelete;
    std::function<void()> showCheckSnack;

signals:
    // Ask the view to rebuild from the state.
    void redraw();

private:
    QCoro::Task<void> recordUploadAnswer(SchoolLifeMealEntryPtr entry, QString images);
    // The buffer's list becomes the screen's, regrouped and rebuilt while shown.
    void adoptArticles(SchoolLifeArticles list);
    nlohmann::ordered_json* bufferedArticle(const QString& articlecode, SchoolLifeArticles* list);
    void requestRedraw();
    UserPtr me() const;
    quint64 m_loadTag = 0;
    QSet<QString> m_heartsPending;
};
