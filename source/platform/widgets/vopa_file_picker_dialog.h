#pragma once

#include "platform/vopa_file_picker.h"

// The desktop file picker: a QFileDialog for several existing files of any type, with an empty
// title and start folder, not modal to the window, awaited without blocking the event loop.
class VopaFilePickerDialog : public VopaFilePicker {
public:
    QCoro::Task<VopaFilePick> pickFiles() override;
};

// Installs the dialog for the whole process (start-up calls it once).
void installVopaFilePickerDialog();
