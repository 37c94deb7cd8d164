#pragma once

#include "lib_data/transfer_helper.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <nlohmann/json.hpp>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QToolButton;

// The page of a downloaded PDF: all pages scrolling vertically with zoom, the page indicator, the
// previous and next buttons in landscape, and the share button. Titled with {"infomation": {"filename"}}.
class pdf_viewer : public QWidget {
    Q_OBJECT
public:
    pdf_viewer(ZorvDownloadReply download, nlohmann::ordered_json attachment, QWidget* parent = nullptr);
    ~pdf_viewer() override;

    QString title() const;
    int pageCount() const;
    // "n/m", the count 0 while it is not known.
    QString pageIndicatorText() const;
    bool landscape() const { return width() > height(); }
    QString errorText() const { return m_error; }
    QPdfDocument* document() const { return m_document; }
    QPdfView* view() const { return m_view; }
    // Desktop: opens the saved file with its application; false with the reason when it cannot.
    bool shareOnDesktop(QString* failure = nullptr) const;
    QCoro::Task<void> share();

    // Shown over the window of `context`.
    static QPointer<pdf_viewer> push(QWidget* context, ZorvDownloadReply download, nlohmann::ordered_json attachment);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void updateBar();
    void statusChanged();

    ZorvDownloadReply m_download;
    nlohmann::ordered_json m_attachment;
    QBuffer* m_buffer = nullptr;
    QPdfDocument* m_document = nullptr;
    QPdfView* m_view = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_indicator = nullptr;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_share = nullptr;
    QString m_error;
};
