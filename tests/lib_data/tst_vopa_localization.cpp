/*
 * Pins the label table for Korean, Japanese, English and Vietnamese, and the lookup that picks a
 * language from a cached window locale. A list of keys kept by hand is compared with the key set
 * of each language, and sample rows check the texts themselves. Most checks go through labelIn(),
 * which sets the cached locale and then looks the key up. That cache and the root locale source
 * outlive a test, so cleanup() clears both. The last test covers which call fills the cache and
 * how long its value lasts.
 */
#include "support/vopa_test.h"

#include "lib_data/vopa_localization.h"

#include <QSet>

namespace {
// Every key of the table; Korean holds all of them, the other languages all but invite_code.
const QStringList kAllKeys = {
        "signin_lost_damaged_data", "vopa_copy", "vopa_copy_welcome", "add_vopa_and_invite_code", "hello", "vopa", "public_chatlist",
        "personal_chatlist", "friend", "school_life", "announcement_head", "shopping", "control",
        "account_information", "account_information_desc", "terms_service", "terms_service_desc",
        "privacy_policy", "privacy_policy_desc", "opensource_license", "opensource_license_desc",
        "email_unregistered", "password_registered", "password_unregistered", "login", "logout", "use_now",
        "base_information", "user_information", "user_information_desc", "group_information",
        "group_information_desc", "account_registration", "sign_up", "account_register_info",
        "continue_with_social", "login_with_kakao", "login_with_google", "login_with_apple",
        "login_with_naver", "account_registration_prompt", "account_register_view_title",
        "account_register_view_title_edit", "email", "email_input", "new_email_input",
        "new_email_input_hint", "send_code", "enter_authentication_code", "password_change",
        "enter_reset_code", "enter_reset_code_hint", "enter_registered_email", "invalid_email_message",
        "checked_reset_code", "sent_reset_code", "password_input", "enter_new_pw", "enter_new_pw_check",
        "wrong_pw_plz_check", "reset_pw_failed", "complete_reset_pw", "help_privacy_tips",
        "help_privacy_tips_desc", "rules", "rules_desc", "linked_user", "no_linked_guardian",
        "linked_user_information", "registered_account_user", "no_registered_user", "have_invite_code",
        "enter_invite_code_prompt", "enter_invite_code", "enter_invite_code_hint", "invite", "invite_code",
        "already_registered_user", "share_invitation_code", "video", "document", "downloading", "uploading",
        "chatroom_document_list", "chatroom_video_list", "teacher", "student", "guardian", "parent",
        "count_unit", "people_count_unit", "external_app_share", "chatroom", "share",
        "chatroom_initial_message", "detailed_info", "select_input_view", "ok", "complete", "yes", "no",
        "cancel", "all", "release", "send", "notification", "confirm_label", "apply_label", "save_label",
        "my_room", "chat", "voice_call", "video_call", "new_message", "create_chatroom_normal",
        "create_chatroom", "create_public_chatroom", "polite_words", "chatroom_settings", "default_settings",
        "decorate_room", "leave", "edit", "open", "edit_chatroom_image_title", "image",
        "chatroom_image_list", "chatroom_background_color", "my_room_settings", "do_not_open_again", "fold",
        "today", "am", "pm", "yesterday", "load", "input_add", "preview", "save", "respond", "view_response",
        "view_status", "download", "sketch", "feedback", "view_sketch", "hide", "my_sketch", "block",
        "unblock", "close", "close_prompt", "create_box_message", "account_deletion", "register_label",
        "change_label", "caution_wait_label", "announcement_general_label", "announcement_home_label",
        "announcement_schedule_label", "timetable_label", "meal_schedule_label", "this_week", "next_week",
        "last_week", "timetable_help", "no_meal_info_message", "waiting_message", "no_info_message",
        "search_input_hint", "untitled_doc", "which_door_to_open", "chat_partner", "favorites",
        "not_registered_account", "no_registered_children_or_linked_users", "no_linked_users", "box_message",
        "box_doc", "box_form", "box_message_tab", "box_doc_tab", "box_form_tab", "box_sent", "box_rcv",
        "box_my", "box_ours", "box_my_form", "box_our_form", "author", "creator", "submission_date",
        "creation_date", "modification_date", "description", "document_info", "response_info", "title",
        "title_input", "no_content", "content_input", "response_list", "data_sheet", "read", "unread",
        "all_read", "writing", "response_complete", "response_complete_line", "approval_complete",
        "approval_complete_line", "approval_done", "approval_done_line", "approval_in_progress",
        "approval_request", "approval_request_line", "rejected", "rejected_message", "approved_message",
        "approval_pending", "approval_pending_line", "approval_in_queue", "response", "not_received",
        "receive_and_response_status_label", "document_reviewed", "document_reviewed_complete_line",
        "file paste", "image paste", "paste", "copy", "search_chatmessage_hint", "search_chatroom_hint",
        "search_user_hint", "unknown_user"
};
} // namespace

class TestVopaLocalization : public QObject {
    Q_OBJECT

    static QString labelIn(const char* locale, const QString& key) {
        // QLocale accepts a bare language such as "ko" as well as "ko_KR". The locale stays cached
        // after the call, so a following currentLangCode() reports the language used last here.
        setCachedWindowLocale(QLocale(QString::fromLatin1(locale)));
        return getLocalizedLabel(key);
    }

private slots:
    // Both must go: with the cache empty but a source left installed, the next lookup would fill
    // the cache again from that source.
    void cleanup() {
        setCachedWindowLocale(std::nullopt);
        setVopaRootLocaleSource(nullptr);
    }

    void keySetsOfTheFourLanguages() {
        const VopaLabelTable& t = localizedLabels();
        // Compared as a list, so the order of the languages is pinned as well.
        QCOMPARE(t.languages, (QStringList{"ko", "ja", "en", "vi"}));
        QCOMPARE(t.labels.size(), 4);
        // The list and the set made from it must have the same size, which proves that no key is
        // listed twice; a set alone would hide a repetition. Adding a key means changing the list
        // and both numbers.
        QCOMPARE(kAllKeys.size(), 235);
        const QSet<QString> all(kAllKeys.begin(), kAllKeys.end());
        QCOMPARE(all.size(), 235);
        // invite_code exists in Korean only, which leaves 234 keys for each of the other
        // languages. A key added to one language and forgotten in another fails the comparisons
        // below.
        QSet<QString> others = all;
        others.remove("invite_code");
        // value() gives an empty map for a language the table lacks, so such a gap shows up as a
        // failed comparison of key sets.
        const auto keysOf = [&](const char* lang) {
            const auto map = t.labels.value(QString::fromLatin1(lang));
            return QSet<QString>(map.keyBegin(), map.keyEnd());
        };
        QCOMPARE(keysOf("ko"), all);
        QCOMPARE(keysOf("ja"), others);
        QCOMPARE(keysOf("en"), others);
        QCOMPARE(keysOf("vi"), others);
        for (const QString& lang : t.languages)
            for (auto it = t.labels.value(lang).cbegin(); it != t.labels.value(lang).cend(); ++it)
                QVERIFY2(!it.value().isEmpty(), qPrintable(lang + ":" + it.key()));
    }

    void tellingRows_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("ko");
        QTest::addColumn<QString>("ja");
        QTest::addColumn<QString>("en");
        QTest::addColumn<QString>("vi");
        // QString() makes a null string, which marks a language without this key. tellingRows()
        // then expects the key itself as the label.
        QTest::newRow("invite_code") << QString("invite_code") << QString::fromUtf8("초대코드") << QString() << QString() << QString();
        // The unit for people and the unit for things are separate keys, since all four languages
        // use different words for them.
        QTest::newRow("people_count_unit") << QString("people_count_unit") << QString::fromUtf8("명") << QString::fromUtf8("人") << QString::fromUtf8("People") << QString::fromUtf8("Người");
        QTest::newRow("count_unit") << QString("count_unit") << QString::fromUtf8("개") << QString::fromUtf8("個") << QString::fromUtf8("Items") << QString::fromUtf8("Mục");
        // SA and CH are the usual Vietnamese marks for morning and afternoon, not shortened or
        // damaged text.
        QTest::newRow("am") << QString("am") << QString::fromUtf8("오전") << QString::fromUtf8("午前") << QString::fromUtf8("AM") << QString::fromUtf8("SA");
        QTest::newRow("pm") << QString("pm") << QString::fromUtf8("오후") << QString::fromUtf8("午後") << QString::fromUtf8("PM") << QString::fromUtf8("CH");
        QTest::newRow("today") << QString("today") << QString::fromUtf8("오늘") << QString::fromUtf8("今日") << QString::fromUtf8("Today") << QString::fromUtf8("Hôm nay");
        QTest::newRow("yesterday") << QString("yesterday") << QString::fromUtf8("어제") << QString::fromUtf8("昨日") << QString::fromUtf8("Yesterday") << QString::fromUtf8("Hôm qua");
        QTest::newRow("ok") << QString("ok") << QString::fromUtf8("확인") << QString::fromUtf8("確認") << QString::fromUtf8("OK") << QString::fromUtf8("OK");
        QTest::newRow("cancel") << QString("cancel") << QString::fromUtf8("취소") << QString::fromUtf8("取消") << QString::fromUtf8("Cancel") << QString::fromUtf8("Hủy bỏ");
        QTest::newRow("vopa") << QString("vopa") << QString::fromUtf8("보파") << QString::fromUtf8("ヴォパ") << QString::fromUtf8("Vopa") << QString::fromUtf8("Vopa");
        // Korean and Japanese quote the name from the row above, while English and Vietnamese
        // speak of a group. The four texts are not translations of one another, so none can serve
        // to correct another.
        QTest::newRow("add_vopa_and_invite_code") << QString("add_vopa_and_invite_code") << QString::fromUtf8("'보파' 추가 및 초대 코드") << QString::fromUtf8("「ヴォパ」追加および招待コード") << QString::fromUtf8("Add Group / InviteCode") << QString::fromUtf8("Thêm nhóm / Mã mời");
        // English and Vietnamese use the same text here as for hello, but Korean and Japanese do
        // not. The two keys therefore cannot be merged.
        QTest::newRow("vopa_copy_welcome") << QString("vopa_copy_welcome") << QString::fromUtf8("환영합니다.") << QString::fromUtf8("ようこそ。") << QString::fromUtf8("Hello!") << QString::fromUtf8("Xin chào!");
        QTest::newRow("hello") << QString("hello") << QString::fromUtf8("안녕하세요!") << QString::fromUtf8("こんにちは！") << QString::fromUtf8("Hello!") << QString::fromUtf8("Xin chào!");
        // The Korean texts for voice and video calls contain the word 보파 from the vopa row; the
        // other languages use the ordinary terms.
        QTest::newRow("voice_call") << QString("voice_call") << QString::fromUtf8("말보파") << QString::fromUtf8("音声通話") << QString::fromUtf8("Voice Call") << QString::fromUtf8("Cuộc gọi thoại");
        QTest::newRow("video_call") << QString("video_call") << QString::fromUtf8("얼굴보파") << QString::fromUtf8("ビデオ通話") << QString::fromUtf8("Video Call") << QString::fromUtf8("Cuộc gọi video");
        // Shares its Korean text with create_chatroom, while the other three languages name the
        // action here and ask a question there. Looking at Korean alone, the two keys would seem
        // interchangeable.
        QTest::newRow("create_chatroom_normal") << QString("create_chatroom_normal") << QString::fromUtf8("누구와 대화할까요?") << QString::fromUtf8("チャットルームを作成") << QString::fromUtf8("Create Chatroom") << QString::fromUtf8("Tạo phòng trò chuyện");
        QTest::newRow("create_chatroom") << QString("create_chatroom") << QString::fromUtf8("누구와 대화할까요?") << QString::fromUtf8("誰と話しますか？") << QString::fromUtf8("Who would you like to chat with?") << QString::fromUtf8("Bạn muốn trò chuyện với ai?");
        // The same as sign_up in Korean and Vietnamese, but different in Japanese and English.
        QTest::newRow("account_registration") << QString("account_registration") << QString::fromUtf8("계정 등록") << QString::fromUtf8("アカウント登録") << QString::fromUtf8("Registration") << QString::fromUtf8("Đăng ký");
        QTest::newRow("sign_up") << QString("sign_up") << QString::fromUtf8("계정 등록") << QString::fromUtf8("新規登録") << QString::fromUtf8("Sign Up") << QString::fromUtf8("Đăng ký");
        QTest::newRow("opensource_license_desc") << QString("opensource_license_desc") << QString::fromUtf8("Open Souce License.") << QString::fromUtf8("オープンソースライセンスを閲覧する。") << QString::fromUtf8("View the open source license.") << QString::fromUtf8("Xem giấy phép mã nguồn mở.");
        // The Korean text also mentions registering and removing administrators; the others speak
        // only of editing the group information.
        QTest::newRow("group_information_desc") << QString("group_information_desc") << QString::fromUtf8("그룹 정보 설정 / 관리자 등록/해제") << QString::fromUtf8("グループ情報を編集") << QString::fromUtf8("Edit group information") << QString::fromUtf8("Chỉnh sửa thông tin nhóm");
        QTest::newRow("all_read") << QString("all_read") << QString::fromUtf8("모두 읽음") << QString::fromUtf8("完了") << QString::fromUtf8("All Read") << QString::fromUtf8("Đã đọc tất cả");
        // The \n is a real line break inside the label. twoLineStatusesFollowTheirLabels() ties
        // such texts to their one-line forms.
        QTest::newRow("response_complete_line") << QString("response_complete_line") << QString::fromUtf8("응답\n완료") << QString::fromUtf8("応答\n完了") << QString::fromUtf8("Response\nComplete") << QString::fromUtf8("Phản hồi\nHoàn tất");
        QTest::newRow("enter_invite_code_hint") << QString("enter_invite_code_hint") << QString::fromUtf8("코드 8자리") << QString::fromUtf8("8桁のコード") << QString::fromUtf8("8-character code") << QString::fromUtf8("Mã 8 ký tự");
        // The Japanese text has a wave dash and full-width brackets where the others have ASCII
        // characters. The comparison is exact, so retyping them in the other form fails.
        QTest::newRow("rules_desc") << QString("rules_desc") << QString::fromUtf8("길이 8~32자 (영문+숫자+특수문자)포함") << QString::fromUtf8("長さ8〜32文字（英字+数字+特殊文字）を含む") << QString::fromUtf8("8~32 characters (must include letters, numbers, and special characters)") << QString::fromUtf8("8~32 ký tự (phải bao gồm chữ cái, số và ký tự đặc biệt)");
        QTest::newRow("polite_words") << QString("polite_words") << QString::fromUtf8("바른 말, 고운 말") << QString::fromUtf8("清らかな言葉、優しい心") << QString::fromUtf8("Pure Words, Kind Heart") << QString::fromUtf8("Lời trong, lòng ấm");
        // This key contains a blank, not an underscore. unknownKeysComeBackUnchanged() shows that
        // "file_paste" finds nothing.
        QTest::newRow("file paste") << QString("file paste") << QString::fromUtf8("파일 붙여넣기") << QString::fromUtf8("ファイルを貼り付け") << QString::fromUtf8("Paste File") << QString::fromUtf8("Dán tệp");
        QTest::newRow("image paste") << QString("image paste") << QString::fromUtf8("사진 붙여넣기") << QString::fromUtf8("画像を貼り付け") << QString::fromUtf8("Paste Image") << QString::fromUtf8("Dán hình ảnh");
    }
    void tellingRows() {
        QFETCH(QString, key);
        QFETCH(QString, ko);
        QFETCH(QString, ja);
        QFETCH(QString, en);
        QFETCH(QString, vi);
        // A language without the key gives the key back.
        QCOMPARE(labelIn("ko_KR", key), ko.isNull() ? key : ko);
        // isNull() is asked rather than isEmpty(), so only a QString() cell means a missing key.
        // For invite_code the expected Japanese label is thus "invite_code" itself.
        QCOMPARE(labelIn("ja_JP", key), ja.isNull() ? key : ja);
        QCOMPARE(labelIn("en_US", key), en.isNull() ? key : en);
        QCOMPARE(labelIn("vi_VN", key), vi.isNull() ? key : vi);
    }

    // Texts the screens show by key, beyond the rows above; a few languages are fixed by those screens too.
    void textsTheScreensShow_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        // The row name joins locale and key, because some keys, such as waiting_message, appear
        // under more than one language. Locale and key are plain ASCII, while the text has to be
        // read as UTF-8.
        const auto row = [](const char* locale, const char* key, const char* text) {
            QTest::addRow("%s %s", locale, key) << QString::fromLatin1(locale) << QString::fromLatin1(key)
                                                << QString::fromUtf8(text);
        };
        row("ko", "box_message_tab", "박스 메시지");
        row("ko", "box_doc_tab", "박스 문서");
        row("ko", "box_form_tab", "박스 서식");
        row("ko", "box_my", "나만의 박스");
        row("ko", "box_my_form", "나만의 서식");
        row("ko", "box_our_form", "공유 서식");
        row("ko", "personal_chatlist", "나만의 방");
        row("ko", "search_input_hint", "검색어 입력");
        // confirm_label reads 적용 in Korean, unlike the key ok, whose text is 확인. The key's name is
        // no guide to its text.
        row("ko", "confirm_label", "적용");
        row("ko", "close_prompt", "닫기를 누르셨습니다. 바로 나갈까요?");
        row("ko", "creation_date", "생성일");
        // The upload tests expect this same text on the transfer overlay, so changing the label
        // means changing them as well.
        row("ko", "uploading", "업로드 중");
        row("ko", "timetable_help", "잘 안보이세요? '더블터치'와 '펼쳐보기'로 확대할 수 있어요.");
        row("ko", "waiting_message", "잠시만 기다려주세요.");
        row("en", "waiting_message", "Please wait a moment.");
        row("ko", "school_life", "오늘의 학교");
        row("en", "school_life", "Today at School");
        row("en", "meal_schedule_label", "Meal Table");
        row("ja", "public_chatlist", "みんなの部屋");
        row("en", "public_chatlist", "Public");
        row("vi", "public_chatlist", "Công khai");
    }
    void textsTheScreensShow() {
        QFETCH(QString, locale);
        QFETCH(QString, key);
        QFETCH(QString, text);
        // The pointer from qPrintable() lives until the end of the full expression. That is
        // enough, because labelIn() turns it into a QString before returning.
        QCOMPARE(labelIn(qPrintable(locale), key), text);
    }

    void twoLineStatusesFollowTheirLabels_data() {
        QTest::addColumn<QString>("status");
        // These statuses have a twin under the same key with "_line" added. The list is kept by
        // hand, so a new pair is checked only once it is entered here.
        for (const char* s : {"response_complete", "approval_complete", "approval_done", "approval_request",
                              "approval_pending"})
            QTest::newRow(s) << QString::fromLatin1(s);
    }
    // In Korean the twin must be the one-line label with its blanks turned into line breaks: 응답 완료
    // gives 응답, a break, then 완료. Changing one of the two texts alone fails. In each of the four
    // languages the twin must contain a break, but outside Korean its wording is not compared with
    // the one-line label.
    void twoLineStatusesFollowTheirLabels() {
        QFETCH(QString, status);
        const QString single = labelIn("ko", status);
        // QString::replace() changes the string it is called on, so it works on a copy of the
        // constant label.
        QCOMPARE(labelIn("ko", status + "_line"), QString(single).replace(' ', '\n'));
        for (const char* l : {"ko", "ja", "en", "vi"})
            QVERIFY(labelIn(l, status + "_line").contains('\n'));
    }

    void otherLanguagesUseEnglishAsAWhole_data() {
        QTest::addColumn<QString>("locale");
        QTest::newRow("zh") << "zh_CN";
        QTest::newRow("fr") << "fr_FR";
        // QLocale("C") has C as its language, not English, so this row reaches the fallback as the
        // Chinese and French ones do.
        QTest::newRow("C") << "C";
    }
    // An unsupported language is replaced by English as a whole, not key by key. For invite_code,
    // which English lacks, the key comes back although Korean has a text; a search through the
    // remaining languages would fail here.
    void otherLanguagesUseEnglishAsAWhole() {
        QFETCH(QString, locale);
        const auto en = localizedLabels().labels.value("en");
        for (const QString& key : kAllKeys) {
            // Set again for each key, so a lookup cannot depend on what the one before it left in
            // the cache.
            setCachedWindowLocale(QLocale(locale));
            QCOMPARE(getLocalizedLabel(key), en.value(key, key));
        }
    }

    void unknownKeysComeBackUnchanged_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << "";
        // A near miss is not corrected: "cancle" comes back as it is and does not become the text
        // of cancel.
        QTest::newRow("misspelt") << "cancle";
        // A finished sentence passed in place of a key is returned as it is, so text that is
        // already readable can go through the lookup unharmed.
        QTest::newRow("korean sentence") << "네트워크 연결 오류!";
        // The table holds these two keys with a blank, and the lookup does not treat an underscore
        // as one.
        QTest::newRow("underscore for blank") << "file_paste";
        QTest::newRow("image_paste") << "image_paste";
    }
    void unknownKeysComeBackUnchanged() {
        QFETCH(QString, key);
        // Covers the four languages of the table, and with zh_TW the way through the English
        // fallback, which also has to end in the key itself.
        for (const char* l : {"ko_KR", "ja_JP", "en_GB", "vi_VN", "zh_TW"})
            QCOMPARE(labelIn(l, key), key);
    }

    void languageIgnoresTheCountry() {
        QCOMPARE(labelIn("ko", "ok"), QString("확인"));
        QCOMPARE(labelIn("ko_KR", "ok"), QString("확인"));
        // Korean with the United States as country still gives Korean; a choice made by country
        // would turn to English here.
        QCOMPARE(labelIn("ko_US", "ok"), QString("확인"));
        // Reads the locale that the last labelIn() call left in the cache, which is ko_US.
        QCOMPARE(currentLangCode(), QString("ko"));
        // "iw" is the older code for Hebrew, and QLocale knows the language as "he". The code
        // returned is thus Qt's own and not the text the locale was made from.
        setCachedWindowLocale(QLocale("iw_IL"));
        QCOMPARE(currentLangCode(), QString("he"));
    }

    void currentLangCodeNeverFillsTheCache() {
        // Nothing is cached yet and no source is installed, since cleanup() ran after the test
        // before. The answer in that state is "en".
        QCOMPARE(currentLangCode(), QString("en"));
        setVopaRootLocaleSource([] { return std::optional<QLocale>(QLocale("ja_JP")); });
        // The source now offers Japanese, but currentLangCode() does not consult it and leaves the
        // cache empty. Until a first label is looked up, it can therefore report "en" on a
        // Japanese screen.
        QCOMPARE(currentLangCode(), QString("en"));
        QVERIFY(!cachedWindowLocale());
        // The lookup fills the cache from the root screen once, and keeps it.
        QCOMPARE(getLocalizedLabel("today"), QString("今日"));
        QCOMPARE(currentLangCode(), QString("ja"));
        // The new source goes unheard because the cache already holds Japanese. A change of
        // language shows only once the cache is set anew or emptied with
        // setCachedWindowLocale(std::nullopt).
        setVopaRootLocaleSource([] { return std::optional<QLocale>(QLocale("vi_VN")); });
        QCOMPARE(getLocalizedLabel("today"), QString("今日"));
    }
};

VOPA_TEST_MAIN(TestVopaLocalization)
#include "tst_vopa_localization.moc"
