/*
 * Reads command lines typed into the user's own room and carries out what they name. Reading and
 * doing are kept apart: the reader changes nothing and returns an effect with its confirmation
 * text, and a second function applies that effect to the shared providers. The known words stand
 * in small tables inside the reader, where the first matching row wins.
 */
#include "views/mobile_main/view_vopa_chat_interface_prompt.h"

#include "library_communication/vopa_communication_service_infomation.h"
#include "library_statusManager/provider/boxProvider.h"
#include "library_statusManager/provider/vopa_interface_provider.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_utilities.h"

#include <QStringList>

#include <initializer_list>

namespace {

// Compares whole words exactly, so the caller lowers the case first. The candidates are decoded as
// UTF-8 because some of them are Korean.
bool oneOf(const QString& word, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (word == QString::fromUtf8(w))
            return true;
    return false;
}

// An initializer_list does not own its elements, so a row is good only during the call of pick()
// that it is written for and must not be stored.
struct Row {
    std::initializer_list<const char*> arguments;
    VopaPromptEffect effect;
    const char* confirmation;
};

// When no row matches, the result is still a command line, with effect none and an empty
// confirmation.
VopaPromptCommand pick(const QString& argument, std::initializer_list<Row> rows) {
    VopaPromptCommand c;
    c.isCommandLine = true;
    for (const Row& r : rows)
        if (oneOf(argument, r.arguments)) {
            c.effect = r.effect;
            c.confirmation = QString::fromUtf8(r.confirmation);
            break;
        }
    return c;
}

} // namespace

// The prefix has 8 characters and is matched in any case; an input of exactly 8 is no command.
// "@Prompt: debug on" leaves " debug on", which splits into an empty word, "debug" and "on"; with
// the empty one removed, the command is "debug" and the argument "on".
VopaPromptCommand vopaReadPromptCommand(const QString& privateKind, const QString& input) {
    VopaPromptCommand none;
    const qsizetype prefixLength = kVopaPromptPrefix.size();
    if (privateKind != QLatin1String("1") || input.trimmed().isEmpty() || input.size() <= prefixLength ||
        input.left(prefixLength).toLower() != kVopaPromptPrefix)
        return none;
    none.isCommandLine = true;
    QStringList words = input.mid(prefixLength).split(QLatin1Char(' '));
    // Only the first empty word goes: the one a blank after the colon leaves.
    const qsizetype empty = words.indexOf(QString());
    if (empty >= 0)
        words.removeAt(empty);
    // A command without an argument still ends prompt mode, as isCommandLine is already set.
    if (words.size() < 2)
        return none;
    // First and last word count and those between are ignored: "ad please off" reads as "ad" with
    // "off".
    const QString command = words.first().toLower();
    const QString argument = words.last().toLower();

    using E = VopaPromptEffect;
    if (oneOf(command, {"advertisement", "ad", "ads", "commercial", "광고"}))
        return pick(argument, {{{"on", "true", "켜기"}, E::commercialOn, "테스트 광고 on!"},
                               {{"off", "false", "끄기"}, E::commercialOff, "테스트 광고 off!"}});
    if (oneOf(command, {"clear", "remove", "delete", "restore"}))
        return pick(argument, {{{"cache", "caches", "cachedata", "appcache", "cachedfiles"}, E::clearCache,
                                "캐시 삭제 완료!"}});
    if (oneOf(command, {"summary", "report"}))
        return pick(argument,
                    {{{"chat"}, E::none, "채팅 대화 정보 요약하기."},
                     {{"total", "wholedata", "all"}, E::none, "모든 채팅 정보 요약하기."},
                     {{"wholefiles", "files", "allfiles"}, E::none, "모든 첨부파일 정보 요약하기."},
                     {{"image", "pic", "images"}, E::none, "채팅 이미지 정보 요약하기."},
                     {{"documents", "문서", "doc"}, E::none, "채팅 문서 정보 요약하기."},
                     {{"video", "movie", "videos", "movies"}, E::none, "채팅 동영상 정보 요약하기."},
                     {{"sound", "sounds"}, E::none, "채팅 음원 파일 정보 요약하기."},
                     {{"executable", "execute", "executes", "executefiles"}, E::none, "채팅 실행파일 정보 요약하기."},
                     {{"archive", "zip", "archives"}, E::none, "채팅 아카이브 파일 정보 요약하기."},
                     {{"links", "link", "url"}, E::none, "공유된 링크 요약하기."}});
    if (oneOf(command, {"debug", "디버그"}))
        return pick(argument, {{{"on", "true", "켜기"}, E::debugOn, "디버그 모드 on!"},
                               {{"off", "false", "끄기"}, E::debugOff, "디버그 모드 off!"}});
    if (command == QLatin1String("game"))
        return pick(argument, {{{"on", "true"}, E::gameOn, "디버그 모드 on!"},
                               {{"off", "false"}, E::gameOff, "디버그 모드 off!"}});
    return none;
}

// The on and off effects of a pair share one case, and the comparison supplies the bool, so each
// pair needs a single call.
void vopaApplyPromptEffect(VopaPromptEffect effect) {
    VOPA_INTERFACE_PROVIDER& central = VOPA_INTERFACE_INSTANCE;
    switch (effect) {
    case VopaPromptEffect::none:
        break;
    case VopaPromptEffect::commercialOn:
    case VopaPromptEffect::commercialOff:
        central.setIsOnCommercial(effect == VopaPromptEffect::commercialOn);
        break;
    case VopaPromptEffect::clearCache:
        // Detached: the function returns before the cache has been cleared.
        vopaSignalDetach(clearAppCacheAll(), "clearAppCacheAll()", zorvDebugCIF);
        break;
    case VopaPromptEffect::debugOn:
    case VopaPromptEffect::debugOff:
        // The box provider and the global flag each hold the debug mode and are switched together
        // to stay equal.
        BOX_INTERFACE_INSTANCE.setBoxDebugMode(effect == VopaPromptEffect::debugOn);
        DEBUGFLAG = effect == VopaPromptEffect::debugOn;
        break;
    case VopaPromptEffect::gameOn:
    case VopaPromptEffect::gameOff:
        central.setIsGame(effect == VopaPromptEffect::gameOn);
        break;
    }
}
