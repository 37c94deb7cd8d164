#pragma once

#include "testserver/http_types.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace vts {

// One part of a multipart/form-data body, in the order sent.
struct MultipartPart {
    QString name;
    QString fileName;  // empty for a text part
    bool hasFileName = false;
    QByteArray contentType;
    QByteArray body;
};

// Parts of a recorded request's multipart body; empty when the body is not multipart.
QList<MultipartPart> parseMultipart(const HttpRequest& request);

} // namespace vts
