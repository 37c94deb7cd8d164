#pragma once

#include "lib_data/transfer_helper.h"
#include "views/desktop_main/box/models/model_box_response.h"
#include "views/desktop_main/box/models/movable_box_model.h"

#include <QByteArray>
#include <QList>
#include <QRectF>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

// The response view's PDF export: every filled-in item drawn at its place on a copy of the box's
// document, text in the embedded Korean font, check marks, and signatures as pictures. The original
// pages stay as they are: what is drawn lies over them.

// Where and how the text of an item goes, by its `align`, at the page's scale f.
struct BoxPdfTextBox {
    QRectF rect;
    Qt::Alignment alignment;
};
BoxPdfTextBox boxPdfTextBox(const MovableBoxData& item, double f);

// A date item's value as "yyyy년 M월 d일"; none when it is no ISO date text.
std::optional<QString> boxPdfDateText(const nlohmann::ordered_json& value);

// The overlaid document, or the reason why there is none.
struct BoxPdfOverlay {
    QByteArray bytes;
    QString error;
};

// Draws the top-level items of each page (and the children of radio and approval items) over the
// pages of `document`; an item that cannot be drawn is skipped with a debug line. Blocking and free of
// QObjects of other threads: for the thread pool. `fontFamily` names the registered export font; text
// is `fontscale` × `textFactor` points at the page's scale.
BoxPdfOverlay drawBoxItemsOnPdf(const QByteArray& document, const QList<MovableBoxData>& items,
                                const QString& fontFamily, double textFactor = 20);

// The family of the export font, registered once; none with the reason in `error`. On the thread of
// the application.
std::optional<QString> boxPdfExportFontFamily(QString* error = nullptr);

class BoxResponsePdfExport {
public:
    // Sets and clears the view's `isExporting` (its waiting overlay follows it).
    using ExportingCallback = std::function<void(bool)>;

    // The written file, or none. `documentFile` is the document that the view downloaded, `items` the
    // box store's items holding the response's values. On the desktop the user picks where the copy
    // goes ("PDF 저장하기"); the file is then opened, or offered through the share sheet. Every way out
    // clears `isExporting`.
    static QCoro::Task<std::optional<QString>> exportBoxToPdf(std::optional<ZorvFileData> documentFile,
                                                              QList<MovableBoxData> items,
                                                              BoxUserResponse response,
                                                              ExportingCallback setExporting);
};
