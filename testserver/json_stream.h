#pragma once

#include <QByteArray>
#include <QList>

namespace vts {

// Splits an unframed stream of JSON texts and bare words into whole items.
// A JSON object or array ends at its matching bracket (strings and escapes respected); a bare word
// runs to the next '{', '[' or white space.
class JsonStreamSplitter {
public:
    QList<QByteArray> feed(const QByteArray& bytes);
    const QByteArray& pending() const { return m_buffer; }

private:
    QByteArray m_buffer;
};

} // namespace vts
