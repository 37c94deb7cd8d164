#pragma once

#include "lib_data/transfer_helper.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class QLabel;
class QPdfDocument;
class QScrollArea;
class QVBoxLayout;
class QBuffer;

// Plain forms of the application's modal sheet, media viewer and PDF viewer page, enough for the
// article pages; the full ones replace them.

// A page over the whole window, above a barrier that a tap outside does not close. A downward drag
// of 25 px or more in one movement, Escape or the page's own close closes it.
class VopaBottomSheet : public QWidget {
    Q_OBJECT
public:
    VopaBottomSheet(QWidget* page, QWidget* window);
    ~VopaBottomSheet() override;
    QWidget* page() const { return m_page; }
    void close();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QPointer<QWidget> m_page;
    int m_dragStartY = -1;
};

// Shows `page` over the window of `context` and returns at once; the sheet says when it closes.
QPointer<VopaBottomSheet> showVopaBottomSheet(QWidget* context, QWidget* page);

// The full-window media viewer over a barrier of black at 70 %, starting at `index` (the first
// item when the index is outside the list).
class VopaMediaViewer : public QWidget {
    Q_OBJECT
public:
    VopaMediaViewer(QList<nlohmann::ordered_json> items, int index, QWidget* window);
    int current() const { return m_index; }
    QString currentFile() const;
    void show(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    QList<nlohmann::ordered_json> m_items;
    int m_index = 0;
    QWidget* m_image = nullptr;
    QLabel* m_counter = nullptr;
};

QPointer<VopaMediaViewer> openMediaViewer(QWidget* context, QList<nlohmann::ordered_json> items, int index = 0,
                                          const QString& msgcode = QStringLiteral("undefined"));

// The PDF of a download reply with page numbers, titled with {"infomation": {"filename"}}.
class pdf_viewer : public QWidget {
    Q_OBJECT
public:
    pdf_viewer(ZorvDownloadReply reply, nlohmann::ordered_json information, QWidget* parent = nullptr);
    ~pdf_viewer() override;
    QString title() const;
    int pageCount() const;
    QPdfDocument* document() const { return m_document; }

    // Pushed over the window of `context` as a full-window page.
    static QPointer<pdf_viewer> push(QWidget* context, ZorvDownloadReply reply, nlohmann::ordered_json information);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    ZorvDownloadReply m_reply;
    QLabel* m_title = nullptr;
    QLabel* m_pages = nullptr;
    void renderPages();
    void updatePageLabel();

    QBuffer* m_buffer = nullptr;
    QPdfDocument* m_document = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_pagesColumn = nullptr;
    int m_renderedWidth = 0;
};
