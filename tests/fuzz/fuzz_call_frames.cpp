// Feeds arbitrary bytes to the call signalling frame reader and to the client's frame dispatch
// (without a socket or media), and to the TURN reply reader. Bad frames are dropped; nothing may
// crash, hang, throw or trip a sanitizer.
#include "lib_talk/src/call_sample/signaling.h"
#include "lib_talk/src/call_sample/signaling_frame.h"
#include "lib_talk/src/utils/turn.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static int argc = 1;
    static char name[] = "fuzz_call_frames";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    QString error;
    if (std::optional<SignalingFrame> frame = readSignalingFrame(text, &error)) {
        const QString problem = checkSignalingFrame(*frame);
        (void)problem;
    }
    (void)parseTurnReply(bytes);

    User user;
    user.userCode = QStringLiteral("2410");
    Signaling client(user, QStringLiteral("facetalk"), QStringLiteral("u"), QSizeF(400, 300), nullptr, nullptr);
    client.offerCheck = [](const QString&, const QString&, const QString&) { return false; };
    client.handleText(text);
    // Candidates after a first frame reach the placeholder sessions it may have made.
    client.handleText(text);
    QCoreApplication::processEvents();
    return 0;
}
