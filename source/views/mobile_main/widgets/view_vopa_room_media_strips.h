#pragma once

#include <QList>
#include <QPointer>
#include <QScrollArea>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>

// The room settings page's strips of the room's recent images, videos and documents: horizontal
// grids that scroll sideways, by the bar or by the wheel while Shift or Control is held.

// A map's member as text: "" when absent or null, a text as it is, anything else as JSON.
QString vopaMapText(const nlohmann::ordered_json& map, const char* key);

// Rows of the image and the video strip: ceil(n / 34) from 34 maps on, else ceil(n / 10); at most 4.
int vopaMediaStripRows(int maps);
// 64 px a row; 1 px without rows.
double vopaMediaStripHeight(int rows);
// Rows of the document strip: ceil(n / 4), between 1 and 2.
int vopaDocumentStripRows(int maps);
// (screen width − 36 − 1.5) / 4.
double vopaDocumentCellSize(double screenWidth);
// rows × cell + 20.
double vopaDocumentStripHeight(int rows, double cellSize);

// What a video cell shows, worked out from its map. Gives the map an image `infomation` when it has
// none and, for a video, the still's address under `thumb_w64`.
struct VopaVideoCellPicture {
    QString url;  // the picture to load
    QString code; // the file code taken from the addresses
};
VopaVideoCellPicture vopaRepairVideoCell(nlohmann::ordered_json& map);

// The cell's picture: `thumb_w128` when present and not empty, else `file`.
QString vopaImageCellUrl(const nlohmann::ordered_json& map);

// The saved copy of the message in the central message list: its `cachedFilePath` when a file is
// there, else "".
QString vopaRoomMessageSavedCopy(const QString& msgcode);

using VopaMediaOpener = std::function<void(QList<nlohmann::ordered_json> maps, QString msgcode)>;
using VopaAttachmentOpener = std::function<void(nlohmann::ordered_json map)>;

// The shared frame: a horizontally scrolling grid filled column by column.
class VopaMediaStrip : public QScrollArea {
    Q_OBJECT
public:
    VopaMediaStrip(int rows, QWidget* parent);

    int rows() const { return m_rows; }
    bool shiftHeld() const { return m_shift; }
    bool controlHeld() const { return m_control; }
    // Jumps to the far end (the last maps in view).
    void jumpToEnd();
    QList<QWidget*> cells() const { return m_cells; }

protected:
    // Lays the cells out column by column, `rows` high, `gap` apart; the cells are `cell` square
    // (the document strip passes its own size and gaps).
    void placeCells(QList<QWidget*> cells, double cell, double mainGap, double crossGap, double margin);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

    QWidget* m_body = nullptr;
    QList<QWidget*> m_cells;

private:
    int m_rows = 1;
    bool m_shift = false;
    bool m_control = false;
    bool m_followEnd = false;
};

class HorizontalImageGridView : public VopaMediaStrip {
    Q_OBJECT
public:
    HorizontalImageGridView(QList<nlohmann::ordered_json> maps, int rows, VopaMediaOpener openMediaViewer,
                            QWidget* parent = nullptr);
};

class HorizontalVideoGridView : public VopaMediaStrip {
    Q_OBJECT
public:
    // `maps` is the page's own list: a cell adds its repaired keys to its map.
    HorizontalVideoGridView(QList<nlohmann::ordered_json>* maps, int rows, VopaMediaOpener openMediaViewer,
                            VopaAttachmentOpener openAttachmentData, bool desktop, QWidget* parent = nullptr);
};

// One document: its name, the "파일위치" link when a saved copy is known, the extension and time.
class VopaDocumentCell : public QWidget {
    Q_OBJECT
public:
    VopaDocumentCell(nlohmann::ordered_json map, double size, bool desktop, VopaAttachmentOpener open,
                     QWidget* parent);
    // Looks for the message's saved copy again.
    void refresh();
    QString cachedPath() const { return m_cached; }
    QString timeText() const { return m_time; }
    QWidget* locationLink() const { return m_link; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    nlohmann::ordered_json m_map;
    bool m_desktop;
    VopaAttachmentOpener m_open;
    QString m_name;
    QString m_extension;
    QString m_time;
    QString m_cached;
    QWidget* m_link = nullptr;
};

class HorizontalDocumentGridView : public VopaMediaStrip {
    Q_OBJECT
public:
    HorizontalDocumentGridView(QList<nlohmann::ordered_json> maps, int rows, double cellSize,
                               VopaAttachmentOpener openAttachmentData, bool desktop, QWidget* parent = nullptr);
    void refresh();
    double cellSize() const { return m_cellSize; }

private:
    double m_cellSize;
};
