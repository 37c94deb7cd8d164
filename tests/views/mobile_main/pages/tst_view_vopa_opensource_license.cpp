/*
 * Follows licence entries from the registry text to the tiles on the page. A parser turns text
 * into entries of packages and paragraphs; the state drops packages by name and by licence text,
 * joins the paragraphs and keeps one text for each package. The page gets its entries from a
 * reader function, which lets the tests hand it a sample, an entry that does not qualify or a
 * failed read. The read happens after the page is shown, so the tests wait for the loading flag to
 * fall before they look for tiles.
 */
#include "support/vopa_test.h"

#include "library_widgets/lib_vopa_navigation_bar.h"
#include "library_widgets/lib_vopa_navigator.h"
#include "views/mobile_main/pages/view_vopa_opensource_license.h"

#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Holds the exact words "MIT License", so the packages that use it pass the text test and can be
// dropped only because of their names.
const QString kMit = u"MIT License\n\nPermission is hereby granted, free of charge, ..."_s;

// Of these entries only path_provider_windows and qcoro survive. The Android, web and logger names
// fall to the platform filter, with "my_Logger_tools" covering a capital letter. The next three
// have texts that name no accepted licence in the expected spelling. The second qcoro entry comes
// last on purpose, so that its text has an earlier one to replace.
std::optional<QList<LicenceEntry>> sampleRegistry() {
    return QList<LicenceEntry>{
        {{u"path_provider_windows"_s, u"path_provider_android"_s}, {u"BSD 3-Clause \"New\" or \"Revised\" License"_s}},
        {{u"qcoro"_s}, {u"Licenses: MIT License"_s, u"Copyright:\n   2021 Somebody"_s}},
        {{u"web_socket_channel"_s, u"logger"_s, u"my_Logger_tools"_s}, {kMit}},
        {{u"permissive"_s}, {u"Permission is hereby granted, free of charge, to any person"_s}},
        {{u"smallcaps"_s}, {u"mit license"_s}},
        {{u"sqlite"_s}, {u"The author disclaims copyright to this source code."_s}},
        {{u"qcoro"_s}, {u"Apache License 2.0\n\nsecond text"_s}},
    };
}

// Holds one entry that does not qualify, so the read succeeds and the shown list is empty. The
// reader below returns nullopt instead, which stands for a failed read.
std::optional<QList<LicenceEntry>> emptyRegistry() { return QList<LicenceEntry>{{{u"zlib"_s}, {u"zlib License"_s}}}; }
std::optional<QList<LicenceEntry>> brokenRegistry() { return std::nullopt; }

} // namespace

class TestOpenSourceLicense : public QObject {
    Q_OBJECT
private slots:
    // The filter looks for parts of a name and not for whole words: "studios" is dropped because
    // it contains "ios". Windows names stay in.
    void platformFilter_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("relevant");
        QTest::newRow("windows variant") << u"path_provider_windows"_s << true;
        QTest::newRow("android") << u"path_provider_android"_s << false;
        QTest::newRow("web anywhere") << u"qt6-websockets"_s << false;
        QTest::newRow("logger") << u"simple_logger"_s << false;
        QTest::newRow("linux") << u"libqt6linuxaccessibility"_s << false;
        QTest::newRow("ios inside a word") << u"studios"_s << false;
        QTest::newRow("ohos") << u"ohos_bridge"_s << false;
        QTest::newRow("plain") << u"libqt6core6"_s << true;
    }
    void platformFilter() {
        QFETCH(QString, name);
        QFETCH(bool, relevant);
        QCOMPARE(OpenSourceUsageState::isRelevantToPlatform(name), relevant);
    }

    // The text must contain a licence name exactly as spelled, with the same capitals and, for
    // BSD, with the quotes. The wording of the MIT permission alone does not count.
    void licenceNameTest_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("mit anywhere") << u"Licensed under the MIT License."_s << true;
        QTest::newRow("mit words only") << u"Permission is hereby granted, free of charge"_s << false;
        QTest::newRow("small letters") << u"the mit license"_s << false;
        QTest::newRow("bsd quotes") << u"BSD 2-Clause \"Simplified\" License"_s << true;
        QTest::newRow("bsd without quotes") << u"BSD 2-Clause Simplified License"_s << false;
        QTest::newRow("cc") << u"Creative Commons Attribution 4.0 International (CC BY 4.0)"_s << true;
    }
    void licenceNameTest() {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QCOMPARE(OpenSourceUsageState::shouldDisplayLicense(text), shown);
    }

    // A new state counts as loading until the entries are given to it. The repeated qcoro keeps
    // its single place in the list but shows the later, Apache text.
    void loadKeepsOrderAndTakesTheLastText() {
        OpenSourceUsageState state;
        QVERIFY(state.loading());
        state.loadLicenses(*sampleRegistry());
        QVERIFY(!state.loading());
        QStringList names;
        for (const auto& l : state.licences())
            names << l.first;
        QCOMPARE(names, (QStringList{u"path_provider_windows"_s, u"qcoro"_s}));
        QCOMPARE(state.licences().at(1).second, u"Apache License 2.0\n\nsecond text"_s);
    }

    // Paragraphs are joined by a blank line, and the leading spaces of a line inside a paragraph
    // are removed: "   2021 Somebody" becomes "2021 Somebody".
    void paragraphsJoinWithoutIndentation() {
        OpenSourceUsageState state;
        state.loadLicenses({{{u"qcoro"_s}, {u"Licenses: MIT License"_s, u"Copyright:\n   2021 Somebody"_s}}});
        QCOMPARE(state.licences().at(0).second, u"Licenses: MIT License\n\nCopyright:\n2021 Somebody"_s);
    }

    // An entry line lists its packages, split at the bar, and each para line opens a new
    // paragraph. Blank lines inside a paragraph stay, while the line break at its end goes. A
    // space before "@@" marks the line as text, and the parser removes that space. Text before the
    // first entry makes the whole parse fail.
    void registryText() {
        const auto entries = parseLicenceRegistry(u"@@entry a|b\n@@para\nLicenses: MIT License\n@@para\nline 1\n\nline 2\n"
                                                  "@@entry c\n@@para\n @@kept\n"_s);
        QVERIFY(entries);
        QCOMPARE(entries->size(), 2);
        QCOMPARE(entries->at(0).packages, (QStringList{u"a"_s, u"b"_s}));
        QCOMPARE(entries->at(0).paragraphs, (QStringList{u"Licenses: MIT License"_s, u"line 1\n\nline 2"_s}));
        QCOMPARE(entries->at(1).paragraphs, QStringList{u"@@kept"_s});
        QVERIFY(!parseLicenceRegistry(u"stray text\n"_s));
    }

    // Uses the registry that comes with the build, so the result depends on the packages listed
    // there. On a failure the message prints the names that were found.
    void builtRegistryListsTheLinkedLibraries() {
        const auto entries = readBuiltLicenceRegistry();
        QVERIFY(entries);
        QStringList all;
        for (const LicenceEntry& e : *entries)
            all += e.packages;
        QVERIFY2(all.contains(u"libqt6core6"_s), qPrintable(all.join(u", "_s)));
        QVERIFY(all.contains(u"nlohmann-json3-dev"_s));
        OpenSourceUsageState state;
        state.loadLicenses(*entries);
        QStringList shown;
        for (const auto& l : state.licences())
            shown << l.first;
        QVERIFY(shown.contains(u"libqt6core6"_s));
        // The web-socket packages fall to the platform filter.
        for (const QString& name : shown)
            QVERIFY2(!name.contains(u"web"_s), qPrintable(name));
    }

    void pageShowsTilesAndOpensThem() {
        OpenSourceUsagePage page(nullptr, &sampleRegistry);
        page.resize(420, 640);
        page.show();
        // Shown at once, because the read has not yet run when show returns.
        QVERIFY(page.findChild<QProgressBar*>(u"licenceLoading"_s)->isVisible());
        QVERIFY(vopa_test::waitUntil([&] { return !page.state().loading(); }));
        // Gives the event loop a moment after the loading flag falls, before the tiles are looked
        // up.
        QTest::qWait(20);
        const auto titles = page.findChildren<QToolButton*>(u"licenceTileTitle"_s);
        QCOMPARE(titles.size(), 2);
        QCOMPARE(titles.at(0)->text(), u"path_provider_windows"_s);
        // Titles and texts are found in the same order, so index 1 is the qcoro tile in both
        // lists. Its text is hidden until the title is clicked.
        const auto texts = page.findChildren<QLabel*>(u"licenceTileText"_s);
        QVERIFY(!texts.at(1)->isVisible());
        titles.at(1)->click();
        QVERIFY(texts.at(1)->isVisible());
        vopa_test::saveGrab(&page, u"licence_page_sample"_s);
    }

    // No reader is passed here, so the page uses its default one. The test asks for at least one
    // tile and does not fix the number.
    void builtPage() {
        OpenSourceUsagePage page;
        page.resize(420, 800);
        page.show();
        QVERIFY(vopa_test::waitUntil([&] { return !page.state().loading(); }));
        QTest::qWait(20);
        auto titles = page.findChildren<QToolButton*>(u"licenceTileTitle"_s);
        QVERIFY(!titles.isEmpty());
        titles.first()->click();
        QTest::qWait(20);
        vopa_test::saveGrab(&page, u"licence_page_built"_s);
    }

    // Loading ends although there is nothing to show, unlike with an unreadable registry.
    void noQualifyingPackageShowsAnEmptyList() {
        OpenSourceUsagePage page(nullptr, &emptyRegistry);
        page.show();
        QVERIFY(vopa_test::waitUntil([&] { return !page.state().loading(); }));
        QVERIFY(page.findChildren<QToolButton*>(u"licenceTileTitle"_s).isEmpty());
        QVERIFY(page.state().licences().isEmpty());
    }

    // A failed read is not turned into an empty list: the page stays in its loading state.
    void unreadableRegistryKeepsLoading() {
        OpenSourceUsagePage page(nullptr, &brokenRegistry);
        page.show();
        QTest::qWait(30);
        QVERIFY(page.state().loading());
    }

    // The shared bar of kind setting with the page's title; its back arrow closes the page.
    void backArrowClosesThePage() {
        VopaNavigator nav;
        auto* below = new QWidget;
        nav.push(below);
        auto* page = new OpenSourceUsagePage(nullptr, &sampleRegistry);
        nav.push(page);
        nav.resize(420, 640);
        nav.show();
        auto* bar = page->findChild<VopaNavigationBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->kind(), VopaAppBarType::setting);
        QCOMPARE(bar->title(), u"Open Source License"_s);
        // The bar may show a shortened title, so the shown text is compared with the full one.
        QCOMPARE(bar->shownTitle(), bar->title()); // not cut at this width
        bar->findChild<QToolButton*>(u"navLeading"_s)->click();
        QCOMPARE(nav.topPage(), below);
        QCOMPARE(nav.depth(), 1);
    }

    // The page is deleted before the event loop has run, and the wait then gives a pending read
    // the chance to come due.
    void closingBeforeTheReadDoesNotFail() {
        auto* page = new OpenSourceUsagePage(nullptr, &sampleRegistry);
        delete page;
        QTest::qWait(20);
    }
};

VOPA_TEST_MAIN(TestOpenSourceLicense)
#include "tst_view_vopa_opensource_license.moc"
