#pragma once

#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

// The composite avatar of a room: up to four member pictures in a 50 × 50 square.
// How many cells a room of n members found in the pool draws: 4 from 5 on, 3 for 4, 2 for 2 or 3,
// else 1.
int vopaMultipleProfileCells(int membersFound);

// One cell of the composite: its box, its corner radii (top-left, top-right, bottom-right,
// bottom-left), the radii of its picture clip, and its background.
struct VopaProfileCell {
    QRectF box;
    double radius[4];
    double clip[4];
    QColor background;
};
QList<VopaProfileCell> vopaMultipleProfileGeometry(int cells);

class MultipleProfile : public QWidget {
    Q_OBJECT
public:
    MultipleProfile(QString groupcode, QStringList membercodes, QWidget* parent = nullptr);

    // Recomputed from the user pool: the members found (placeholders skipped), the cells, and the
    // pictures of the other members in member order (at most 4, at most one fewer than the codes).
    int membersFound() const { return m_found; }
    int cellCount() const { return m_cells; }
    QStringList pictureUrls() const { return m_urls; }
    // The cells' states as drawn last: "loading", "loaded", "failed" or "empty" (no picture).
    QStringList cellStates() const;

    // Installs the composite as the list card's avatar of multi-member personal rooms.
    static void installAsCardAvatar();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawCells(QPixmap& target, const QList<VopaProfileCell>& cells);
    void refreshMembers();
    void load(const QString& url);
    void imageArrived(const QString& url, const QImage& image);

    struct Picture {
        bool done = false;
        QPixmap pixmap; // null after a failure
        QPointer<QWidget> spinner;
    };

    QString m_groupcode;
    QStringList m_membercodes;
    QList<qsizetype> m_poolIndex; // per member code, -1 when not found
    int m_found = 0;
    int m_cells = 1;
    QStringList m_urls;
    QHash<QString, Picture> m_pictures;
    QPixmap m_drawn;
    QString m_drawnKey;
};
