// Linked into the test programs that read PDFs: they run from the build
// folder's tests/, not beside the app in bin/, so they name the PDF reader
// built there. The app itself finds its reader beside its own program only.

#include "services/PdfTextProcess.h"

namespace {

[[maybe_unused]] const bool builtReaderInUse = [] {
    quorvel::PdfTextProcess::useProgram(QStringLiteral(QUORVEL_PDF_TEXT_BUILT));
    return true;
}();

} // namespace
