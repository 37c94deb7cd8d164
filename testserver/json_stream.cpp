/*
 * Cuts whole items out of a byte stream whose chunks may end anywhere. Each feed() appends to
 * m_buffer, returns the items it can finish and keeps the unfinished tail for the next call.
 */
#include "testserver/json_stream.h"

#include <cctype>

namespace vts {

QList<QByteArray> JsonStreamSplitter::feed(const QByteArray& bytes) {
    m_buffer.append(bytes);
    QList<QByteArray> out;
    qsizetype pos = 0;
    const qsizetype n = m_buffer.size();
    while (pos < n) {
        const char c = m_buffer[pos];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++pos;
            continue;
        }
        if (c == '{' || c == '[') {
            int depth = 0;
            bool inString = false, escape = false;
            qsizetype i = pos;
            qsizetype end = -1;
            for (; i < n; ++i) {
                const char d = m_buffer[i];
                // Brackets within strings must not count: {"a":"}"} ends at its last brace, and an
                // escaped quote does not end the string.
                if (inString) {
                    if (escape)
                        escape = false;
                    else if (d == '\\')
                        escape = true;
                    else if (d == '"')
                        inString = false;
                    continue;
                }
                if (d == '"')
                    inString = true;
                else if (d == '{' || d == '[')
                    ++depth;
                else if ((d == '}' || d == ']') && --depth == 0) {
                    end = i + 1;
                    break;
                }
            }
            // Still open: pos stays on the first bracket, so the next feed() scans this item again
            // from its start.
            if (end < 0)
                break;
            out.append(m_buffer.mid(pos, end - pos));
            pos = end;
            continue;
        }
        qsizetype i = pos;
        while (i < n && m_buffer[i] != '{' && m_buffer[i] != '[' &&
               !std::isspace(static_cast<unsigned char>(m_buffer[i])))
            ++i;
        if (i == n)
            break; // a word may still be growing
        // Never empty, since the byte at pos is neither white space nor a bracket.
        out.append(m_buffer.mid(pos, i - pos));
        pos = i;
    }
    m_buffer.remove(0, pos);
    return out;
}

} // namespace vts
