#pragma once

#include <QString>

namespace vts {

class TestStore;

// Where the build drew the paper forms of the sample documents (PDF and first-page PNG side by side).
QString generatedFormsFolder();

// A box whose canvas names its file "generated:NAME" gets that drawn form: the PDF is seeded into the
// files table under the SHA-256 hex of its bytes plus ".pdf", its first page under "pdf_thumb=" and that
// code, and the canvas takes the code and the size. False, with the reason, when a named form is missing.
bool resolveGeneratedForms(TestStore& store, const QString& folder, QString* error);

} // namespace vts
