#include "support/vopa_test.h"

#include "models/model_chat_message_rooms.h"

#include <QTest>

#include <functional>

namespace {

using List = QList<std::shared_ptr<ChatMessage>>;
using Edit = std::function<void(List&)>;

std::shared_ptr<ChatMessage> message(int code, const QString& room) {
    auto m = std::make_shared<ChatMessage>();
    m->code = QString::number(code);
    m->roomcode = room;
    return m;
}

// Rooms "a", "b" and "c" in turn.
List threeRooms(int count) {
    List list;
    for (int i = 0; i < count; ++i)
        list.append(message(i, QString(QChar(u'a' + i % 3))));
    return list;
}

QStringList codesOf(const List& list) {
    QStringList out;
    for (const auto& m : list)
        out << m->code;
    return out;
}

// What a walk over the whole list finds.
QStringList walked(const List& list, const QString& room) {
    QStringList out;
    for (const auto& m : list)
        if (m && m->roomcode == room)
            out << m->code;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(Edit)

class TestModelChatMessageRooms : public QObject {
    Q_OBJECT

private slots:
    // After each edit of the list between two reads, every room reads as a walk over the list finds it.
    void followsTheList_data() {
        QTest::addColumn<Edit>("edit");
        QTest::newRow("appended") << Edit([](List& l) { l.append({message(100, "b"), message(101, "d")}); });
        QTest::newRow("removed in the middle") << Edit([](List& l) { l.removeAt(4); });
        QTest::newRow("removed at the end") << Edit([](List& l) { l.removeLast(); });
        QTest::newRow("replaced") << Edit([](List& l) { l[5] = message(200, "a"); });
        QTest::newRow("prepended") << Edit([](List& l) { l.prepend(message(300, "c")); });
        QTest::newRow("null entry") << Edit([](List& l) { l.insert(2, nullptr); });
        QTest::newRow("cleared and filled") << Edit([](List& l) { l = threeRooms(4); });
        QTest::newRow("emptied") << Edit([](List& l) { l.clear(); });
        // The last entry freed and a new one made, likely in its memory, of another room.
        QTest::newRow("last freed, another made") << Edit([](List& l) {
            l.removeLast();
            l.append(message(400, "a"));
        });
    }
    void followsTheList() {
        QFETCH(Edit, edit);
        List list = threeRooms(10);
        VopaChatMessageRooms rooms;
        for (const QString room : {"a", "b", "c"})
            QCOMPARE(codesOf(rooms.messagesOf(list, room)), walked(list, room));
        edit(list);
        for (const QString room : {"a", "b", "c", "d", "x"})
            QCOMPARE(codesOf(rooms.messagesOf(list, room)), walked(list, room));
        // A second edit after the first read keeps following.
        list.append(message(500, "b"));
        QCOMPARE(codesOf(rooms.messagesOf(list, "b")), walked(list, "b"));
    }
};

VOPA_TEST_MAIN(TestModelChatMessageRooms)
#include "tst_model_chat_message_rooms.moc"
