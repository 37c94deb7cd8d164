#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

// One card of the group grid: the group's picture with an unread marker, its name and description;
// for the add-group card ("add_group") the add-group picture. The whole card is one tap target.
class VopaGroupCardWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr double defaultWidth = 171;

    VopaGroupCardWidget(int unreadCount, const QString& groupDesc, const QString& groupCode, const QString& groupName,
                        const QString& imageUrl, std::function<void()> onTap, const QString& thumbUrl,
                        double flexiable_width = defaultWidth, QWidget* parent = nullptr);

    QString groupCode() const { return m_groupCode; }
    double cardWidth() const { return m_width; }
    int unreadCount() const { return m_unread; }
    bool isAddGroupCard() const { return m_groupCode == QLatin1String("add_group"); }
    // The marker never shows a number: one unread message looks like 250.
    bool showsUnreadMarker() const { return m_marker != nullptr; }
    QString shownName() const;
    QString shownDescription() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_groupCode;
    double m_width;
    int m_unread;
    std::function<void()> m_onTap;
    QWidget* m_marker = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_desc = nullptr;
};
