/*
 * Builds the errors for failed resampling; one helper gives them the same domain, so the factories
 * differ only in code and text.
 */
#include "ResamplingError.h"

#include "platform/system/Localization.h"

namespace quorvel {

namespace {

AppError resamplingError(int code, const QString &description)
{
    return AppError(ResamplingError::domain, code, description);
}

} // namespace

AppError ResamplingError::exportFailed(const QString &reason)
{
    // The caller's reason is used as it stands, while the other two errors bring their own
    // localized text.
    return resamplingError(exportFailedCode, reason);
}

AppError ResamplingError::failedToCreateAsset()
{
    return resamplingError(failedToCreateAssetCode, localized(QStringLiteral("The audio file could not be opened.")));
}

AppError ResamplingError::failedToCreateExportSession()
{
    return resamplingError(failedToCreateExportSessionCode,
                           localized(QStringLiteral("The audio file could not be prepared for export.")));
}

} // namespace quorvel
