#include "platform/vopa_file_picker.h"

#include <QCoroSignal>
#include <QFileInfo>
#include <QPointer>

namespace {

class NoFilePicker : public VopaFilePicker {
public:
    QCoro::Task<VopaFilePick> pickFiles() override {
        VopaFilePick pick;
        pick.outcome = VopaFilePick::Outcome::failure;
        pick.error = QStringLiteral("no file picker on this system");
        co_return pick;
    }
};

VopaFilePicker*& slot() {
    static VopaFilePicker* installed = nullptr;
    return installed;
}

} // namespace

VopaFilePicker& VopaFilePicker::instance() {
    static NoFilePicker none;
    return slot() ? *slot() : none;
}

void VopaFilePicker::install(VopaFilePicker* picker) { slot() = picker; }

std::optional<VopaChosenFile> vopaChosenFileAt(const QString& path) {
    const QFileInfo info(path);
    // A folder or a missing file gives none, so a record's size comes from a regular file.
    if (path.isEmpty() || !info.isFile())
        return std::nullopt;
    VopaChosenFile f;
    f.path = path;
    f.name = info.fileName();
    f.size = info.size();
    return f;
}

QCoro::Task<VopaFilePick> VopaFakeFilePicker::pickFiles() {
    QPointer<VopaFakeFilePicker> self(this);
    ++picks;
    emit opened();
    // The wait begins after opened() was emitted, so release() must come later than that signal's
    // direct slots.
    if (hold)
        co_await qCoro(this, &VopaFakeFilePicker::released);
    // If the picker is gone by now, `answer` must not be read; a default pick means cancelled.
    if (!self)
        co_return VopaFilePick{};
    co_return answer;
}
