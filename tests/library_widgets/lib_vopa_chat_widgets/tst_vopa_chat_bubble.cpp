/*
 * Exercises the chat bubble at two levels. Many tests build a VopaChatBubbleState from hand-made
 * inputs and check its decisions and the rectangles it lays out, with no widget involved. Others
 * build real VopaChatBubble widgets and drive them with clicks, drags and picture loads, using a
 * fake image source that answers late through the event loop. The helpers build messages,
 * attachments and inputs, and the message is shared by pointer, so a change made to it after the
 * inputs are filled still reaches the bubble. The remaining tests cover file decoding, banded
 * painting and a full column of rows at several widths.
 */
#include "support/vopa_test.h"

#include "lib_data/lib_vopa_data_shared_preference.h"
#include "lib_data/vopa_file_cache.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_datetime.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble.h"
#include "library_widgets/lib_vopa_chat_widgets/lib_vopa_chat_bubble_picture.h"
#include "library_widgets/lib_vopa_kit_sources.h"
#include "library_widgets/lib_vopa_paint_bands.h"
#include "library_widgets/lib_vopa_swipe_detector.h"
#include "platform/vopa_image_source.h"

#include <QCoroTimer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace {

// Stands in for the network in the widget tests. It logs each address it is asked for, so a test
// can tell a picture that failed to load from one that was never requested.
class FakeImages : public VopaImageSource {
public:
    // An invalid QSize means no particular size is wanted, and loadImageAt then answers with the
    // full 300 by 200 picture.
    QCoro::Task<QImage> loadImage(QString url) override { co_return co_await loadImageAt(url, QSize()); }
    // Both parameters are taken by value because the body suspends: a reference to a caller's
    // temporary could be dead by the time the coroutine resumes.
    QCoro::Task<QImage> loadImageAt(QString url, QSize shown) override {
        requests << url;
        // The short sleep makes the answer arrive from the event loop rather than inside the call,
        // so a test sees the loading state first and has to wait for the result. The request is
        // logged before this point, so it counts even while the load is pending.
        co_await QCoro::sleepFor(std::chrono::milliseconds(2));
        // An address containing "broken" yields a null image, which is how the tests provoke a
        // failed load.
        if (url.contains(QLatin1String("broken")))
            co_return QImage();
        // The 3:2 shape is kept whatever size is asked for. For a wanted size of 260 by 590 the
        // width is the limit, so the picture becomes 260 by 173.
        QImage img(QSize(300, 200).scaled(shown.isValid() ? shown : QSize(300, 200), Qt::KeepAspectRatio),
                   QImage::Format_RGB32);
        img.fill(QColor(0x3C, 0x8D, 0x5A));
        co_return img;
    }
    QStringList requests;
};

// The default user code is the same whether or not a test treats the message as its own. Ownership
// comes from the mine argument of inputs(), not from this code.
ChatMessagePtr message(const QString& code, const QString& text, const QString& user = QStringLiteral("2301")) {
    auto m = std::make_shared<ChatMessage>();
    m->code = code;
    m->roomcode = QStringLiteral("3301");
    m->usercode = user;
    m->username = QStringLiteral("김하늘");
    m->message = text;
    m->utctime = QStringLiteral("2026-03-02 01:15:00");
    return m;
}

// The two thumbnails get addresses that differ from the full file, so a test can tell by plain
// string comparison which of the three the bubble chose.
ChatAttachment image(const QString& file, const QString& ext = QStringLiteral("jpg")) {
    ChatAttachment a;
    a.content_type = QStringLiteral("IMAGE");
    a.file = file;
    a.thumb_w128 = file + QStringLiteral("?w=128");
    a.thumb_w256 = file + QStringLiteral("?w=256");
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    // The extension is what separates a GIF from a still picture in imageKind(), so that test
    // passes "gif" here as well as in the address.
    info["extension"] = ext.toStdString();
    a.infomation = info;
    return a;
}

// Fills in a row that shows its time, is not grouped and has no reply parent. Tests then change
// just the fields they care about.
VopaChatBubbleInputs inputs(const ChatMessagePtr& m, bool mine = false) {
    VopaChatBubbleInputs in;
    in.key = QStringLiteral("msgCode:") + m->code;
    in.message = m;
    in.isMine = mine;
    // At a width of 420 the scale is exactly 1, so expected sizes can be written unscaled.
    in.width = 420;
    in.timeText = QStringLiteral("오전 10:15");
    in.firstImage = m->attachedimages.isEmpty() ? QString() : m->attachedimages.first().file;
    // The older message's time is set to this message's own time, so both fall on the same day and
    // no date divider appears unless a test changes it.
    in.olderTime = GetDateTimeFromString(m->utctime);
    auto sender = std::make_shared<User>();
    sender->userName = QStringLiteral("김하늘");
    in.sender = sender;
    return in;
}

// The lines are joined without a trailing break, so repeatLines(30) is exactly 30 lines and the
// line counts checked in longText come out even.
QString repeatLines(int n) {
    QStringList lines;
    for (int i = 0; i < n; ++i)
        lines << QStringLiteral("%1번째 줄 line").arg(i + 1);
    return lines.join(QLatin1Char('\n'));
}

// Layout rectangles are measured from the bubble's top, while mouse events sent to the row need
// the row's own coordinates. Only the vertical offset is removed; x is used as it is.
QPoint rowPoint(VopaChatBubble& b, const QRectF& r) {
    return (r.center() - QPointF(0, b.state().layout(b.width()).row.top())).toPoint();
}

} // namespace

// Slots ending in _data supply the rows for the slot of the same name, which runs once per row.
// The fake image source is one member shared by the tests, so its request log carries over from
// one to the next unless it is cleared.
class TestVopaChatBubble : public QObject {
    Q_OBJECT
    FakeImages m_images;

private slots:
    void initTestCase() { VopaImageSource::install(&m_images); }
    // Withdraws the pointer to the member before this object goes away, so the installed source
    // does not dangle.
    void cleanupTestCase() { VopaImageSource::install(nullptr); }

    // The time text "pass" is the marker for a hidden time. In these rows the small 2.5 gap needs
    // both a grouped message and a hidden time; a grouped message that shows its time goes back to
    // 10 and, from another user, gets its sender and tail again. Pictures and emoji-only texts
    // have no tail, and a reply keeps its tail even when grouped.
    void rowParts_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("sameUser");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withImage");
        QTest::addColumn<bool>("withParent");
        QTest::addColumn<bool>("shownTime");
        QTest::addColumn<bool>("sender");
        QTest::addColumn<bool>("tail");
        QTest::addColumn<double>("gap");
        QTest::newRow("other grouped, time hidden") << false << true << "pass" << "안녕" << false << false << false
                                                    << false << false << 2.5;
        QTest::newRow("other grouped, time shown") << false << true << "오전 10:15" << "안녕" << false << false << true
                                                   << true << true << 10.0;
        QTest::newRow("other not grouped, time hidden") << false << false << "pass" << "안녕" << false << false
                                                        << false << true << true << 10.0;
        QTest::newRow("other with image: no tail") << false << false << "오전 10:15" << "" << true << false << true
                                                   << true << false << 10.0;
        QTest::newRow("other emoji-only: no tail") << false << false << "오전 10:15" << "😀😀" << false << false
                                                   << true << true << false << 10.0;
        QTest::newRow("own time shown") << true << false << "오전 10:15" << "hi" << false << false << true << false
                                        << true << 10.0;
        QTest::newRow("own time hidden") << true << true << "pass" << "hi" << false << false << false << false << false
                                         << 2.5;
        QTest::newRow("own reply keeps tail") << true << true << "pass" << "hi" << false << true << false << false
                                              << true << 2.5;
        QTest::newRow("own image: no tail") << true << false << "오전 10:15" << "" << true << false << true << false
                                            << false << 10.0;
    }
    void rowParts() {
        QFETCH(bool, mine);
        QFETCH(bool, sameUser);
        QFETCH(QString, time);
        QFETCH(QString, text);
        QFETCH(bool, withImage);
        QFETCH(bool, withParent);
        ChatMessagePtr m = message(QStringLiteral("5301"), text);
        if (withImage)
            m->attachedimages << image(QStringLiteral("https://files.example/f32-a.jpg"));
        VopaChatBubbleInputs in = inputs(m, mine);
        in.isSameUserMessage = sameUser;
        in.timeText = time;
        if (withParent)
            in.parent = message(QStringLiteral("5300"), QStringLiteral("원본"));
        // The second argument selects the phone rules; false means desktop. No widget is needed,
        // since the state works out the layout by itself.
        VopaChatBubbleState s(in, false);
        // QTEST compares the value with the named column of the current row, which is why the last
        // four columns are not fetched above.
        QTEST(s.showsTime(), "shownTime");
        QTEST(s.showsSender(), "sender");
        QTEST(s.showsTail(), "tail");
        QTEST(s.topGap(), "gap");
        const VopaChatBubbleLayout& l = s.layout(420);
        // A part that is not shown must have a null rectangle. Painting and hit testing can then
        // rely on the rectangle alone, so the flag and the layout must not disagree.
        QCOMPARE(l.avatar.isNull(), !s.showsSender());
        QCOMPARE(l.tail.isNull(), !s.showsTail());
        QCOMPARE(l.time.isNull(), !s.showsTime());
        if (!l.tail.isNull()) // the tail sits at the top corner of the message's side
            QCOMPARE(l.tail.top(), l.box.top());
        QCOMPARE(s.body() == VopaChatBubbleState::Body::image, withImage);
    }

    // The scale is the room width divided by 420, held between 0.5 and 1. So 300 gives about
    // 0.714, 1280 would give 3.05 but stays at 1, and 190 would give 0.45 but is raised to 0.5.
    void widths_data() {
        QTest::addColumn<int>("room");
        QTest::addColumn<double>("scale");
        QTest::newRow("420") << 420 << 1.0;
        QTest::newRow("300") << 300 << 300 / 420.0;
        QTest::newRow("1280 clamps") << 1280 << 1.0;
        QTest::newRow("190 clamps") << 190 << 0.5;
    }
    void widths() {
        QFETCH(int, room);
        QFETCH(double, scale);
        VopaChatBubbleInputs in = inputs(message(QStringLiteral("5302"), QStringLiteral("x")));
        in.width = room;
        VopaChatBubbleState s(in, false);
        QCOMPARE(s.scale(), scale);
        // At full scale the limit is 268 * 0.97 = 259.96, and at the lower clamp it is 129.98,
        // which still fits a row of 190.
        QCOMPARE(s.maxBubbleWidth(), 268 * 0.97 * scale);
        // The small allowance absorbs floating-point rounding; it is not extra room for the
        // bubble.
        QVERIFY(s.layout(room).box.width() <= s.maxBubbleWidth() + 0.001);
    }

    // One to three emoji count as emoji-only and four do not. The check mark is a single UTF-16
    // unit, unlike the surrogate pair of the smiling face, and does not qualify. A trailing blank
    // or an empty text does not qualify either.
    void emojiOnly_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("only");
        QTest::newRow("one") << QStringLiteral("😀") << true;
        QTest::newRow("three") << QStringLiteral("😀😀😀") << true;
        QTest::newRow("four") << QStringLiteral("😀😀😀😀") << false;
        QTest::newRow("one code unit") << QStringLiteral("✅") << false;
        QTest::newRow("emoji and blank") << QStringLiteral("😀 ") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void emojiOnly() {
        QFETCH(QString, text);
        QFETCH(bool, only);
        QCOMPARE(isOnlyEmoji(text), only);
        VopaChatBubbleState s(inputs(message(QStringLiteral("5303"), text)), false);
        QCOMPARE(s.emojiOnly(), only);
        // An emoji-only message is drawn large without a filled bubble behind it. That holds only
        // without a reply parent, as emojiReplyKeepsColour shows.
        QCOMPARE(s.bubbleFilled(), !only);
        if (only)
            QCOMPARE(s.textFont().pixelSize(), 60);
    }

    void emojiReplyKeepsColour() {
        VopaChatBubbleInputs in = inputs(message(QStringLiteral("5304"), QStringLiteral("😀")));
        in.width = 300;
        in.parent = message(QStringLiteral("5300"), QStringLiteral("원본"));
        VopaChatBubbleState s(in, false);
        QVERIFY(s.bubbleFilled());
        QVERIFY(s.shadowTransparent());
        // The 60 pixel emoji size follows the scale and is rounded, not truncated: 300 / 420 * 60
        // is 42.86, so the font is 43 pixels.
        QCOMPARE(s.textFont().pixelSize(), int(std::lround(300 / 420.0 * 60)));
    }

    // The box code has three distinct states: not set, set but empty, and set to a value. Not set
    // and empty must not be merged, because an empty code hides the count on an own message yet
    // leaves it visible on another user's.
    void unreadCount_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<int>("box"); // 0 none, 1 empty, 2 set
        QTest::addColumn<bool>("shown");
        QTest::newRow("own, no box") << true << 0 << true;
        QTest::newRow("own, empty box") << true << 1 << false;
        QTest::newRow("other, empty box") << false << 1 << true;
        QTest::newRow("other, box") << false << 2 << false;
    }
    void unreadCount() {
        QFETCH(bool, mine);
        QFETCH(int, box);
        ChatMessagePtr m = message(QStringLiteral("5305"), QStringLiteral("안녕하세요"));
        m->unreads = {QStringLiteral("2302"), QStringLiteral("2303")};
        if (box == 1)
            m->boxcode = QString();
        if (box == 2)
            m->boxcode = QStringLiteral("9");
        VopaChatBubbleState s(inputs(m, mine), false);
        QTEST(s.showsUnreadCount(), "shown");
        QCOMPARE(s.layout(420).unread.isNull(), !s.showsUnreadCount());
        // The count is the number of users in the unread list and stays 2 even in the rows where
        // it is not shown. Whether to draw it is a separate question.
        QCOMPARE(s.unreadCount(), 2);
    }

    void dateDivider() {
        ChatMessagePtr m = message(QStringLiteral("5306"), QStringLiteral("x"));
        // The divider depends on the calendar day in Korea, nine hours ahead of UTC, and not on
        // the UTC day. An older message at 16:00 UTC on 1 March is 01:00 on 2 March there, the
        // same day as this message. One at 14:00 UTC is 23:00 on 1 March, so a divider is due.
        VopaChatBubbleInputs in = inputs(m);
        // 2026-03-02 01:15 UTC is 10:15 in Korea; 2026-03-01 16:00 UTC is already 3월 2일 there.
        in.olderTime = GetDateTimeFromString(QStringLiteral("2026-03-01 16:00:00"));
        QVERIFY(!VopaChatBubbleState(in, false).showsDateDivider());
        in.olderTime = GetDateTimeFromString(QStringLiteral("2026-03-01 14:00:00"));
        QVERIFY(VopaChatBubbleState(in, false).showsDateDivider());
        // With no older message this row is the oldest one loaded, and it carries a divider so
        // that the list starts with a date.
        in.olderTime.reset();
        VopaChatBubbleState oldest(in, false);
        QVERIFY(oldest.showsDateDivider());
        QVERIFY(oldest.layout(420).dateText.contains(QStringLiteral("3월")));
        // An unreadable time counts as now.
        m->utctime = QStringLiteral("not a time");
        // Only the dates are compared, because the current time moves on between the two calls.
        QCOMPARE(VopaChatBubbleState(inputs(m), false).messageDateTime().date(),
                 GetDateTimeFromString(QString()).date());
    }

    // The visible text stops at 25 lines on the desktop and 20 on the phone. The last row has no
    // line breaks at all, so it reaches the limit through wrapping alone and shows that the cap
    // counts laid-out lines, not newline characters.
    void longText_data() {
        QTest::addColumn<bool>("phone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::newRow("desktop 30 lines") << false << repeatLines(30) << 25;
        QTest::newRow("phone 30 lines") << true << repeatLines(30) << 20;
        QTest::newRow("desktop 10 lines") << false << repeatLines(10) << 10;
        QTest::newRow("100000 characters") << false << QString(100000, QLatin1Char('a')) << 25;
    }
    void longText() {
        QFETCH(bool, phone);
        QFETCH(QString, text);
        QFETCH(int, lines);
        VopaChatBubbleState s(inputs(message(QStringLiteral("5307"), text)), phone);
        const VopaChatBubbleLayout& l = s.layout(420);
        QCOMPARE(l.textLines, lines);
        // The test on 20 merely fits this table: the capped rows end at 20 or 25 lines and the
        // uncut one at 10. When the text is cut, the layout also has a place for the full-text
        // button, and otherwise that rectangle is null.
        QCOMPARE(l.exceeds, lines >= 20);
        QCOMPARE(l.fullText.isNull(), !l.exceeds);
    }

    void phoneMarkdown() {
        QString text = QStringLiteral("# 제목\n\n**굵게** [링크](https://example.org)\n") + repeatLines(30);
        VopaChatBubbleState s(inputs(message(QStringLiteral("5308"), text)), true);
        QVERIFY(s.rendersMarkdown());
        const VopaChatBubbleLayout& l = s.layout(420);
        QVERIFY(l.markdown);
        QVERIFY(l.exceeds);
        // The 30 repeated lines alone are 350 characters with their breaks, so the shown text can
        // only stay within 300 if the markdown source has been shortened.
        QVERIFY(l.markdown->toPlainText().size() <= 300);
        // HTML in a markdown text stays text.
        VopaChatBubbleState html(inputs(message(QStringLiteral("5309"), QStringLiteral("**a** <b>x</b>"))), true);
        // The tags must survive as visible characters. If the text were read as HTML, the plain
        // text would contain just the x.
        QVERIFY(html.layout(420).markdown->toPlainText().contains(QStringLiteral("<b>x</b>")));
        // The desktop draws the same text plain.
        VopaChatBubbleState desk(inputs(message(QStringLiteral("5310"), QStringLiteral("<b>x</b>"))), false);
        QVERIFY(!desk.rendersMarkdown());
        QCOMPARE(desk.layout(420).textLayout->text(), QStringLiteral("<b>x</b>"));
        QCOMPARE(desk.layout(420).textLines, 1);
    }

    // The preview is a single line, so the break in a two-line parent becomes a space. A link
    // title takes precedence over the parent's own text, and a parent picture adds a thumbnail
    // beside the text.
    void replyPreview_data() {
        QTest::addColumn<QString>("parentText");
        QTest::addColumn<QString>("linkTitle");
        QTest::addColumn<bool>("parentImage");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("thumbnail");
        QTest::newRow("text") << "첫 줄\n둘째 줄" << "" << false << "첫 줄 둘째 줄" << false;
        QTest::newRow("link title first") << "본문" << "링크 제목" << false << "링크 제목" << false;
        QTest::newRow("image thumbnail") << "사진" << "" << true << "사진" << true;
    }
    void replyPreview() {
        QFETCH(QString, parentText);
        QFETCH(QString, linkTitle);
        QFETCH(bool, parentImage);
        ChatMessagePtr parent = message(QStringLiteral("5311"), parentText);
        if (!linkTitle.isEmpty()) {
            nlohmann::ordered_json link = nlohmann::ordered_json::object();
            link["title"] = linkTitle.toStdString();
            parent->linkdatas << link;
        }
        if (parentImage)
            parent->attachedimages << image(QStringLiteral("https://files.example/f32-p.jpg"));
        VopaChatBubbleInputs in = inputs(message(QStringLiteral("5312"), QStringLiteral("답장")));
        in.parent = parent;
        VopaChatBubbleState s(in, false);
        QTEST(s.replyTitle(), "title");
        QTEST(!s.replyThumbnail().isEmpty(), "thumbnail");
        QVERIFY(s.replyDivider());
        // A reply takes the full permitted width even though its own text is short, which gives
        // the preview above it the whole 259.96 to work with.
        QCOMPARE(s.layout(420).box.width(), s.maxBubbleWidth());
        // In an image bubble the preview has no divider.
        ChatMessagePtr withImage = message(QStringLiteral("5313"), QString());
        withImage->attachedimages << image(QStringLiteral("https://files.example/f32-b.jpg"));
        VopaChatBubbleInputs pin = inputs(withImage);
        pin.parent = parent;
        VopaChatBubbleState ps(pin, false);
        QVERIFY(!ps.replyDivider());
        QVERIFY(ps.layout(420).replyDivider.isNull());
    }

    // While the GIF's play time lasts, the bubble uses the animated file itself. Afterwards it
    // falls back to the wider thumbnail and shows a badge to mark it as a GIF.
    void imageKind() {
        ChatMessagePtr m = message(QStringLiteral("5314"), QString());
        ChatAttachment gif = image(QStringLiteral("https://files.example/f32-c.gif"), QStringLiteral("gif"));
        m->attachedimages << gif;
        VopaChatBubbleInputs in = inputs(m);
        in.gifplayTimeFlag = true;
        VopaChatBubbleState playing(in, false);
        QCOMPARE(playing.imageKind(), QStringLiteral("GIF"));
        QCOMPARE(playing.gifAddress(), gif.file);
        in.gifplayTimeFlag = false;
        VopaChatBubbleState still(in, false);
        QCOMPARE(still.gifAddress(), gif.thumb_w256);
        QVERIFY(still.showsGifBadge());
        // A map that cannot be read is logged and drawn as a plain picture.
        m->attachedimages.first().infomation = nlohmann::ordered_json::array();
        QCOMPARE(VopaChatBubbleState(inputs(m), false).imageKind(), QString());
    }

    // The mark that a resend is under way lives on the shared message and not in the widget. That
    // is why it outlasts a rebuilt row and why a second press is ignored there too.
    void failedRowSendsOnce() {
        ChatMessagePtr m = message(QStringLiteral("5315"), QStringLiteral("실패"));
        m->isFailed = true;
        int retries = 0, deletes = 0;
        VopaChatBubbleInputs in = inputs(m, true);
        in.isFailed = true;
        in.onRetry = [&] { ++retries; };
        in.onDelete = [&] { ++deletes; };
        auto bubble = std::make_unique<VopaChatBubble>(in, nullptr, false);
        bubble->resize(420, bubble->heightForWidth(420));
        auto* retry = bubble->findChild<QPushButton*>(QStringLiteral("failedRetry"));
        auto* remove = bubble->findChild<QPushButton*>(QStringLiteral("failedDelete"));
        QVERIFY(retry && remove);
        QCOMPARE(retry->text(), QStringLiteral(" 재전송 "));
        QCOMPARE(remove->text(), QStringLiteral(" 삭제 "));
        retry->click();
        retry->click();
        QCOMPARE(retries, 1);
        QVERIFY(m->isProcessing);
        // The bubble is never shown, so isVisible() would be false for its children in any case.
        // isHidden() reports whether the spinner itself was hidden.
        QVERIFY(!bubble->findChild<QWidget*>(QStringLiteral("failedSpinner"))->isHidden());
        // The room builds the row again, still failed: the spinner stays and a press does nothing.
        auto again = std::make_unique<VopaChatBubble>(in, nullptr, false);
        QVERIFY(!again->findChild<QWidget*>(QStringLiteral("failedSpinner"))->isHidden());
        again->findChild<QPushButton*>(QStringLiteral("failedRetry"))->click();
        QCOMPARE(retries, 1);
        // Sent: the mark is cleared, so a later failure can be retried.
        in.isFailed = false;
        // Building a bubble with the inputs' failed flag off is what clears the mark. The
        // message's own isFailed is still true here, so the flag in the inputs decides.
        VopaChatBubble sent(in, nullptr, false);
        QVERIFY(!m->isProcessing);
        // This button belongs to the first bubble, which is still alive and keeps its own copy of
        // the delete callback.
        remove->click();
        QCOMPARE(deletes, 1);
    }

    void callbacks() {
        int profile = 0, fullText = 0, replies = 0;
        QStringList scrolled;
        ChatMessagePtr m = message(QStringLiteral("5316"), repeatLines(30));
        VopaChatBubbleInputs in = inputs(m);
        in.parent = message(QStringLiteral("5317"), QStringLiteral("원본"));
        in.onProfile = [&] { ++profile; };
        in.onFullText = [&] { ++fullText; };
        in.onReply = [&] { ++replies; };
        in.onScrollTo = [&](QString code) { scrolled << code; };
        VopaChatBubble b(in, nullptr, false);
        // The height must match the layout for this width before the rectangles are used as click
        // targets; otherwise a point could fall outside the widget.
        b.resize(420, b.heightForWidth(420));
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // The message has 30 lines and a parent, so its layout contains the avatar, the full-text
        // button and the reply preview all at once.
        const VopaChatBubbleLayout& l = b.state().layout(420);
        QWidget* row = b.messageRow();
        QTest::mouseClick(row, Qt::LeftButton, {}, rowPoint(b, l.avatar));
        QTest::mouseClick(row, Qt::LeftButton, {}, rowPoint(b, l.fullText));
        QTest::mouseClick(row, Qt::LeftButton, {}, rowPoint(b, l.replyPicture));
        QTest::mouseDClick(row, Qt::LeftButton, {}, rowPoint(b, l.text));
        // Each count is exactly one, so a click on one part did not also trigger another. The
        // preview click passes the parent's code, not this message's, and the double click on the
        // text replies.
        QCOMPARE(profile, 1);
        QCOMPARE(fullText, 1);
        QCOMPARE(scrolled, QStringList{QStringLiteral("5317")});
        QCOMPARE(replies, 1);
        // A leftward swipe past 79 px makes the message the reply target.
        VopaSwipeDetector* swipe = b.swipeDetector();
        swipe->dragStart(QPointF(300, 10), 0);
        // The drag is 100 pixels to the left, beyond the threshold, and the reply is counted once
        // the drag has ended.
        swipe->dragUpdate(QPointF(200, 10), -100, 16);
        swipe->dragEnd();
        QCOMPARE(replies, 2);
    }

    // The message row takes the swipe itself: a leftward mouse drag from its text or from one of its
    // buttons slides the row with its children and replies, clicks nothing, and the row comes back.
    void mouseSwipeOnTheRow_data() {
        QTest::addColumn<QString>("startOn");
        QTest::newRow("text") << QString();
        QTest::newRow("retry button") << QStringLiteral("failedRetry");
    }
    void mouseSwipeOnTheRow() {
        QFETCH(QString, startOn);
        int replies = 0, retries = 0;
        ChatMessagePtr m = message(QStringLiteral("5330"), QStringLiteral("밀어서 답장하기"));
        // The message is failed in both rows of data, so that the retry button exists even when
        // the drag starts on the text and its position can be checked.
        m->isFailed = true;
        VopaChatBubbleInputs in = inputs(m);
        in.isFailed = true;
        in.onReply = [&] { ++replies; };
        in.onRetry = [&] { ++retries; };
        VopaChatBubble b(in, nullptr, false);
        b.resize(420, b.heightForWidth(420));
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        QWidget* row = b.messageRow();
        QCOMPARE(static_cast<QWidget*>(b.swipeDetector()), row);
        const QRect rest = row->geometry();
        QWidget* target = startOn.isEmpty() ? row : row->findChild<QWidget*>(startOn);
        QVERIFY(target);
        QWidget* retry = row->findChild<QWidget*>(QStringLiteral("failedRetry"));
        const QPoint retryRest = retry->pos();
        // The starting point is kept in screen coordinates because the row moves under the cursor
        // during the drag. Each step maps it back to the target again, as a local position worked
        // out earlier would be off by the distance already slid.
        const QPoint start = startOn.isEmpty() ? b.mapToGlobal(b.state().layout(420).text.center().toPoint())
                                               : target->mapToGlobal(target->rect().center());
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(start));
        for (int dx = 10; dx <= 120; dx += 10)
            QTest::mouseMove(target, target->mapFromGlobal(start - QPoint(dx, 0)));
        // The cursor has travelled 120 pixels but the row stops at 80, so the slide is capped and
        // does not follow the cursor all the way.
        QCOMPARE(b.swipeDetector()->offset(), -80.0);
        QCOMPARE(row->geometry(), rest.translated(-80, 0));
        // The button's position is relative to its parent, so it stays the same while the row
        // slides as one piece.
        QCOMPARE(retry->pos(), retryRest);
        QTest::mouseRelease(target, Qt::LeftButton, {}, target->mapFromGlobal(start - QPoint(120, 0)));
        QCOMPARE(replies, 1);
        // The press began on the button in one data row, yet the release must not count as a click
        // once the movement has become a swipe.
        QCOMPARE(retries, 0);
        // The row slides back over time, so its resting place is polled for up to two seconds
        // instead of being checked at once.
        QVERIFY(vopa_test::waitUntil([&] { return row->geometry() == rest; }, 2000));
        QCOMPARE(b.selectedText(), QString());
    }

    void cachedImagePreference() {
        const QString folder = VopaFileCache::defaultInstance().folder();
        QDir().mkpath(folder);
        const QString inside = folder + QStringLiteral("/f32-kept.jpg");
        QFile f(inside);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        struct Row {
            QString code;
            QString stored;
            bool kept;
        };
        // A stored path is kept only if it lies in the cache folder and the file exists. The
        // second row fails on existence and the third on location, even though its file is really
        // created below. Each row uses its own message code, so the stored preferences do not
        // overwrite one another.
        const QList<Row> rows = {{QStringLiteral("5318"), inside, true},
                                 {QStringLiteral("5319"), folder + QStringLiteral("/f32-gone.jpg"), false},
                                 {QStringLiteral("5320"), QDir::tempPath() + QStringLiteral("/f32-outside.jpg"), false}};
        QFile outside(rows[2].stored);
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.close();
        for (const Row& r : rows) {
            ChatMessagePtr m = message(r.code, QString());
            m->attachedimages << image(QStringLiteral("https://files.example/f32-") + r.code + QStringLiteral(".jpg"));
            setVopaPreferString(QStringLiteral("chat_ImageCache"), m->roomcode, m->code, r.stored);
            VopaChatBubble b(inputs(m), nullptr, false);
            // Constructing the bubble is enough to run the check. A rejected path must disappear
            // from all three places: the bubble, the message and the stored preference, so that it
            // is not picked up again later.
            QCOMPARE(b.cachedImageFile().isEmpty(), !r.kept);
            QCOMPARE(m->cachedFilePath.has_value(), r.kept);
            QCOMPARE(getVopaPreferString(QStringLiteral("chat_ImageCache"), m->roomcode, m->code).isEmpty(), !r.kept);
        }
        QFile::remove(rows[2].stored);
    }

    void pictureLoads_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("requested");
        QTest::newRow("web picture") << "https://files.example/f32-d.jpg" << true << true;
        QTest::newRow("broken picture") << "https://files.example/f32-broken.jpg" << false << true;
        QTest::newRow("local file address") << "file:///etc/passwd" << false << false;
    }
    void pictureLoads() {
        QFETCH(QString, address);
        QFETCH(bool, loaded);
        QFETCH(bool, requested);
        // The log is shared with the other tests, so old entries are dropped before this one looks
        // for its address.
        m_images.requests.clear();
        ChatMessagePtr m = message(QStringLiteral("5321"), QString());
        m->attachedimages << image(address);
        VopaChatBubble b(inputs(m), nullptr, false);
        b.resize(420, b.heightForWidth(420));
        const int before = b.heightForWidth(420);
        auto* pic = b.findChild<VopaChatBubblePicture*>(QStringLiteral("bubblePicture"));
        QVERIFY(pic);
        pic->start();
        // A load ends in one of two states, and the wait accepts either, so a wrong outcome is
        // reported by the comparison below and not as a timeout.
        QVERIFY(vopa_test::waitUntil([&] {
            return pic->state() == VopaChatBubblePicture::State::loaded ||
                   pic->state() == VopaChatBubblePicture::State::failed;
        }));
        QCOMPARE(pic->state() == VopaChatBubblePicture::State::loaded, loaded);
        // The match is on the full file's address, not on a thumbnail's. The local file address
        // must end as failed without the image source being asked at all.
        QCOMPARE(m_images.requests.contains(address), requested);
        if (loaded) // 3:2 instead of the 16:9 placeholder
            QVERIFY(b.heightForWidth(420) > before);
    }

    void decodesScaledOffThread() {
        const QString dir = vopa_test::sandboxDir();
        const QString jpeg = dir + QStringLiteral("/f32-big.jpg");
        QImage big(3000, 2000, QImage::Format_RGB32);
        big.fill(Qt::darkCyan);
        QVERIFY(big.save(jpeg, "JPEG", 80));
        const QString junk = dir + QStringLiteral("/f32-junk.jpg");
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write("no picture at all");
        j.close();
        QImage scaled, none;
        bool done = false;
        // The captured references belong to the lambda object and not to the coroutine's own
        // frame, so run and the variables it refers to must stay alive until done is set.
        auto run = [&]() -> QCoro::Task<void> {
            scaled = co_await vopaDecodeImageFile(jpeg, QSize(520, 1222));
            none = co_await vopaDecodeImageFile(junk, QSize(520, 1222));
            done = true;
        };
        auto task = run();
        QVERIFY(vopa_test::waitUntil([&] { return done; }));
        // The width is the limit here: 520 * 2000 / 3000 gives a height of 346 after truncation.
        // Using the same QSize arithmetic for the expected value avoids a one-pixel disagreement
        // over rounding.
        const QSize fitted = QSize(3000, 2000).scaled(QSize(520, 1222), Qt::KeepAspectRatio);
        QCOMPARE(scaled.size(), fitted);
        QVERIFY(none.isNull());
        // The lookup uses the same path and size as the decode and answers without waiting, so a
        // repaint can get the picture at once.
        QCOMPARE(vopaDecodedImageFromCache(jpeg, QSize(520, 1222)).size(), fitted);
    }

    // The date pill, a scaled picture and a plain copy, drawn in bands and in one draw.
    void bandsDrawAsOneDraw_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<double>("dpr");
        QTest::addColumn<QPointF>("at");
        QTest::addColumn<int>("rows");
        QTest::newRow("pill") << "pill" << 1.0 << QPointF(37.5, 8) << 12;
        QTest::newRow("pill, dense screen") << "pill" << 2.0 << QPointF(37.5, 8) << 12;
        QTest::newRow("pill, fractional density and place") << "pill" << 1.5 << QPointF(21.3, 7.7) << 12;
        QTest::newRow("scaled picture") << "scaled" << 1.0 << QPointF(0, 0) << 64;
        QTest::newRow("scaled picture, fractional density") << "scaled" << 1.25 << QPointF(0.5, 3.25) << 64;
        QTest::newRow("copy") << "copy" << 1.0 << QPointF(3, 5) << 64;
        QTest::newRow("copy, dense screen") << "copy" << 2.0 << QPointF(3, 5) << 64;
    }
    void bandsDrawAsOneDraw() {
        QFETCH(QString, what);
        QFETCH(double, dpr);
        QFETCH(QPointF, at);
        QFETCH(int, rows);
        QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qPremultiply(qRgba((x * 7 + y * 3) % 256, (x * y) % 256, (y * 5) % 256, 128 + (x + y) % 128)));
        const QPixmap copy = QPixmap::fromImage(picture);
        const auto paint = [&](bool banded) {
            // The image is sized in device pixels while the painter works in logical ones. At a
            // density of 1.25 it is 525 by 750, and the fractional cases put band edges between
            // whole pixels, where seams are most likely.
            QImage out(QSize(420, 600) * dpr, QImage::Format_ARGB32_Premultiplied);
            out.setDevicePixelRatio(dpr);
            out.fill(QColor(0xC9, 0xD8, 0xEA));
            QPainter p(&out);
            std::function<void()> draw;
            QRectF area;
            if (what == QLatin1String("pill")) {
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0, 0, 0, 38));
                area = QRectF(at, QSizeF(131.4, 24));
                draw = [&] { p.drawRoundedRect(area, area.height() / 2, area.height() / 2); };
            } else if (what == QLatin1String("scaled")) {
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                area = QRectF(at, QSizeF(260, 590));
                const QSizeF fitted = QSizeF(picture.size()).scaled(area.size(), Qt::KeepAspectRatio);
                const QRectF target(at + QPointF(0, (area.height() - fitted.height()) / 2), fitted);
                // target is local to this branch, so it is copied into the lambda; a reference
                // would dangle when draw runs further down. The other captures outlive the call.
                draw = [&, target] { p.drawImage(target, picture); };
            } else {
                area = QRectF(at, copy.size());
                draw = [&] { p.drawPixmap(at, copy); };
            }
            if (banded)
                vopaPaintInBands(p, area, rows, draw);
            else
                draw();
            p.end();
            // pixel() counts in device pixels, so the centre is multiplied by the density. For the
            // pill at a density of 2, the logical centre (103.2, 20) becomes (206, 40).
            return std::pair{out, (area.center() * dpr).toPoint()};
        };
        const auto [one, middle] = paint(false);
        const QImage bands = paint(true).first;
        QCOMPARE(bands.size(), one.size());
        // The comparison is exact, with no tolerance: a gap between bands, an overlap or a shifted
        // edge would change at least one pixel. Two blank images would pass it too, hence the
        // check that follows. There the pill's faint black turns the background's red from 201 to
        // about 171.
        QVERIFY(bands == one);
        // Something was drawn.
        QVERIFY(one.pixel(middle) != qRgb(0xC9, 0xD8, 0xEA));
    }

    // Lays out one row of each main kind in a column and checks that the bubbles stay inside it.
    // The width of 190 lies below the point where scaling stops, so there the bubbles are wider in
    // proportion to the row.
    void renders() {
        for (int width : {420, 300, 190}) {
            QWidget column;
            column.setAttribute(Qt::WA_StyledBackground);
            column.setStyleSheet(QStringLiteral("background: #C9D8EA;"));
            auto* v = new QVBoxLayout(&column);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(0);
            QList<VopaChatBubbleInputs> rows;
            VopaChatBubbleInputs a = inputs(message(QStringLiteral("5330"), QStringLiteral("안녕하세요! 오늘 회의는 3시입니다.")));
            a.olderTime.reset();
            rows << a;
            VopaChatBubbleInputs b = inputs(message(QStringLiteral("5331"), QStringLiteral("같은 사람의 다음 메시지")));
            b.isSameUserMessage = true;
            b.timeText = QStringLiteral("pass");
            rows << b;
            ChatMessagePtr mine = message(QStringLiteral("5332"), QStringLiteral("네, 알겠습니다. Thanks!"), QStringLiteral("2300"));
            mine->unreads = {QStringLiteral("2301")};
            rows << inputs(mine, true);
            VopaChatBubbleInputs emoji = inputs(message(QStringLiteral("5333"), QStringLiteral("😀😀"), QStringLiteral("2300")), true);
            rows << emoji;
            VopaChatBubbleInputs reply = inputs(message(QStringLiteral("5334"), QStringLiteral("<b>x</b> 답장입니다")), false);
            reply.parent = message(QStringLiteral("5330"), QStringLiteral("안녕하세요! 오늘 회의는 3시입니다."));
            rows << reply;
            VopaChatBubbleInputs longText = inputs(message(QStringLiteral("5335"), repeatLines(30), QStringLiteral("2300")), true);
            rows << longText;
            ChatMessagePtr pic = message(QStringLiteral("5336"), QString());
            pic->attachedimages << image(QStringLiteral("https://files.example/f32-e.jpg"));
            rows << inputs(pic);
            ChatMessagePtr gif = message(QStringLiteral("5337"), QString(), QStringLiteral("2300"));
            gif->attachedimages << image(QStringLiteral("https://files.example/f32-broken.gif"), QStringLiteral("gif"));
            rows << inputs(gif, true);
            ChatMessagePtr failed = message(QStringLiteral("5338"), QStringLiteral("전송 실패한 메시지"), QStringLiteral("2300"));
            VopaChatBubbleInputs f = inputs(failed, true);
            f.isFailed = true;
            f.isLastRead = true;
            rows << f;
            VopaChatBubbleInputs searched = inputs(message(QStringLiteral("5339"), QStringLiteral("검색된 메시지")));
            searched.isSearchedItem = true;
            searched.olderTime = GetDateTimeFromString(QStringLiteral("2026-02-01 01:00:00"));
            rows << searched;
            QList<VopaChatBubble*> bubbles;
            // Each input is copied so that its width can be set for this pass. The bubbles are
            // children of the column and are deleted with it at the end of the pass.
            for (VopaChatBubbleInputs in : rows) {
                in.width = width;
                auto* bubble = new VopaChatBubble(in, &column, false);
                bubbles << bubble;
                v->addWidget(bubble);
            }
            column.resize(width, column.sizeHint().height());
            column.show();
            for (VopaChatBubble* bubble : bubbles)
                if (auto* p = bubble->findChild<VopaChatBubblePicture*>())
                    p->start();
            // The wait ends when no picture is still loading. The broken GIF ends as failed, which
            // is a settled state too, so it does not hold up the loop.
            vopa_test::waitUntil([&] {
                for (VopaChatBubble* bubble : bubbles)
                    if (auto* p = bubble->findChild<VopaChatBubblePicture*>())
                        if (p->state() == VopaChatBubblePicture::State::loading)
                            return false;
                return true;
            });
            QTest::qWait(20);
            // A loaded picture changes its row's height, so the column is sized again, with the
            // event loop run before and after to let the new layout take effect.
            column.resize(width, column.sizeHint().height());
            QTest::qWait(20);
            for (VopaChatBubble* bubble : bubbles) {
                // Nothing is clipped: the body stays inside the row.
                const VopaChatBubbleLayout& l = bubble->state().layout(bubble->width());
                QVERIFY2(l.box.right() <= width && l.box.left() >= 0, qPrintable(bubble->objectName()));
                // The layout height is fractional while widget heights are whole pixels, so a
                // difference of up to one pixel is accepted.
                QVERIFY(l.height <= bubble->height() + 1);
            }
            vopa_test::saveGrab(&column, QStringLiteral("bubbles_%1").arg(width));
        }
    }
};

VOPA_TEST_MAIN(TestVopaChatBubble)
#include "tst_vopa_chat_bubble.moc"
