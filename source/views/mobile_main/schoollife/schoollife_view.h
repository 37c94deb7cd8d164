#pragma once

#include "views/mobile_main/schoollife/schoollife_view_state.h"

#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The grid of one week: square cells, six to a row, the period column and 월 to 금.
class SchoolLifeTimetableGrid : public QWidget {
    Q_OBJECT
public:
    SchoolLifeTimetableGrid(SchoolLifeViewState* state, QWidget* parent = nullptr);
    int rows() const { return m_rows; }
    // The text a cell shows (row 0 is the header, column 0 the period).
    QString cellText(int row, int column) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return m_rows * (w / 6); }
    QSize sizeHint() const override { return QSize(390, heightForWidth(390)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    SchoolLifeViewState* m_state;
    int m_rows = 1;
    QWidget* m_corner = nullptr;
};

// The school-life tab of a school group: the week's timetable and the day's meals.
class SchoolLifeView : public QWidget {
    Q_OBJECT
public:
    explicit SchoolLifeView(QWidget* parent = nullptr);
    ~SchoolLifeView() override;

    SchoolLifeViewState* state() const { return m_state; }
    // Rebuilds the page from the state now (the state's redraw requests are coalesced).
    void rebuild();
    // Opens the date sheet (the date chip's tap).
    void openDateSheet();
    QWidget* dateSheet() const { return m_sheet; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QWidget* buildTimetableSection(QWidget* parent);
    QWidget* buildMealHeader(QWidget* parent);
    QWidget* buildMealCard(const SchoolLifeMealCard& card, QWidget* parent);
    QWidget* buildPhotoArea(const SchoolLifeMealEntryPtr& entry, QWidget* parent);
    QWidget* buildPhotoTile(const SchoolLifeMealEntryPtr& entry, const nlohmann::ordered_json& photo, QWidget* parent);
    QWidget* build_addImageButtonWidget(const SchoolLifeMealEntryPtr& entry, QWidget* parent);
    QCoro::Task<void> sendImageFunction(SchoolLifeMealEntryPtr entry, bool useCam = false);
    void scheduleRebuild();
    double cardContentWidth() const;

    SchoolLifeViewState* m_state = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_page = nullptr;
    QPointer<QWidget> m_sheet;
    bool m_rebuildQueued = false;
    int m_scrollValue = 0;
};
