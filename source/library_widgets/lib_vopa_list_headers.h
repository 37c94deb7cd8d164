#pragma once

#include "models/model_group.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class VOPA_SOCKETSERVICE_PROVIDER;

// The section header above a list of rooms, members or groups: label, count, fold button and, for
// the group and member lists, a grid button.
class VopaGroupSeparater : public QWidget {
    Q_OBJECT
public:
    VopaGroupSeparater(int count, bool open, bool grid, std::function<void()> onFold, std::function<void()> onGrid,
                       GroupSeparatorType kind, const QString& groupName = {}, QWidget* parent = nullptr);

    // What shows at a width: the count beyond 220 px, the gap before it beyond 250, the grid button
    // beyond 260 for the group and member lists.
    static bool showsCount(int width) { return width > 220; }
    static bool showsCountGap(int width) { return width > 250; }
    static bool showsGridButton(GroupSeparatorType kind, int width) {
        return width > 260 && kind != GroupSeparatorType::chat;
    }
    // The label of a kind, followed by one blank.
    static QString labelText(GroupSeparatorType kind, const QString& groupName);

    // A new count in place: a search keystroke mostly changes the count alone.
    void setCount(int count);
    bool countVisible() const;
    bool gridButtonVisible() const;
    QString shownLabel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyWidth(int width);

    GroupSeparatorType m_kind;
    QLabel* m_label = nullptr;
    QWidget* m_countGap = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_grid = nullptr;
    QToolButton* m_fold = nullptr;
};

// The signed-in user's card at the top of the room and group lists: name and description right
// aligned beside the picture; staff accounts also see the signal connection's state as a dot.
class VopaUserProfileCard : public QWidget {
    Q_OBJECT
public:
    // `service` null: the process's signal service.
    VopaUserProfileCard(const QString& name, const QString& description, const QString& imageUrl,
                        std::function<void()> onTap, QWidget* parent = nullptr,
                        VOPA_SOCKETSERVICE_PROVIDER* service = nullptr);

    QString shownName() const;
    QString shownDescription() const;
    // The staff dot: null for other accounts.
    QWidget* connectionDot() const { return m_dot; }
    bool dotIsRed() const;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    QLabel* m_name = nullptr;
    QLabel* m_desc = nullptr;
    QWidget* m_column = nullptr;
    QWidget* m_dot = nullptr;
};
