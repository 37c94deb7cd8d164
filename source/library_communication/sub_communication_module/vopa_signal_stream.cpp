#include "library_communication/sub_communication_module/vopa_signal_stream.h"

#include "library_widgets/lib_vopa_data_foundation/lib_vopa_outside_json.h"

#include <array>
#include <string_view>

namespace {
inline bool isBlank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }
inline bool isDelimiter(char c) { return c == '{' || c == '[' || isBlank(c); }

// Longest first, so "checkinok" is not read as "checkin" and a stray "ok".
constexpr std::array<std::string_view, 5> kServerWords{"req_deviceInfo", "checkinok", "REQINFO", "checkin", "ok"};

QByteArrayView view(std::string_view w) { return QByteArrayView(w.data(), qsizetype(w.size())); }

// Length of the server word that `run` starts with, or 0.
qsizetype leadingServerWord(QByteArrayView run) {
    for (std::string_view w : kServerWords)
        if (run.startsWith(view(w)))
            return qsizetype(w.size());
    return 0;
}

// The start of a longer word that the next read may complete ("checkino" of "checkinok").
bool startsLongerWord(QByteArrayView run) {
    for (std::string_view w : kServerWords)
        if (qsizetype(w.size()) > run.size() && view(w).startsWith(run))
            return true;
    return false;
}
} // namespace

bool VopaSignalStreamSplitter::isServerWord(QByteArrayView text) {
    for (std::string_view w : kServerWords)
        if (text == view(w))
            return true;
    return false;
}

void VopaSignalStreamSplitter::reset() {
    m_buffer.clear();
    m_scan = 0;
    m_mode = Mode::Between;
    m_depth = 0;
    m_inString = m_escape = false;
    m_dropped = 0;
}

QList<QByteArray> VopaSignalStreamSplitter::feed(QByteArrayView bytes) {
    QList<QByteArray> out;
    m_buffer.append(bytes);
    const char* data = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    qsizetype start = 0; // start of the current item
    qsizetype i = m_scan;
    while (i < n) {
        switch (m_mode) {
        case Mode::Between: {
            const char c = data[i];
            if (isBlank(c)) {
                start = ++i;
                continue;
            }
            start = i;
            if (c == '{' || c == '[') {
                m_mode = Mode::Json;
                m_depth = 0;
                m_inString = m_escape = false;
            } else {
                m_mode = Mode::Word;
            }
            continue;
        }
        case Mode::Json: {
            for (; i < n; ++i) {
                const char d = data[i];
                if (m_inString) {
                    if (m_escape)
                        m_escape = false;
                    else if (d == '\\')
                        m_escape = true;
                    else if (d == '"')
                        m_inString = false;
                    continue;
                }
                if (d == '"') {
                    m_inString = true;
                } else if (d == '{' || d == '[') {
                    ++m_depth;
                } else if ((d == '}' || d == ']') && --m_depth == 0) {
                    ++i;
                    out.append(QByteArray(data + start, i - start));
                    start = i;
                    m_mode = Mode::Between;
                    break;
                }
            }
            continue;
        }
        case Mode::Word: {
            while (i < n && !isDelimiter(data[i]))
                ++i;
            // The server writes its words back to back too ("okREQINFO"), so take each one off the
            // front of the run before treating the rest as one unknown item.
            while (start < i) {
                const QByteArrayView run(data + start, i - start);
                // A whole word at the end of a read is taken as it stands ("checkin"); a part of one
                // waits for the rest.
                if (i == n && !isServerWord(run) && startsLongerWord(run))
                    break;
                const qsizetype len = leadingServerWord(run);
                if (len == 0)
                    break;
                out.append(QByteArray(data + start, len));
                start += len;
            }
            if (start == i) {
                m_mode = Mode::Between;
            } else if (i < n) {
                out.append(QByteArray(data + start, i - start));
                start = i;
                m_mode = Mode::Between;
            }
            // Otherwise the run reaches the end of the read: a word split over reads, or unknown text
            // waiting for its end.
            continue;
        }
        }
    }
    if (m_mode == Mode::Between)
        start = n;
    if (n - start > kMaxPending) {
        m_dropped += n - start;
        start = n;
        m_mode = Mode::Between;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    m_scan = m_buffer.size();
    return out;
}

void VopaSignalIncoming::setRecordHandler(const std::string& connectionCode, RecordHandler handler) {
    if (handler)
        m_handlers[connectionCode] = std::move(handler);
    else
        m_handlers.erase(connectionCode);
}

VopaSignalIncoming::FeedResult VopaSignalIncoming::feed(QByteArrayView bytes) {
    FeedResult result;
    const QList<QByteArray> items = m_splitter.feed(bytes);
    result.items = int(items.size());
    for (const QByteArray& item : items) {
        if (!QByteArrayView(item).isValidUtf8())
            continue;
        ++result.utf8Items;
        if (VopaSignalStreamSplitter::isServerWord(item)) {
            if (m_wordHandler)
                m_wordHandler(item);
            continue;
        }
        VopaSignal record = vopaParseOutsideJson(std::string_view(item.constData(), size_t(item.size())), "signal");
        if (record.is_discarded() || !record.is_object())
            continue;
        const auto code = record.find("connectionCode");
        if (code == record.end() || !code->is_string())
            continue;
        const auto handler = m_handlers.find(code->get_ref<const std::string&>());
        if (handler == m_handlers.end())
            continue;
        ++result.dispatched;
        handler->second(record);
    }
    return result;
}
