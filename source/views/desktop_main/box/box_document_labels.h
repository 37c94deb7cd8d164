#pragma once

#include <QString>

// The labels of the box document views. In Korean these screens keep their own wording for a few keys
// that other screens share with another text ("waiting_message", "creation_date"); every other key
// and language is the shared label.
QString boxViewLabel(const QString& key);
