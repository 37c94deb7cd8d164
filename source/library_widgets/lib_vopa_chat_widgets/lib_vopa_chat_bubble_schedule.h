#pragma once

#include "models/vopa_pool_host.h"
#include "schedule_service/model_vopa_schedule.h"

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class QTimer;
class VopaChatBubble;
class VopaChatBubbleState;

// ---- local PDF text and the rule-based PDF check

// The text of each page from the first, each line followed by "\n"; a page that cannot be read ends
// the list. Empty for bytes that are no readable PDF. Blocking: callers off the GUI thread.
QStringList quickExtractTextFromPDFByteData(const QByteArray& bytes);
// The file through the file cache into the documents folder, then its page texts (read off the GUI
// thread); empty when the download failed.
QCoro::Task<QStringList> extractPDFAllPageTexts(QString address, QString fileName);
// Whether any line of the PDF names a schedule after `reference`, page by page, stopping at the
// first hit; no for bytes that are not a readable PDF. The pages are read off the GUI thread.
QCoro::Task<bool> quickPdfScheduleChecker(QByteArray bytes, QString msgCode, QDateTime reference);
// The check over the message's saved copy, for the user's own message while its schedule flag is
// unset; the answer becomes the flag. The attachment card calls it for a PDF it has just saved.
void vopaStartPdfScheduleCheck(ChatMessagePtr message, QDateTime reference);

// ---- the bubble's schedule steps

// Initialisation steps 3 and 4: the message's schedules, the past state and the rule-based hint.
void vopaInitBubbleSchedules(VopaChatBubbleState& state);
// True when every schedule has ended (its end, or its start without one, is not after `now`);
// false for none.
bool vopaSchedulesArePast(const QList<VopaSchedulePtr>& schedules, const QDateTime& now);
// The public address of a chat picture: https on the service host, no port, /images/chat/<name>.
QString vopaChatPicturePublicUrl(const QString& storedName);
// The notice that nothing was found: a toast on phones, a one-second snack near the top of the open
// room's window on the desktop.
void pop_ne_schedule_events();
// The same one-second snack near the top of a window, with another text.
void vopaScheduleTopSnack(const QString& text, QWidget* window);

// The chip of a message's schedules, in three looks: a ring while the message is processing, a pill
// with the count when it has schedules, a check mark otherwise; light when they are all past. The
// candidate chip shows only for a flagged message without schedules, the schedule chip only for one
// with schedules. Both follow the schedule store. A tap starts the chip form of the extraction.
class VopaMessageScheduleChip : public QWidget {
    Q_OBJECT
public:
    enum class Kind { candidate, schedules };
    enum class Look { ring, pill, check };

    VopaMessageScheduleChip(VopaChatBubble& bubble, Kind kind, QWidget* parent);

    Kind kind() const { return m_kind; }
    bool shows() const;
    Look look() const;
    bool light() const;
    QString countText() const;

    // Reads the message's schedules again and redraws (the store changed, an extraction moved on).
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void follow();

    QPointer<VopaChatBubble> m_bubble;
    Kind m_kind;
    QTimer* m_spin = nullptr;
    int m_angle = 0;
};

// The chip itself (`event_scheduleWidget`) and its two places (`mScheduleWidget` over the body,
// `mScheduleWidgetNotEmpty` under it).
QWidget* event_scheduleWidget(VopaChatBubble& bubble, VopaMessageScheduleChip::Kind kind, QWidget* parent);
QWidget* mScheduleWidget(VopaChatBubble& bubble, QWidget* parent);
QWidget* mScheduleWidgetNotEmpty(VopaChatBubble& bubble, QWidget* parent);

// Installs the schedule steps and chips into the bubble's hooks (start-up calls it once).
void installVopaBubbleSchedules();
