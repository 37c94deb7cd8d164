/*
 * Feeds bytes to VopaSignalStreamSplitter, which cuts a stream into JSON records, bare words and
 * junk, and to VopaSignalIncoming, which hands such items to handlers by connectionCode or as
 * words. The splitter keeps an unfinished item between reads, so a test uses one object for a
 * whole stream and the order of its reads matters. The last tests pin two helpers: the qid hash
 * and the date text.
 */
#include "support/vopa_test.h"

#include "library_communication/sub_communication_module/vopa_signal_record.h"
#include "library_communication/sub_communication_module/vopa_signal_stream.h"

// The incoming stream: whole records out of arbitrary reads, the server's bare words, and what is
// dropped.
class TestVopaSignalStream : public QObject {
    Q_OBJECT

    static QList<QByteArray> feedAll(VopaSignalStreamSplitter& s, const QList<QByteArray>& reads) {
        // One splitter takes all the reads, so what a read leaves unfinished is there for the next
        // one.
        QList<QByteArray> out;
        for (const QByteArray& r : reads)
            out += s.feed(r);
        return out;
    }

private slots:
    void splitsReads_data() {
        QTest::addColumn<QList<QByteArray>>("reads");
        QTest::addColumn<QList<QByteArray>>("items");
        // Brackets and an escaped quote inside the text: a splitter that counted brackets within
        // strings, or ended the string at the escaped quote, would cut this record in the wrong
        // place.
        const QByteArray a = "{\"connectionCode\":\"vcm\",\"text\":\"a } { ] \\\" [ 안녕\"}";
        const QByteArray b = "{\"connectionCode\":\"vts\",\"task\":{\"taskcode\":\"EMOTION\",\"data\":[1,{\"x\":\"}\"}]}}";
        QTest::newRow("one per read") << QList<QByteArray>{a, b} << QList<QByteArray>{a, b};
        QTest::newRow("two in one read") << QList<QByteArray>{a + b} << QList<QByteArray>{a, b};
        QTest::newRow("split inside a string") << QList<QByteArray>{a.left(20), a.mid(20)} << QList<QByteArray>{a};
        // The first read ends with the backslash and the second begins with the quote it escapes.
        // The escape state must outlive the read, or that quote would end the string.
        QTest::newRow("split after an escape") << QList<QByteArray>{a.left(a.indexOf('\\') + 1), a.mid(a.indexOf('\\') + 1)}
                                               << QList<QByteArray>{a};
        // The record ends in a three-byte letter, a quote and a brace. Taking four bytes off the
        // end leaves the letter's first byte in one read and its other two in the next.
        QTest::newRow("split inside a UTF-8 letter") << QList<QByteArray>{a.left(a.size() - 4), a.right(4)}
                                                     << QList<QByteArray>{a};
        QTest::newRow("one and a half, then the rest") << QList<QByteArray>{a + b.left(7), b.mid(7)}
                                                      << QList<QByteArray>{a, b};
        QTest::newRow("bare word alone") << QList<QByteArray>{"REQINFO"} << QList<QByteArray>{"REQINFO"};
        QTest::newRow("bare word before a record") << QList<QByteArray>{"checkinok" + a} << QList<QByteArray>{"checkinok", a};
        QTest::newRow("record then bare word") << QList<QByteArray>{a + "ok"} << QList<QByteArray>{a, "ok"};
        QTest::newRow("bare word split") << QList<QByteArray>{"req_dev", "iceInfo"} << QList<QByteArray>{"req_deviceInfo"};
        QTest::newRow("white space between") << QList<QByteArray>{a + "\r\n " + b + "\n"} << QList<QByteArray>{a, b};
        // Unknown text has no end of its own, so it comes out as one item once the record's
        // opening brace follows it.
        QTest::newRow("junk ends at a record") << QList<QByteArray>{"garbage", a} << QList<QByteArray>{"garbage", a};
        QTest::newRow("word then junk") << QList<QByteArray>{"okgarbage ", a} << QList<QByteArray>{"ok", "garbage", a};
        // The longest word wins: this is one item, not "checkin" and then "ok".
        QTest::newRow("checkin and ok glued") << QList<QByteArray>{"checkinok"} << QList<QByteArray>{"checkinok"};
    }
    void splitsReads() {
        QFETCH(QList<QByteArray>, reads);
        QFETCH(QList<QByteArray>, items);
        VopaSignalStreamSplitter s;
        QCOMPARE(feedAll(s, reads), items);
        // Nothing may stay held back: a complete last word or record comes out in the read that
        // ends it.
        QCOMPARE(s.pendingSize(), 0);
    }

    // Every ordered pair of the server's words and a record, joined in one read and split at every
    // byte between two reads: both items come out, in order.
    void pairsJoinedAndSplit_data() {
        QTest::addColumn<QByteArray>("first");
        QTest::addColumn<QByteArray>("second");
        const QByteArrayList items{"req_deviceInfo", "REQINFO", "ok", "checkin", "checkinok",
                                   "{\"connectionCode\":\"vcm\",\"text\":\"ok}\"}"};
        for (const QByteArray& a : items)
            for (const QByteArray& b : items) {
                // "checkin" then "ok" is, glued, the server's own "checkinok": the row below pins it.
                if (a == "checkin" && b == "ok")
                    continue;
                // Fourteen bytes are enough to show the longest word, req_deviceInfo, whole in the
                // row's name.
                QTest::newRow(QByteArray(a.left(14) + " + " + b.left(14)).constData()) << a << b;
            }
    }
    void pairsJoinedAndSplit() {
        QFETCH(QByteArray, first);
        QFETCH(QByteArray, second);
        const QByteArray joined = first + second;
        // Cut 0 stands for the single joined read. The last cut, at the full size, makes the
        // second read empty, which must add no item.
        for (qsizetype cut = 0; cut <= joined.size(); ++cut) {
            // A "checkinok" cut right after "checkin" cannot be told from "checkin" and then "ok";
            // both only go to the log.
            if (joined.left(cut).endsWith("checkin") && joined.mid(cut).startsWith("ok"))
                continue;
            VopaSignalStreamSplitter s;
            const QList<QByteArray> reads = cut == 0 ? QList<QByteArray>{joined}
                                                     : QList<QByteArray>{joined.left(cut), joined.mid(cut)};
            QCOMPARE(feedAll(s, reads), (QList<QByteArray>{first, second}));
            QCOMPARE(s.pendingSize(), 0);
        }
    }

    void gluedWordsReachTheWordHandler() {
        VopaSignalIncoming in;
        QByteArrayList words;
        in.setWordHandler([&words](const QByteArray& w) { words.append(w); });
        // Three words without separators, the last again taken whole as "checkinok". In the next
        // read "REQ" is only the start of a word, so it is held until "INFO" completes it.
        in.feed("okREQINFOcheckinok");
        in.feed("req_deviceInfoREQ");
        in.feed("INFO");
        QCOMPARE(words, (QByteArrayList{"ok", "REQINFO", "checkinok", "req_deviceInfo", "REQINFO"}));
    }

    void everyByteSeparately() {
        // The last record's string is one escaped backslash, and the quote after it really closes
        // the string. Taking the second backslash for a new escape would leave the record open for
        // good. The array shows that a record may also begin with a square bracket.
        const QByteArray all = "{\"a\":\"}{\"}REQINFO[1,[2]]{\"b\":{\"c\":\"\\\\\"}}";
        VopaSignalStreamSplitter s;
        QList<QByteArray> out;
        for (char c : all)
            out += s.feed(QByteArray(1, c));
        QCOMPARE(out, (QList<QByteArray>{"{\"a\":\"}{\"}", "REQINFO", "[1,[2]]", "{\"b\":{\"c\":\"\\\\\"}}"}));
    }

    void unfinishedRecordIsBounded() {
        VopaSignalStreamSplitter s;
        const QByteArray big(VopaSignalStreamSplitter::kMaxPending, 'x');
        QVERIFY(s.feed("{\"a\":\"").isEmpty());
        // The six bytes already held plus kMaxPending more exceed the bound, so the whole
        // unfinished record is dropped and counted. The string state goes with it: the quote and
        // brace fed next come out as junk, not as the end of the old record.
        QVERIFY(s.feed(big).isEmpty());
        QCOMPARE(s.pendingSize(), 0);
        QVERIFY(s.droppedBytes() > VopaSignalStreamSplitter::kMaxPending);
        // The stream goes on with the next record.
        QCOMPARE(s.feed("\"}{\"b\":1}"), (QList<QByteArray>{"\"}", "{\"b\":1}"}));
    }

    void dispatchesByConnectionCode() {
        VopaSignalIncoming in;
        QStringList seen;
        for (const char* code : {"vcm", "vic", "vts", "vtfc"})
            in.setRecordHandler(code, [&seen, code](const VopaSignal& r) {
                seen.append(QString::fromLatin1(code) + QLatin1Char(':') + vopaSignalString(r, "msgcode"));
            });
        QByteArrayList words;
        in.setWordHandler([&words](const QByteArray& w) { words.append(w); });
        // Nine items: seven records, REQINFO and "nonsense". Four are dispatched, since "vsc" and
        // "other" have no handler here and one record has no connectionCode. REQINFO reaches the
        // word handler without counting as dispatched; "nonsense" reaches no handler.
        const QByteArray bytes = "{\"connectionCode\":\"vcm\",\"msgcode\":\"1\"}{\"connectionCode\":\"vsc\",\"msgcode\":\"2\"}"
                                 "REQINFO{\"connectionCode\":\"other\"}{\"msgcode\":\"3\"}{\"connectionCode\":\"vtfc\",\"msgcode\":\"4\"}"
                                 "nonsense {\"connectionCode\":\"vic\",\"msgcode\":\"5\"}{\"connectionCode\":\"vts\",\"msgcode\":\"6\"}";
        const auto r = in.feed(bytes);
        QCOMPARE(seen, (QStringList{"vcm:1", "vtfc:4", "vic:5", "vts:6"}));
        QCOMPARE(words, (QByteArrayList{"REQINFO"}));
        QCOMPARE(r.items, 9);
        QCOMPARE(r.utf8Items, 9);
        QCOMPARE(r.dispatched, 4);
    }

    void dropsWhatIsNotUtf8() {
        VopaSignalIncoming in;
        int calls = 0;
        in.setRecordHandler("vcm", [&calls](const VopaSignal&) { ++calls; });
        QByteArray bad = "{\"connectionCode\":\"vcm\",\"text\":\"X\"}";
        // The byte 0xff cannot occur in UTF-8. The brackets and quotes still match, so the
        // splitter delivers the record as an item, and only the later UTF-8 check keeps it from
        // the handler.
        bad[bad.indexOf('X')] = char(0xff);
        const auto r = in.feed(bad + "{\"connectionCode\":\"vcm\"}");
        QCOMPARE(r.items, 2);
        QCOMPARE(r.utf8Items, 1);
        QCOMPARE(calls, 1);
    }

    void qidIsFixedFnv1a() {
        // Standard 32-bit FNV-1a vectors: the same number in every process, unlike a seeded hash.
        QCOMPARE(vopaSignalQid(""), qint64(2166136261u));
        // The hash is widened as an unsigned number: 0xe40c292c must give 3826002220, where a
        // signed 32-bit value would turn negative.
        QCOMPARE(vopaSignalQid("a"), qint64(0xe40c292cu));
        QCOMPARE(vopaSignalQid("foobar"), qint64(0xbf9cf968u));
    }

    void dateTextIsLocalWithMilliseconds() {
        // Single digits show the padding: 9:05:07 and 42 ms must become 09:05:07.042.
        const QDateTime t(QDate(2026, 12, 15), QTime(9, 5, 7, 42));
        QCOMPARE(vopaSignalDateText(t), QStringLiteral("2026-12-15 09:05:07.042"));
    }
};

VOPA_TEST_MAIN(TestVopaSignalStream)
#include "tst_vopa_signal_stream.moc"
