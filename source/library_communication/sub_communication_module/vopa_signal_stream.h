#pragma once

#include "library_communication/sub_communication_module/vopa_signal_record.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>

#include <functional>
#include <string>
#include <unordered_map>

// Splits the signal connection's byte stream into whole items. The server writes its records and bare
// words back to back with no delimiter, and TCP may split a record over reads or join several in one,
// so a JSON object or array ends at its matching bracket (strings and escapes respected), a bare word
// of the server where it is complete (words come glued too: "okREQINFO"), and other text at the next
// '{', '[' or white space. The scan resumes where the last read stopped.
class VopaSignalStreamSplitter {
public:
    // An unfinished item larger than this is dropped, so a broken record cannot swallow the stream.
    static constexpr qsizetype kMaxPending = 8 * 1024 * 1024;

    // Appends bytes and returns the items they completed, in order.
    QList<QByteArray> feed(QByteArrayView bytes);
    void reset();
    qsizetype pendingSize() const { return m_buffer.size(); }
    // Bytes thrown away since the last reset because an item grew past kMaxPending.
    qsizetype droppedBytes() const { return m_dropped; }

    // The server's bare words; one at the end of a read is complete even with nothing after it.
    static bool isServerWord(QByteArrayView text);

private:
    enum class Mode { Between, Json, Word };
    QByteArray m_buffer;
    qsizetype m_scan = 0; // next byte of m_buffer to look at; the current item starts at 0
    Mode m_mode = Mode::Between;
    int m_depth = 0;
    bool m_inString = false;
    bool m_escape = false;
    qsizetype m_dropped = 0;
};

// The data listener's work on each read: split, drop what is not UTF-8, hand bare words to their
// handler and JSON records to the handler of their `connectionCode`.
class VopaSignalIncoming {
public:
    using RecordHandler = std::function<void(const VopaSignal&)>;
    using WordHandler = std::function<void(const QByteArray&)>;

    // A code without a handler is ignored ("vsc" and unknown codes).
    void setRecordHandler(const std::string& connectionCode, RecordHandler handler);
    void setWordHandler(WordHandler handler) { m_wordHandler = std::move(handler); }

    struct FeedResult {
        int items = 0;      // whole items found
        int utf8Items = 0;  // of them, valid UTF-8 (they count as signs of a live connection)
        int dispatched = 0; // records handed to a handler
    };
    FeedResult feed(QByteArrayView bytes);
    void reset() { m_splitter.reset(); }
    const VopaSignalStreamSplitter& splitter() const { return m_splitter; }

private:
    VopaSignalStreamSplitter m_splitter;
    std::unordered_map<std::string, RecordHandler> m_handlers;
    WordHandler m_wordHandler;
};
