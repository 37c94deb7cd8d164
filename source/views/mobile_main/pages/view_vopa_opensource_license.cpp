/*
 * Lists open-source licences from a text registry built into the program as a resource.
 * parseLicenceRegistry() turns the text into entries, OpenSourceUsageState::loadLicenses() filters
 * them and keeps one text per package, and the page draws a folding tile for each result. The page
 * starts with a spinner and reads the registry from a timer; only a successful read swaps the
 * spinner for the list. rebuild() appends to the list without emptying it, so it is meant to run
 * once, after loading.
 */
#include "views/mobile_main/pages/view_vopa_opensource_license.h"

#include "library_widgets/lib_vopa_colors.h"
#include "library_widgets/lib_vopa_data_foundation/lib_vopa_debug.h"
#include "library_widgets/lib_vopa_page_frame.h"

#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// "@@entry a|b" opens an entry for packages a and b, "@@para" opens a paragraph, and the lines up
// to the next marker are its text. "@@entry a|b", "@@para", "Text" thus give one entry with two
// packages and the paragraph "Text". A paragraph before the first entry, or text outside a
// paragraph, rejects the whole registry; blank lines there are skipped. Empty input gives an empty
// list, not nullopt.
std::optional<QList<LicenceEntry>> parseLicenceRegistry(const QString& text) {
    QList<LicenceEntry> entries;
    QStringList current;
    bool inParagraph = false;
    // Stores the collected lines in the newest entry. Calling it with no paragraph open changes
    // nothing, so each marker can call it unconditionally.
    auto closeParagraph = [&] {
        if (inParagraph && !entries.isEmpty())
            entries.last().paragraphs.append(current.join(u'\n'));
        current.clear();
        inParagraph = false;
    };
    const QStringList lines = text.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(u"@@entry "_s)) {
            // Must run before the new entry is appended, or the open paragraph would land in that
            // entry instead of its own.
            closeParagraph();
            // 8 is the length of "@@entry " with its space; empty names between bars are dropped.
            entries.append({line.mid(8).split(u'|', Qt::SkipEmptyParts), {}});
        } else if (line == u"@@para"_s) {
            closeParagraph();
            if (entries.isEmpty())
                return std::nullopt;
            inParagraph = true;
        } else if (inParagraph) {
            // The last line of the file ends with a newline; it adds no text.
            if (i == lines.size() - 1 && line.isEmpty())
                continue;
            // A text line that itself begins with @@ is stored with a leading space, so it is not
            // taken for a marker; " @@para" becomes the text "@@para".
            current.append(line.startsWith(u" @@"_s) ? line.mid(1) : line);
        } else if (!line.isEmpty()) {
            return std::nullopt;
        }
    }
    // The last paragraph has no marker after it to close it.
    closeParagraph();
    return entries;
}

// A missing resource and a malformed registry both give nullopt, so the page treats them alike.
std::optional<QList<LicenceEntry>> readBuiltLicenceRegistry() {
    QFile file(u":/licences/registry.txt"_s);
    if (!file.open(QIODevice::ReadOnly)) {
        zorvDebugPrint(u"readBuiltLicenceRegistry: no registry in this build"_s);
        return std::nullopt;
    }
    return parseLicenceRegistry(QString::fromUtf8(file.readAll()));
}

// shouldDisplayLicense() looks for these as exact, case-sensitive substrings, so spelling, quotes
// and brackets all count.
const QStringList& OpenSourceUsageState::knownLicenceNames() {
    static const QStringList names{
        u"MIT License"_s,
        u"Apache License 2.0"_s,
        u"BSD 2-Clause \"Simplified\" License"_s,
        u"BSD 3-Clause \"New\" or \"Revised\" License"_s,
        u"GNU General Public License (GPL)"_s,
        u"GNU Lesser General Public License (LGPL)"_s,
        u"Mozilla Public License 2.0"_s,
        u"Creative Commons Attribution 4.0 International (CC BY 4.0)"_s,
    };
    return names;
}

// Looks for the words anywhere in the name, so "path_provider_linux" is left out. It lower-cases
// the name itself, so a caller passing mixed case gets the same answer.
bool OpenSourceUsageState::isRelevantToPlatform(const QString& lowerCasedName) {
    static const QStringList other{u"ios"_s, u"android"_s, u"macos"_s, u"linux"_s,
                                   u"web"_s, u"ohos"_s,    u"logger"_s};
    const QString name = lowerCasedName.toLower();
    for (const QString& s : other)
        if (name.contains(s))
            return false;
    return true;
}

bool OpenSourceUsageState::shouldDisplayLicense(const QString& text) {
    for (const QString& name : knownLicenceNames())
        if (text.contains(name, Qt::CaseSensitive))
            return true;
    return false;
}

// An entry that covers several packages yields a separate item for each, all with the same text.
// Packages are dropped by name first, then by text.
void OpenSourceUsageState::loadLicenses(const QList<LicenceEntry>& entries) {
    for (const LicenceEntry& entry : entries) {
        for (const QString& package : entry.packages) {
            if (!isRelevantToPlatform(package.toLower()))
                continue;
            QStringList paragraphs;
            for (const QString& p : entry.paragraphs) {
                QStringList lines = p.split(u'\n');
                for (QString& l : lines)
                    l = l.trimmed().isEmpty() ? QString() : QString(l).remove(QRegularExpression(u"^\\s+"_s));
                paragraphs.append(lines.join(u'\n'));
            }
            // The cleaned text is both what the filter checks and what the tile shows.
            const QString text = paragraphs.join(u"\n\n"_s);
            if (!shouldDisplayLicense(text))
                continue;
            // A package already listed keeps its place and takes the newer text.
            auto it = std::find_if(m_licences.begin(), m_licences.end(),
                                   [&](const QPair<QString, QString>& p) { return p.first == package; });
            if (it != m_licences.end())
                it->second = text;
            else
                m_licences.append({package, text});
        }
    }
    // Loading ends even if the filters left nothing to list.
    m_loading = false;
}

namespace {

// Builds a closed tile; the title is a checkable button whose state shows or hides the text and
// turns the arrow.
QWidget* licenceTile(const QString& name, const QString& text, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(u"licenceTile"_s);
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* title = new QToolButton(tile);
    title->setObjectName(u"licenceTileTitle"_s);
    title->setText(name);
    title->setCheckable(true);
    title->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    title->setArrowType(Qt::RightArrow);
    title->setAutoRaise(true);
    title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    title->setMinimumHeight(48);
    title->setFont(vopaFont(14, QFont::Bold));
    title->setStyleSheet(u"QToolButton { color: black; text-align: left; border: none; padding-left: 16px; }"_s);
    auto* body = new QLabel(text, tile);
    body->setObjectName(u"licenceTileText"_s);
    // Plain text keeps angle brackets in a licence visible instead of reading them as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setContentsMargins(8, 8, 8, 8);
    body->setVisible(false);
    QObject::connect(title, &QToolButton::toggled, body, [title, body](bool open) {
        body->setVisible(open);
        title->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    });
    column->addWidget(title);
    column->addWidget(body);
    auto* divider = new QFrame(tile);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background: rgba(0,0,0,31);"_s);
    column->addWidget(divider);
    return tile;
}

} // namespace

OpenSourceUsagePage::OpenSourceUsagePage(QWidget* parent, Reader reader) : QWidget(parent) {
    setObjectName(u"openSourceUsagePage"_s);
    QVBoxLayout* column = vopaTitledPageColumn(this, VopaAppBarType::setting, u"Open Source License"_s);

    m_spinner = new QProgressBar(this);
    m_spinner->setObjectName(u"licenceLoading"_s);
    // An equal minimum and maximum of 0 makes Qt show a busy bar without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedWidth(120);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(u"licenceList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_listHolder = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listHolder);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    scroll->setWidget(m_listHolder);
    // Hidden until the read succeeds; the spinner and the list share the same space in the column.
    scroll->setVisible(false);
    column->addWidget(scroll, 1);

    // The read runs after the page is up; a page closed first never reads or rebuilds.
    QTimer::singleShot(0, this, [this, reader, scroll] {
        const auto entries = reader();
        if (!entries)
            return; // stays on the spinner: a registry that cannot be read shows nothing half-read
        m_state.loadLicenses(*entries);
        m_spinner->setVisible(false);
        scroll->setVisible(true);
        rebuild();
    });
}

// Adds the tiles in the order of the state, then some room below the last one if there is any
// tile. The final stretch keeps a short list at the top.
void OpenSourceUsagePage::rebuild() {
    for (const auto& [name, text] : m_state.licences())
        m_list->addWidget(licenceTile(name, text, m_listHolder));
    if (!m_state.licences().isEmpty()) {
        auto* space = new QWidget(m_listHolder);
        space->setFixedHeight(100);
        m_list->addWidget(space);
    }
    m_list->addStretch();
}
