#pragma once

#include <QSize>
#include <QString>

class QLabel;

// Pictures of the notice banner, cards and detail view.

// Only http and https addresses with a host are fetched; every other text shows the default picture.
bool vopaIsWebImageAddress(const QString& address);
// The waiting look: a ring of `pixels`.
void vopaShowNoticeSpinner(QLabel* label, int pixels);
// The failed cache lookup.
void vopaShowNoticeError(QLabel* label);
// The cached file cropped to fill `size`, animated when `isGIF` and the file is one; the default
// profile picture when there is no file or it does not decode.
void vopaShowNoticePicture(QLabel* label, QSize size, const QString& path, bool isGIF);
