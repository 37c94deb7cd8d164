#pragma once

#include <QString>

#include <QCoroTask>

// The text the server made of an uploaded PDF, for the document whose download address ends in
// "code=<document code>"; trimmed, empty when the server has none. Asked for the signed-in user.
QCoro::Task<QString> extractPdfTextFromTesu(QString address);
